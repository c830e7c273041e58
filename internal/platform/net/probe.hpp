// The local-address probe: which local IPv4 address the host uses for
// outbound traffic.
//
// A UDP socket is connected to a target address and port, which only makes
// the kernel choose a route and a source address; no packet is sent. The
// socket's local address is then read and the socket closed, on every path.
// The target is a package setting so that tests can point it at 127.0.0.1.
//
//   auto [address, text, err] = net::ProbeLocalAddress();
//   if (!err.ok()) return err;  // e.g. no route to the target
#pragma once

#include <cstdint>
#include <string>

#include "internal/platform/error.hpp"
#include "internal/platform/net/address.hpp"

namespace platform::net {

// An IPv4 address and a port.
struct Ipv4Endpoint {
  Ipv4Bytes address{};
  std::uint16_t port = 0;

  bool operator==(const Ipv4Endpoint&) const = default;
};

// The target a probe uses unless told otherwise: a fixed, publicly routable
// IPv4 address on port 80.
inline constexpr Ipv4Endpoint kDefaultProbeTarget{{8, 8, 8, 8}, 80};

// The current probe target; kDefaultProbeTarget until SetProbeTarget changes it.
[[nodiscard]] Ipv4Endpoint ProbeTarget();
// Replaces the probe target (for tests: 127.0.0.1). Not safe against a
// concurrent probe.
void SetProbeTarget(const Ipv4Endpoint& target);

struct LocalAddressResult {
  // The local address; all zero on error.
  Ipv4Bytes address{};
  // `address` in dotted-decimal form; empty on error.
  std::string text;
  // Names the failed step, the target and the system's description, e.g.
  // "probe udp 8.8.8.8:80: connect: network is unreachable"; its step() is
  // the failed call ("connect") and errnum() its error number.
  Error err;
};

// Connects a UDP socket to `target` without sending and reads its local
// address. The socket is closed before returning, whatever the outcome.
[[nodiscard]] LocalAddressResult ProbeLocalAddress(const Ipv4Endpoint& target);

// ProbeLocalAddress(ProbeTarget()).
[[nodiscard]] LocalAddressResult ProbeLocalAddress();

// The text "a.b.c.d:port" of `endpoint`.
[[nodiscard]] std::string FormatEndpoint(const Ipv4Endpoint& endpoint);

}  // namespace platform::net
