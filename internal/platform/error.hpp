// Error values: the one way failures travel inside the program.
//
// An Error carries a message text, empty on success, and optionally a detailed
// form (for example the message with the place it was made) that the log's
// "%+v" prints. Operations that can fail return their result together with an
// Error; nothing is thrown across package boundaries.
//
//   auto [text, err] = yaml::Marshal(record);
//   if (!err.ok()) return err;
#pragma once

#include <string>
#include <utility>

namespace platform {

class Error {
 public:
  // Success: no message, ok() is true.
  Error() = default;
  // A failure whose message is `message`; its detailed form is the message.
  explicit Error(std::string message) : message_(std::move(message)) {}
  // A failure with a detailed form of its own (printed by "%+v").
  Error(std::string message, std::string detail)
      : message_(std::move(message)), detail_(std::move(detail)), has_detail_(true) {}

  // True when this value reports no failure (the message is empty).
  [[nodiscard]] bool ok() const { return message_.empty(); }
  // The message text; empty on success.
  [[nodiscard]] const std::string &message() const { return message_; }
  // The detailed form: the one given at construction, else the message.
  [[nodiscard]] const std::string &detail() const { return has_detail_ ? detail_ : message_; }

  bool operator==(const Error &) const = default;

 private:
  std::string message_;
  std::string detail_;
  bool has_detail_ = false;
};

// The system's description of the error number `errnum` in lower case
// ("permission denied", "network is unreachable"), the form error texts use.
[[nodiscard]] std::string SystemErrorText(int errnum);

}  // namespace platform
