// Printf-style text formatting that is type-safe and never fails.
//
// Arguments are captured as small type-erased `Arg` values (text, signed or
// unsigned integer, bool, double, platform::Error), so a formatting routine
// that is not a template, such as the log's replaceable formatter, can receive
// them as a span. Supported directives:
//
//   %s   text (an Error prints its message)          %d   integer in decimal
//   %v   any value in its natural form (an Error prints its message)
//   %+v  as %v, but an Error prints its detailed form   %%   a literal "%"
//
// A directive may carry the flags "-" (left-justify) and "+" and a decimal
// field width: "%-11s" pads on the right, "%7d" on the left, always with
// spaces. Widths count characters (UTF-8 code points), not bytes; a longer
// value is written whole. A mismatch between format and arguments is shown in
// the text instead of failing:
//
//   "%!d(MISSING)"          a directive with no argument left for it
//   "%!d(text=abc)"         a verb that does not fit the argument's kind,
//                           shown as kind=value (kinds: text, int, uint,
//                           bool, double, error, nil)
//   "%!(EXTRA int=1, text=x)"  arguments left over after the format, appended
//   "%!(NOVERB)"            a "%" (with flags or width) at the end of the format
//   "%!(BADWIDTH)"          a width above kMaxWidth; the argument is consumed
//
// Any other verb letter is a mismatch for every kind ("%!x(int=255)").
//
//   platform::format::Sprintf("%-7s: %s", "WARN", "disk full")  // "WARN   : disk full"
//   platform::format::Sprintf("%d files", "many")               // "%!d(text=many) files"
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "internal/platform/error.hpp"

namespace platform::format {

// The largest field width honoured; a bigger one yields "%!(BADWIDTH)".
inline constexpr std::size_t kMaxWidth = 4096;

// One formatting argument. It refers to, and does not copy, the text or error
// it was made from, so it is valid only while that argument lives (for the
// duration of the call that formats it).
class Arg {
 public:
  enum class Kind : std::uint8_t { kText, kInt, kUint, kBool, kDouble, kError, kNil };

  // Text: std::string, std::string_view, string literals and other char
  // arrays or pointers. A null `const char*` becomes the kind kNil.
  Arg(std::string_view text) : kind_(Kind::kText), text_{text.data(), text.size()} {}
  Arg(const std::string& text) : Arg(std::string_view(text)) {}
  Arg(const char* text) : kind_(text ? Kind::kText : Kind::kNil), text_{text, text ? Len(text) : 0} {}
  // A single character is one character of text.
  Arg(const char& c) : kind_(Kind::kText), text_{&c, 1} {}
  // Integers of any width and signedness other than char and bool.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Arg(const T& v) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kInt;
      i_ = static_cast<std::int64_t>(v);
    } else {
      kind_ = Kind::kUint;
      u_ = static_cast<std::uint64_t>(v);
    }
  }
  // Exactly bool: pointers and other types that merely convert to bool are
  // not accepted.
  template <std::same_as<bool> T>
  Arg(const T& v) : kind_(Kind::kBool), b_(v) {}
  // Floating point of any width.
  template <std::floating_point T>
  Arg(const T& v) : kind_(Kind::kDouble), d_(static_cast<double>(v)) {}
  Arg(const platform::Error& err) : kind_(Kind::kError), err_(&err) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  // The accessors below are valid only for the matching kind.
  [[nodiscard]] std::string_view text() const { return {text_.data, text_.size}; }
  [[nodiscard]] std::int64_t int_value() const { return i_; }
  [[nodiscard]] std::uint64_t uint_value() const { return u_; }
  [[nodiscard]] bool bool_value() const { return b_; }
  [[nodiscard]] double double_value() const { return d_; }
  [[nodiscard]] const platform::Error& error() const { return *err_; }

 private:
  struct TextRef {
    const char* data;
    std::size_t size;
  };
  static std::size_t Len(const char* s) { return std::char_traits<char>::length(s); }

  Kind kind_;
  union {
    TextRef text_;
    std::int64_t i_;
    std::uint64_t u_;
    bool b_;
    double d_;
    const platform::Error* err_;
  };
};

// Appends `format` applied to `args` to `out`. Never fails: mismatches are
// shown with the markers listed above.
void AppendFormat(std::string& out, std::string_view format, std::span<const Arg> args);

// `format` applied to `args` as a new text.
[[nodiscard]] std::string Format(std::string_view format, std::span<const Arg> args);

// `format` applied to the arguments `a`, which are captured as Args.
template <typename... A>
[[nodiscard]] std::string Sprintf(std::string_view format, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return Format(format, {});
  } else {
    const Arg args[] = {Arg(a)...};
    return Format(format, args);
  }
}

// The number of characters (UTF-8 code points) in `text`: every byte that is
// not a continuation byte counts as one, so malformed input still counts.
[[nodiscard]] std::size_t CountChars(std::string_view text);

}  // namespace platform::format
