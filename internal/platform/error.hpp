// Error values: the one way failures travel inside the program.
//
// An Error is either success (ok()) or a failure with a message. A failure
// of a system call keeps what it is made of (the step that failed, what it
// failed on, the error number, a few figures) and words its message only
// when message() is asked, so that a caller that only tests ok() or errnum()
// makes no text; other failures carry their text as made. A failure may also
// carry a detailed form (for example the message with the place it was made)
// that the log's "%+v" prints. Operations that can fail return their result
// together with an Error; nothing is thrown across package boundaries.
//
//   auto [text, err] = file::ReadWholeFile(path, limit);
//   if (err.errnum() == ENOENT) { /* no text was made */ }
//   if (!err.ok()) kslog::Error("%s", err.message());  // "open <path>: no such file or directory"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The parts of a failed system call, from which its message is worded.
struct Failure {
  // The operation that failed ("open", "read", "lock"); a text of static
  // storage (a literal), kept as a view.
  std::string_view step;
  // What it failed on (a path); copied into the Error.
  std::string_view subject;
  // The system's error number; 0 where the failure has none.
  int errnum = 0;
  // Figures that the wording needs (a size and a limit, a process ID).
  std::uint64_t figures[2] = {0, 0};
};

// Appends the message of the failure `f` to `out`.
using Wording = void (*)(std::string& out, const Failure& f);

class Error {
 public:
  // Success: ok() is true, the message empty.
  Error() = default;
  // A failure whose message is `message`; its detailed form is the message.
  // An empty `message` is success.
  explicit Error(std::string message);
  // A failure with a detailed form of its own (printed by "%+v"); success,
  // as above, when `message` is empty.
  Error(std::string message, std::string detail);

  // A failure told only by the error number `errnum` (not 0): its message is
  // SystemErrorText(errnum). Allocates nothing.
  [[nodiscard]] static Error Errno(int errnum);
  // The failure `f`, worded by `wording`, or when that is null as
  // "<step> <subject>: <SystemErrorText(errnum)>" ("open ./etc/kestrova.conf:
  // permission denied"; "<step>: ..." without a subject). Nothing is worded
  // until message() is asked.
  [[nodiscard]] static Error System(const Failure& f, Wording wording = nullptr);
  // System({step, subject, errnum}).
  [[nodiscard]] static Error System(std::string_view step, std::string_view subject, int errnum);

  Error(const Error& other);
  Error& operator=(const Error& other);
  Error(Error&& other) noexcept : errnum_(other.errnum_), state_(other.state_) {
    other.errnum_ = 0;
    other.state_ = nullptr;
  }
  Error& operator=(Error&& other) noexcept {
    std::swap(errnum_, other.errnum_);
    std::swap(state_, other.state_);
    return *this;
  }
  // Success costs a test; only a failure with parts calls out.
  ~Error() {
    if (state_ != nullptr) Destroy(state_);
  }

  // True when this value reports no failure.
  [[nodiscard]] bool ok() const { return errnum_ == 0 && state_ == nullptr; }
  // The system's error number of the failure; 0 on success and for failures
  // told by a text.
  [[nodiscard]] int errnum() const { return errnum_; }
  // The step of a system call's failure ("open"); empty otherwise.
  [[nodiscard]] std::string_view step() const;
  // The message text, worded now; empty on success.
  [[nodiscard]] std::string message() const;
  // The detailed form: the one given at construction, else the message.
  [[nodiscard]] std::string detail() const;

  // Same success, error number, message and detailed form.
  bool operator==(const Error& other) const;

 private:
  struct State;
  static void Destroy(State* state) noexcept;

  int errnum_ = 0;
  // Owned; null for success and for a failure told only by its number.
  State* state_ = nullptr;
};

// The system's description of the error number `errnum` in lower case
// ("permission denied", "network is unreachable"), the form error texts use.
[[nodiscard]] std::string SystemErrorText(int errnum);

}  // namespace platform
