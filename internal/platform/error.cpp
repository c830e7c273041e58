#include "internal/platform/error.hpp"

#include <cctype>
#include <cstring>
#include <utility>

namespace platform {

// What a failure holds beyond its error number.
struct Error::State {
  // The message of a failure told by a text; the subject of a system call's.
  std::string text;
  std::string detail;
  bool has_detail = false;
  // Whether this is a system call's failure, worded when asked.
  bool system = false;
  std::string_view step;
  Wording wording = nullptr;
  std::uint64_t figures[2] = {0, 0};
};

namespace {

// strerror_r comes in two variants: GNU's may return a static text instead of
// filling the buffer, POSIX's returns a status. These take either result.
[[maybe_unused]] const char *StrerrorText(int rc, const char *buf) { return rc == 0 ? buf : "unknown error"; }
[[maybe_unused]] const char *StrerrorText(const char *text, const char *) { return text; }

void SystemWording(std::string &out, const Failure &f) {
  out += f.step;
  if (!f.subject.empty()) {
    out += ' ';
    out += f.subject;
  }
  out += ": ";
  out += SystemErrorText(f.errnum);
}

}  // namespace

void Error::Destroy(State *state) noexcept { delete state; }

Error::Error(std::string message) {
  if (message.empty()) return;
  state_ = new State();
  state_->text = std::move(message);
}

Error::Error(std::string message, std::string detail) {
  if (message.empty()) return;
  state_ = new State();
  state_->text = std::move(message);
  state_->detail = std::move(detail);
  state_->has_detail = true;
}

Error Error::Errno(int errnum) {
  Error e;
  e.errnum_ = errnum;
  return e;
}

Error Error::System(const Failure &f, Wording wording) {
  Error e;
  e.errnum_ = f.errnum;
  e.state_ = new State();
  e.state_->text.assign(f.subject);
  e.state_->system = true;
  e.state_->step = f.step;
  e.state_->wording = wording != nullptr ? wording : &SystemWording;
  e.state_->figures[0] = f.figures[0];
  e.state_->figures[1] = f.figures[1];
  return e;
}

Error Error::System(std::string_view step, std::string_view subject, int errnum) {
  return System(Failure{step, subject, errnum, {0, 0}});
}

Error::Error(const Error &other)
    : errnum_(other.errnum_), state_(other.state_ != nullptr ? new State(*other.state_) : nullptr) {}

Error &Error::operator=(const Error &other) {
  if (this != &other) *this = Error(other);
  return *this;
}

std::string_view Error::step() const { return state_ && state_->system ? state_->step : std::string_view(); }

std::string Error::message() const {
  if (!state_) return errnum_ == 0 ? std::string() : SystemErrorText(errnum_);
  if (!state_->system) return state_->text;
  std::string out;
  state_->wording(out, Failure{state_->step, state_->text, errnum_, {state_->figures[0], state_->figures[1]}});
  return out;
}

std::string Error::detail() const { return state_ && state_->has_detail ? state_->detail : message(); }

bool Error::operator==(const Error &other) const {
  return ok() == other.ok() && errnum_ == other.errnum_ && message() == other.message() &&
         detail() == other.detail();
}

std::string SystemErrorText(int errnum) {
  char buf[256];
  std::string text = StrerrorText(strerror_r(errnum, buf, sizeof buf), buf);
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace platform
