/*
 * Redirects the log's two descriptors into socket pairs, so a test can read back what was logged,
 * one string per write. The constructor swaps the descriptors, the read methods drain the far
 * ends, and the destructor puts the old ones back.
 */
#include "internal/pkg/kslog/testing/log_capture.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/error.hpp"

namespace test_support {
namespace {

void Pair(int (&fds)[2]) {
  // SOCK_SEQPACKET keeps packet boundaries, which a pipe or stream socket would merge; two log
  // writes stay two entries.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    const std::string reason = platform::SystemErrorText(errno);
    (void)std::fprintf(stderr, "socketpair for the log capture: %s\n", reason.c_str());
    std::abort();
  }
}

// Every packet that has arrived on `fd`, without waiting for more.
std::vector<std::string> Drain(int fd) {
  std::vector<std::string> writes;
  for (;;) {
    // The packet's length first, so that no write is cut short.
    const ssize_t size = recv(fd, nullptr, 0, MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
    // An empty queue ends the loop here, as MSG_DONTWAIT makes recv fail instead of blocking.
    if (size < 0) break;
    std::string packet(static_cast<std::size_t>(size), '\0');
    const ssize_t n = recv(fd, packet.data(), packet.size(), MSG_DONTWAIT);
    if (n < 0) break;
    packet.resize(static_cast<std::size_t>(n));
    writes.push_back(std::move(packet));
  }
  return writes;
}

std::string Join(const std::vector<std::string>& writes) {
  std::string text;
  for (const std::string& w : writes) text += w;
  return text;
}

}  // namespace

// Construct after kslog::Init(), which would rebind both descriptors and bypass the capture.
LogCapture::LogCapture() : saved_out_(kslog::logOut), saved_err_(kslog::logErr) {
  Pair(out_);
  Pair(err_);
  kslog::logOut = out_[0];
  kslog::logErr = err_[0];
}

LogCapture::~LogCapture() {
  // Restored before the close, so the log never holds a closed descriptor.
  kslog::logOut = saved_out_;
  kslog::logErr = saved_err_;
  for (const int fd : {out_[0], out_[1], err_[0], err_[1]}) close(fd);
}

std::vector<std::string> LogCapture::OutWrites() { return Drain(out_[1]); }
std::vector<std::string> LogCapture::ErrWrites() { return Drain(err_[1]); }
// Consumes the packets, so a following OutWrites() returns only later writes.
std::string LogCapture::Out() { return Join(OutWrites()); }
std::string LogCapture::Err() { return Join(ErrWrites()); }

}  // namespace test_support
