// Loading the controller configuration: where the file lies (ConfigFile), the
// start-up load into the process-wide cache through New(), and DataStore(),
// which reads the cache.
//
//   kestrovaconf::Init();                      // path settling, then the start-up load
//   std::string dir = kestrovaconf::DataStore();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/error.hpp"
#include "internal/platform/file/read_file.hpp"

namespace kestrovaconf {

// The path of the configuration file (package state, read and assigned
// through this reference). It starts as the build fixes it
// ("./etc/kestrova.conf" in this build); relative paths resolve against the
// working directory at each use. Used and logged exactly as given. Path
// settling fills it when empty. Made on first use and never destroyed, so no
// code runs for it before main or at exit.
std::string& ConfigFile();

// Path settling: when ConfigFile is empty it becomes SYSCONFDIR() joined with
// "kestrova/kestrova.conf" (lexical join and clean); otherwise nothing happens.
void SettlePath();

// The largest configuration file that the load reads, 128 MiB: four fifths
// more than the largest configurations in use, and small enough that reading
// and decoding it fits in a few hundred MiB of memory.
inline constexpr std::size_t kMaxConfigFileSize = std::size_t{128} << 20;

struct NewResult {
  ControllerConf conf;
  platform::Error err;
};

// The controller configuration. Once a load has completed, a copy of the
// cache. Otherwise: defaults filled, the file read and decoded over them,
// a missing address or netmask taken from the local-address probe (each
// logged at WARN), the network derived when missing, and a given ipaddr6
// checked to be a CIDR prefix of at most 64 bits. A complete load fills the
// cache; every failure returns the record as far as it got and the error,
// and leaves the cache empty. A file that cannot be read is logged at WARN
// and counts as empty, except that a file larger than kMaxConfigFileSize
// (including a device without end) is also refused with the error "read
// <path>: file too large: ...". A read that fails part-way through a regular
// file (an I/O error after its first 64 KiB) is a file that cannot be read:
// the record keeps its defaults, and no shorter text is ever decoded in the
// file's place. The read never waits: a file other than a regular one gives
// only the bytes it has ready (logged at WARN when it is still open with
// nothing more ready, and those bytes decoded). Never throws: running out of
// memory returns the error "load <path>: cannot allocate memory" (with an
// empty record) and leaves the cache empty.
[[nodiscard]] NewResult New();

// The datastore directory of the cached configuration. When the cache holds no
// configuration, or its kestrova section is absent, the declared default
// datastore ("/var/lib/kestrova"). Never loads anything.
[[nodiscard]] std::string DataStore();

// The steps of the start-up load that log nothing, shared by New() and
// kestrova-conf.

// Reads the configuration file at `path` as the load does: bounded by
// kMaxConfigFileSize, never waiting (see platform::file::ReadWholeFile).
// Its error's message is worded only when asked.
[[nodiscard]] platform::file::ReadResult ReadConfigFile(std::string_view path);

// Whether the load refuses a file whose read ended as `status` (larger than the
// bound, or too large for memory: the file is there but was not read) rather
// than go on with the bytes read before the failure.
[[nodiscard]] bool ReadRefused(const platform::file::ReadResult& status);

// Whether deriving the settings of `conf` asks the local-address probe: its
// ipaddr or its netmask is empty.
[[nodiscard]] bool NeedsProbe(const ControllerConf& conf);

// What is wrong with an ipaddr6 text for the load: nothing (empty, or a CIDR
// prefix of at most 64 bits), not a CIDR prefix, or a prefix longer than 64.
enum class Ipaddr6Problem { kNone, kNotCidr, kTooLong };
[[nodiscard]] Ipaddr6Problem FindIpaddr6Problem(std::string_view ipaddr6);

// The error the load gives for the ipaddr6 text `ipaddr6`: none when empty or a
// CIDR prefix of at most 64 bits, "invalid ipv6 network" when not a CIDR
// prefix, "invalid ipv6 network size" when the prefix is longer. Logs nothing.
[[nodiscard]] platform::Error Ipaddr6Error(std::string_view ipaddr6);

// The steps of a load, one by one, for New() and for the programs that show
// what a load makes of a file (kestrova-conf). New() is LoadConfig(ConfigFile(),
// ProbeMode::kProbe) with the cache around it. The steps that log nothing
// (ReadConfigFile, ReadRefused, NeedsProbe, Ipaddr6Error) are above.

// The start-up load's first step: logs at ERROR "Configuration file not found:
// %s" with `path` when it is not an existing non-directory (util::IsFile).
void ReportMissingFile(std::string_view path);

// Whether settings missing after decoding are taken from the local-address
// probe (kProbe, as the start-up does) or left empty (kNoProbe: no socket is
// opened).
enum class ProbeMode { kProbe, kNoProbe };

// The derivation after decoding: a missing ipaddr or netmask taken from the
// probe (each logged at WARN; with kNoProbe nothing is probed and they stay
// empty), the network derived when empty from ipaddr under netmask (with
// kNoProbe only when neither had to be probed), then ipaddr6 checked (its
// problem logged at ERROR). Returns the probe's or the ipaddr6 error; the
// record keeps what was derived before it.
[[nodiscard]] platform::Error DeriveSettings(ControllerConf& conf, ProbeMode probe);

// A load of the file at `path` without the cache: defaults filled, the file
// read (a failed read logged at WARN and counted as empty, unless refused),
// decoded over them, and the settings derived, logging as New() does. Returns
// the record as far as it got and the first error. Leaves the cache alone.
[[nodiscard]] NewResult LoadConfig(std::string_view path, ProbeMode probe);

// LoadConfig for a text already read (standard input): defaults filled, the
// text decoded over them and the settings derived, logging as LoadConfig does
// from its decoding on.
[[nodiscard]] NewResult LoadConfigText(std::string_view text, ProbeMode probe);

// Start-up: path settling, then the start-up load. Logs at ERROR when the file
// is not an existing non-directory and when New() fails; never stops the
// program and never throws, also when memory runs out.
void Init();

namespace detail {
// Empties the cache again, so that tests can start each case from the state of
// a new process. Nothing in the program calls it.
void ResetCache();
}  // namespace detail

}  // namespace kestrovaconf
