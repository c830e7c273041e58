#include "internal/pkg/kestrovaconf/load.hpp"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "internal/pkg/buildconfig/defaults.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/pkg/util/util.hpp"
#include "internal/platform/file/read_file.hpp"
#include "internal/platform/file/write_all.hpp"
#include "internal/platform/net/address.hpp"
#include "internal/platform/net/probe.hpp"
#include "internal/platform/net/subnet.hpp"
#include "internal/platform/no_destructor.hpp"
#include "internal/platform/path/path.hpp"
#include "internal/platform/yaml/fill.hpp"

#ifndef KS_CONFIG_FILE
#error "KS_CONFIG_FILE must be defined by the build"
#endif

namespace kestrovaconf {

std::string& ConfigFile() {
  static platform::NoDestructor<std::string> path(KS_CONFIG_FILE);
  return *path;
}

namespace {

// The process-wide cache: empty until a load completes, then never changed.
ControllerConf& cachedConf() {
  static platform::NoDestructor<ControllerConf> cache;
  return *cache;
}

// Fills Ipaddr and Netmask where empty from the local address that outbound
// traffic would use. The netmask is the class mask of that probed address.
platform::Error ProbeMissingAddress(ControllerConf& conf) {
  platform::net::LocalAddressResult local = platform::net::ProbeLocalAddress();
  if (!local.err.ok()) return local.err;
  if (conf.Ipaddr.empty()) {
    conf.Ipaddr = local.text;
    kslog::Warn("IP address is not configured in kestrovad.conf, using %s", conf.Ipaddr);
  }
  if (conf.Netmask.empty()) {
    conf.Netmask = platform::net::ClassMask(local.address);
    kslog::Warn("Netmask address is not configured in kestrovad.conf, using %s", conf.Netmask);
  }
  return {};
}

// The error of a load that ran out of memory.
platform::Error OutOfMemory() {
  return platform::Error("load " + ConfigFile() + ": " + platform::SystemErrorText(ENOMEM));
}

// The start-up load's failure line, for `err` or, when it is null, for
// running out of memory. When memory is too short even for laying out the
// line, it is written as the default formatter lays it out, with the one
// reason there can then be.
void LogLoadFailure(const platform::Error* err) noexcept {
  try {
    kslog::Error("Could not read Kestrova configuration file: %s",
                 err ? err->message() : OutOfMemory().message());
    return;
  } catch (const std::bad_alloc&) {
  }
  static constexpr std::string_view kLine =
      "ERROR  : Could not read Kestrova configuration file: cannot allocate memory\n";
  (void)platform::file::WriteAll(kslog::logErr, kLine);
}

// A fresh record with its defaults filled, or the filler's error (logged).
NewResult FilledRecord() {
  NewResult r{FreshConfig(), {}};
  if (platform::Error err = FillConfigDefaults(r.conf); !err.ok()) {
    kslog::Error("Coult initialize default variables");
    r.err = err;
  }
  return r;
}

// The load after the defaults: read, decode, derive. May throw std::bad_alloc.
platform::Error LoadOver(ControllerConf& conf, std::string_view path, ProbeMode probe) {
  kslog::Debug("Opening Kestrova configuration file: %s", path);
  // Neither the path nor the cause is logged, so no error text is made; what
  // was read still counts.
  platform::file::ReadResult file = ReadConfigFile(path);
  if (file.being_written()) {
    // Another writer holds the file: its text may be cut part-way, so the
    // defaults stand in for it.
    kslog::Warn("Kestrova configuration file is being written, using the defaults: %s", path);
  } else if (!file.err.ok()) {
    kslog::Warn("Error reading Kestrova configuration file");
    if (ReadRefused(file)) return std::move(file.err);
  }

  kslog::Debug("Unmarshaling the Kestrova configuration");
  // An empty text holds no document, so decoding it would change nothing and
  // could not fail; the usual missing file is spared the parser.
  if (!file.data.empty()) {
    if (platform::Error err = DecodeConfig(file.data, conf); !err.ok()) return err;
  }
  return DeriveSettings(conf, probe);
}

// New() itself; may throw std::bad_alloc.
NewResult Load() {
  NewResult r = FilledRecord();
  if (!r.err.ok()) return r;
  if (detail::Current(cachedConf())) {
    kslog::Debug("Returning cached kestrova config object");
    return {cachedConf(), {}};
  }
  r.err = LoadOver(r.conf, ConfigFile(), ProbeMode::kProbe);
  if (!r.err.ok()) return r;

  kslog::Debug("Returning kestrova config object");
  // Copied aside first: a copy that runs out of memory then leaves the cache
  // untouched, and the move into it cannot fail.
  ControllerConf filled = r.conf;
  detail::SetCurrent(filled, true);
  cachedConf() = std::move(filled);
  return r;
}

}  // namespace

void SettlePath() {
  if (!ConfigFile().empty()) return;
  ConfigFile() = platform::path::Join(buildconfig::SYSCONFDIR(), "kestrova/kestrova.conf");
}

void ReportMissingFile(std::string_view path) {
  if (!util::IsFile(path)) kslog::Error("Configuration file not found: %s", path);
}

platform::Error DeriveSettings(ControllerConf& conf, ProbeMode probe) {
  bool probed = NeedsProbe(conf);
  if (probed && probe == ProbeMode::kProbe) {
    if (platform::Error err = ProbeMissingAddress(conf); !err.ok()) return err;
  }
  // Without the probe, a network computed from an empty netmask (prefix 0)
  // would be one the start-up never makes, so it stays empty.
  if (conf.Network.empty() && (!probed || probe == ProbeMode::kProbe)) {
    // An Ipaddr that is not four dotted integers (a host name, IPv6) leaves
    // the network empty: there is nothing to derive it from.
    int prefix = platform::net::MaskPrefixLength(conf.Netmask);
    if (std::optional<std::string> network = platform::net::Ipv4Subnet(conf.Ipaddr, prefix))
      conf.Network = *network;
  }
  switch (FindIpaddr6Problem(conf.Ipaddr6)) {
    case Ipaddr6Problem::kNone:
      return {};
    case Ipaddr6Problem::kNotCidr:
      kslog::Error("Invalid ipv6 address specified, mut be CIDR notation: %s", conf.Ipaddr6);
      break;
    case Ipaddr6Problem::kTooLong:
      kslog::Error("ipv6 mask size must be smaller than 64");
      break;
  }
  return Ipaddr6Error(conf.Ipaddr6);
}

NewResult LoadConfig(std::string_view path, ProbeMode probe) {
  try {
    NewResult r = FilledRecord();
    if (!r.err.ok()) return r;
    r.err = LoadOver(r.conf, path, probe);
    return r;
  } catch (const std::bad_alloc&) {
    return {ControllerConf(), platform::Error("load " + std::string(path) + ": " +
                                              platform::SystemErrorText(ENOMEM))};
  }
}

NewResult LoadConfigText(std::string_view text, ProbeMode probe) {
  try {
    NewResult r = FilledRecord();
    if (!r.err.ok()) return r;
    kslog::Debug("Unmarshaling the Kestrova configuration");
    if (!text.empty()) {
      r.err = DecodeConfig(text, r.conf);
      if (!r.err.ok()) return r;
    }
    r.err = DeriveSettings(r.conf, probe);
    return r;
  } catch (const std::bad_alloc&) {
    return {ControllerConf(), platform::Error("load <stdin>: " + platform::SystemErrorText(ENOMEM))};
  }
}

NewResult New() {
  try {
    return Load();
  } catch (const std::bad_alloc&) {
    return {ControllerConf(), OutOfMemory()};
  }
}

std::string DataStore() {
  if (detail::Current(cachedConf()) && cachedConf().Kestrova) return cachedConf().Kestrova->DataStore;
  // No loaded configuration, or one without a kestrova section: the image
  // cache then sits below the declared default datastore.
  KestrovaConf defaults;
  (void)platform::yaml::FillDefaults(defaults);
  return defaults.DataStore;
}

void detail::ResetCache() { cachedConf() = ControllerConf(); }

void Init() {
  try {
    SettlePath();
    ReportMissingFile(ConfigFile());
    NewResult loaded = New();
    if (!loaded.err.ok()) LogLoadFailure(&loaded.err);
  } catch (const std::bad_alloc&) {
    // Path settling, the file test or the error text itself ran out.
    LogLoadFailure(nullptr);
  }
}

Ipaddr6Problem FindIpaddr6Problem(std::string_view ipaddr6) {
  if (ipaddr6.empty()) return Ipaddr6Problem::kNone;
  std::optional<platform::net::IpPrefix> prefix = platform::net::ParseCidr(ipaddr6);
  if (!prefix) return Ipaddr6Problem::kNotCidr;
  if (prefix->length > 64) return Ipaddr6Problem::kTooLong;
  return Ipaddr6Problem::kNone;
}

platform::file::ReadResult ReadConfigFile(std::string_view path) {
  return platform::file::ReadWholeFile(path, kMaxConfigFileSize);
}

bool ReadRefused(const platform::file::ReadResult& status) {
  // A file refused as too large, or one whose bytes did not fit in memory,
  // has not been read at all, yet it is there: loading the defaults in its
  // place would hide that, so the load fails and says why.
  return status.err.errnum() == EFBIG || status.err.errnum() == ENOMEM;
}

bool NeedsProbe(const ControllerConf& conf) { return conf.Ipaddr.empty() || conf.Netmask.empty(); }

platform::Error Ipaddr6Error(std::string_view ipaddr6) {
  switch (FindIpaddr6Problem(ipaddr6)) {
    case Ipaddr6Problem::kNone:
      break;
    case Ipaddr6Problem::kNotCidr:
      return platform::Error("invalid ipv6 network");
    case Ipaddr6Problem::kTooLong:
      return platform::Error("invalid ipv6 network size");
  }
  return {};
}

}  // namespace kestrovaconf
