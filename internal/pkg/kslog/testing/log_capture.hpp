// Captures what the log writes to its two streams, write by write.
//
//   test_support::LogCapture log;   // kslog::logOut and logErr now lead here
//   kslog::Warn("x");
//   EXPECT_EQ(log.Out(), "WARN   : x\n");
//   // the streams are given back when `log` goes
#pragma once

#include <string>
#include <vector>

namespace test_support {

// For as long as it lives, kslog::logOut and kslog::logErr are packet
// sockets: every write(2) the log makes arrives as one packet, so a test can
// tell one write of two lines from two writes of one. A child forked
// meanwhile writes to the same sockets. The streams' former descriptors are
// put back on destruction.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The writes to each stream since the last call for that stream, one
  // entry per write, in order.
  [[nodiscard]] std::vector<std::string> OutWrites();
  [[nodiscard]] std::vector<std::string> ErrWrites();
  // The same writes joined: the text written since the last call.
  [[nodiscard]] std::string Out();
  [[nodiscard]] std::string Err();

  // The descriptors the log writes to while captured.
  [[nodiscard]] int out_fd() const { return out_[0]; }
  [[nodiscard]] int err_fd() const { return err_[0]; }

 private:
  int out_[2] = {-1, -1};
  int err_[2] = {-1, -1};
  int saved_out_;
  int saved_err_;
};

}  // namespace test_support
