#include "internal/platform/net/probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/platform/unique_fd.hpp"

namespace platform::net {
namespace {

// constinit demands a compile-time value, so the target is set before any dynamic initialisation
// runs.
constinit Ipv4Endpoint probeTarget = kDefaultProbeTarget;

// "probe udp <endpoint>: <step>: <the system's description>".
void ProbeWording(std::string &out, const platform::Failure &f) {
  out += "probe udp ";
  out += f.subject;
  out += ": ";
  out += f.step;
  out += ": ";
  out += platform::SystemErrorText(f.errnum);
}

LocalAddressResult Failure(const Ipv4Endpoint &target, const char *step, int errnum) {
  LocalAddressResult out;
  out.err = Error::System(platform::Failure{step, FormatEndpoint(target), errnum}, &ProbeWording);
  return out;
}

}  // namespace

Ipv4Endpoint ProbeTarget() { return probeTarget; }

void SetProbeTarget(const Ipv4Endpoint &target) { probeTarget = target; }

std::string FormatEndpoint(const Ipv4Endpoint &endpoint) {
  return FormatIpv4(endpoint.address) + ":" + std::to_string(endpoint.port);
}

LocalAddressResult ProbeLocalAddress(const Ipv4Endpoint &target) {
  const UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return Failure(target, "socket", errno);

  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  // Only the port needs converting, as the address bytes are already in network order.
  remote.sin_port = htons(target.port);
  std::memcpy(&remote.sin_addr, target.address.data(), target.address.size());
  int rc;
  // A signal can interrupt the call; that is retried, not reported as a failure.
  do {
    rc = ::connect(sock.get(), reinterpret_cast<const sockaddr *>(&remote), sizeof remote);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Failure(target, "connect", errno);

  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(sock.get(), reinterpret_cast<sockaddr *>(&local), &length) != 0) {
    return Failure(target, "getsockname", errno);
  }
  // The socket is IPv4, so the kernel answers with an IPv4 address; anything
  // else would be a kernel fault, not an address to hand on.
  if (local.sin_family != AF_INET) return Failure(target, "getsockname", EAFNOSUPPORT);

  LocalAddressResult out;
  std::memcpy(out.address.data(), &local.sin_addr, out.address.size());
  out.text = FormatIpv4(out.address);
  return out;
}

LocalAddressResult ProbeLocalAddress() { return ProbeLocalAddress(probeTarget); }

}  // namespace platform::net
