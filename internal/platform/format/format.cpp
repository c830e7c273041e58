#include "internal/platform/format/format.hpp"

#include <charconv>
#include <system_error>

namespace platform::format {

namespace {

struct Spec {
  bool minus = false;
  bool plus = false;
  std::size_t width = 0;
  char verb = 0;
};

std::string_view KindName(Arg::Kind kind) {
  switch (kind) {
    case Arg::Kind::kText:
      return "text";
    case Arg::Kind::kInt:
      return "int";
    case Arg::Kind::kUint:
      return "uint";
    case Arg::Kind::kBool:
      return "bool";
    case Arg::Kind::kDouble:
      return "double";
    case Arg::Kind::kError:
      return "error";
    case Arg::Kind::kNil:
      return "nil";
  }
  return "?";
}

template <typename T>
void AppendNumber(std::string& out, T value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec == std::errc()) out.append(buf, end);
}

// The value's natural form, as %v prints it (with `plus`, an Error's detail).
void AppendValue(std::string& out, const Arg& arg, bool plus) {
  switch (arg.kind()) {
    case Arg::Kind::kText:
      out += arg.text();
      break;
    case Arg::Kind::kInt:
      AppendNumber(out, arg.int_value());
      break;
    case Arg::Kind::kUint:
      AppendNumber(out, arg.uint_value());
      break;
    case Arg::Kind::kBool:
      out += arg.bool_value() ? "true" : "false";
      break;
    case Arg::Kind::kDouble:
      AppendNumber(out, arg.double_value());
      break;
    case Arg::Kind::kError:
      out += plus ? arg.error().detail() : arg.error().message();
      break;
    case Arg::Kind::kNil:
      out += "<nil>";
      break;
  }
}

bool VerbFits(char verb, Arg::Kind kind) {
  switch (verb) {
    case 'v':
      return true;
    case 's':
      return kind == Arg::Kind::kText || kind == Arg::Kind::kError;
    case 'd':
      return kind == Arg::Kind::kInt || kind == Arg::Kind::kUint;
    default:
      return false;
  }
}

// "%!<verb>(<kind>=<value>)": the argument is still shown, so nothing the
// caller meant to log is lost to a wrong verb.
void AppendMismatch(std::string& out, char verb, const Arg& arg) {
  out += "%!";
  out += verb;
  out += '(';
  out += KindName(arg.kind());
  out += '=';
  AppendValue(out, arg, false);
  out += ')';
}

void AppendDirective(std::string& out, const Spec& spec, const Arg& arg) {
  const std::size_t start = out.size();
  if (VerbFits(spec.verb, arg.kind())) {
    AppendValue(out, arg, spec.plus && spec.verb == 'v');
  } else {
    AppendMismatch(out, spec.verb, arg);
  }
  const std::size_t chars = CountChars(std::string_view(out).substr(start));
  if (chars >= spec.width) return;
  const std::size_t pad = spec.width - chars;
  if (spec.minus) {
    out.append(pad, ' ');
  } else {
    out.insert(start, pad, ' ');
  }
}

}  // namespace

std::size_t CountChars(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

void AppendFormat(std::string& out, std::string_view format, std::span<const Arg> args) {
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, pct - i);
    i = pct + 1;

    Spec spec;
    for (; i < format.size(); ++i) {
      if (format[i] == '-') {
        spec.minus = true;
      } else if (format[i] == '+') {
        spec.plus = true;
      } else {
        break;
      }
    }
    bool bad_width = false;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
      // Saturate instead of overflowing; anything past kMaxWidth is refused.
      if (spec.width <= kMaxWidth) spec.width = spec.width * 10 + std::size_t(format[i] - '0');
      if (spec.width > kMaxWidth) bad_width = true;
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = format[i++];

    if (spec.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += spec.verb;
      out += "(MISSING)";
      continue;
    }
    const Arg& arg = args[next++];
    if (bad_width) {
      out += "%!(BADWIDTH)";
      continue;
    }
    AppendDirective(out, spec, arg);
  }

  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += KindName(args[k].kind());
      out += '=';
      AppendValue(out, args[k], false);
    }
    out += ')';
  }
}

std::string Format(std::string_view format, std::span<const Arg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  AppendFormat(out, format, args);
  return out;
}

}  // namespace platform::format
