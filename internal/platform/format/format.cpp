#include "internal/platform/format/format.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace platform::format {

namespace {

struct Directive {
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

// A decimal d.ddd x 10^exponent as its digits without the point.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// True when the decimal reads back as `v`.
bool ReadsBackAs(const Decimal& d, double v) {
  std::string text = v < 0 ? "-" : "";
  text += d.digits[0];
  text += '.';
  text.append(d.digits, 1);
  text += 'e';
  text += std::to_string(d.exponent);
  return std::strtod(text.c_str(), nullptr) == v;
}

// The decimal one unit of the last digit above `d`, with as many digits.
Decimal Above(Decimal d) {
  for (std::size_t k = d.digits.size(); k-- > 0;) {
    if (d.digits[k] != '9') {
      ++d.digits[k];
      return d;
    }
    d.digits[k] = '0';
  }
  d.digits.insert(d.digits.begin(), '1');  // 9.99 -> 10.0: one more decade
  d.digits.pop_back();
  ++d.exponent;
  return d;
}

// The shortest decimal that reads back as `v` (finite, not zero), in the
// form std::to_chars gives without a format: fixed or scientific, whichever
// is shorter, fixed on a tie; a whole number in fixed form is written exactly.
// Made from the C library's correctly rounded conversions, so that the
// program needs neither libstdc++'s floating-point tables nor libm.
void AppendShortestDouble(std::string& out, double v) {
  char buf[48];
  Decimal d;
  for (int precision = 0; precision <= 16; ++precision) {
    const int n = std::snprintf(buf, sizeof buf, "%.*e", precision, v);
    const std::string_view text(buf, std::size_t(n));
    const std::size_t e = text.find('e');
    d.digits.clear();
    for (std::size_t k = v < 0 ? 1 : 0; k < e; ++k)
      if (text[k] != '.') d.digits += text[k];
    d.exponent = int(std::strtol(buf + e + 1, nullptr, 10));
    // 17 digits always read back. Below that, the correctly rounded decimal
    // may lie under `v` and miss where the gap below `v` is half the gap
    // above it (at a power of two), while the decimal one unit up still reads
    // back. A decimal one unit down never does when the rounded one misses.
    if (precision == 16 || ReadsBackAs(d, v)) break;
    if (const Decimal up = Above(d); ReadsBackAs(up, v)) {
      d = up;
      break;
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();

  const std::string& digits = d.digits;
  const int exponent = d.exponent;
  const int m = int(digits.size());
  const int point = exponent - (m - 1);  // value = digits x 10^point
  const int exp_digits = exponent >= 100 || exponent <= -100 ? 3 : 2;
  const int scientific_length = m + (m > 1 ? 1 : 0) + 2 + exp_digits;
  const int fixed_length = point >= 0 ? m + point : (-point < m ? m + 1 : 2 - point);
  if (v < 0) out += '-';
  if (scientific_length < fixed_length) {
    out += digits[0];
    if (m > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const int n = std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+',
                                exponent < 0 ? -exponent : exponent);
    out.append(buf, std::size_t(n));
  } else if (point >= 0) {
    const int n = std::snprintf(buf, sizeof buf, "%.0f", v < 0 ? -v : v);
    out.append(buf, std::size_t(n));
  } else if (exponent >= 0) {
    out.append(digits, 0, std::size_t(exponent) + 1);
    out += '.';
    out.append(digits, std::size_t(exponent) + 1);
  } else {
    out += "0.";
    out.append(std::size_t(-exponent - 1), '0');
    out += digits;
  }
}

void AppendDouble(std::string& out, double v) {
  if (__builtin_isnan(v)) {
    out += __builtin_signbit(v) ? "-nan" : "nan";
  } else if (__builtin_isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
  } else if (v == 0) {
    out += __builtin_signbit(v) ? "-0" : "0";
  } else {
    AppendShortestDouble(out, v);
  }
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
      AppendDouble(out, arg.double_value());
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

void AppendDirective(std::string& out, const Directive& directive, const Arg& arg) {
  const std::size_t start = out.size();
  if (VerbFits(directive.verb, arg.kind())) {
    AppendValue(out, arg, directive.plus && directive.verb == 'v');
  } else {
    AppendMismatch(out, directive.verb, arg);
  }
  if (directive.width == 0) return;  // no field to fill: the characters need no counting
  const std::size_t chars = CountChars(std::string_view(out).substr(start));
  if (chars >= directive.width) return;
  const std::size_t pad = directive.width - chars;
  if (directive.minus) {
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

    Directive directive;
    for (; i < format.size(); ++i) {
      if (format[i] == '-') {
        directive.minus = true;
      } else if (format[i] == '+') {
        directive.plus = true;
      } else {
        break;
      }
    }
    bool bad_width = false;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
      // Saturate instead of overflowing; anything past kMaxWidth is refused.
      if (directive.width <= kMaxWidth) directive.width = directive.width * 10 + std::size_t(format[i] - '0');
      if (directive.width > kMaxWidth) bad_width = true;
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    directive.verb = format[i++];

    if (directive.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += directive.verb;
      out += "(MISSING)";
      continue;
    }
    const Arg& arg = args[next++];
    if (bad_width) {
      out += "%!(BADWIDTH)";
      continue;
    }
    AppendDirective(out, directive, arg);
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
