// Controller configuration records and the forming of a configuration from
// the text of the configuration file.
//
// ControllerConf is the root record; it holds its four sections (KestrovaConf,
// DhcpConf, TftpConf, NfsConf) by reference, so copies share them, and a
// section may be absent (null). Members start empty; the declared defaults
// live in each record's field table (YamlSchema) and reach a record only
// through the default filler. A configuration is formed from text in three
// steps: a fresh record with four empty sections, defaults filled, the text
// decoded over it (keys present in the text replace the defaults).
//
//   auto [conf, err] = kestrovaconf::FormConfig(text);
//   auto [yaml, werr] = kestrovaconf::ConfigText(conf);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/schema.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace platform::yaml {
struct DecodeReport;
}

namespace kestrovaconf {

// Each setting is declared by its row in settings.def: key, omission rule,
// declared default, bounds or form, description. Each record's field table
// (YamlSchema) is made from its rows; the members below start empty. Equality
// compares every field of the table, sections and entries by content.

// The suite's own settings, key "kestrova".
struct KestrovaConf {
  std::int64_t Port = 0;
  bool Secure = false;
  std::int64_t UpdateInterval = 0;
  bool AutobuildOverlays = false;
  bool EnableHostOverlay = false;
  bool Syslog = false;
  std::string DataStore;

  static const platform::yaml::Schema& YamlSchema();
  bool operator==(const KestrovaConf& o) const;
};

// The DHCP service, key "dhcp".
struct DhcpConf {
  bool Enabled = false;
  std::string Template;
  std::string RangeStart;
  std::string RangeEnd;
  std::string SystemdName;

  static const platform::yaml::Schema& YamlSchema();
  bool operator==(const DhcpConf& o) const;
};

// The TFTP service, key "tftp".
struct TftpConf {
  bool Enabled = false;
  std::string TftpRoot;
  std::string SystemdName;

  static const platform::yaml::Schema& YamlSchema();
  bool operator==(const TftpConf& o) const;
};

// One exported directory, an item of "export paths". Its declared defaults
// reach only entries already in the list when defaults are filled.
// Its texts are platform::yaml::Text, which a decoded entry keeps in the
// arena of its list's blocks rather than in a heap block each.
struct NfsExportConf {
  platform::yaml::Text Path;
  platform::yaml::Text ExportOptions;
  platform::yaml::Text MountOptions;
  bool Mount = false;

  static const platform::yaml::Schema& YamlSchema();
  bool operator==(const NfsExportConf& o) const;
};

// The NFS service, key "nfs". The list may be absent (nullopt) and an entry
// may be absent (null).
struct NfsConf {
  bool Enabled = false;
  std::optional<std::vector<std::shared_ptr<NfsExportConf>>> ExportsExtended;
  std::string SystemdName;

  static const platform::yaml::Schema& YamlSchema();
  bool operator==(const NfsConf& o) const;
};

class ControllerConf;
namespace detail {
// Whether field `f` holds the same value in the records at `a` and `b` (both
// described by the table `f` belongs to): sections and entries by content, an
// absent one equal only to an absent one.
bool SameValue(const platform::yaml::Field& f, const void* a, const void* b);
// Package access to the `current` flag, which marks the cached configuration.
bool Current(const ControllerConf& conf);
void SetCurrent(ControllerConf& conf, bool current);
}  // namespace detail

// The root record.
class ControllerConf {
 public:
  std::int64_t KSInternal = 0;
  std::string Comment;
  std::string Ipaddr;
  std::string Ipaddr6;
  std::string Netmask;
  std::string Network;
  std::string Ipv6net;
  std::string Fqdn;
  std::shared_ptr<KestrovaConf> Kestrova;
  std::shared_ptr<DhcpConf> Dhcp;
  std::shared_ptr<TftpConf> Tftp;
  std::shared_ptr<NfsConf> Nfs;

  static const platform::yaml::Schema& YamlSchema();

  // Writes this record to the configuration file at ConfigFile(), followed by
  // one "\n", without losing the old content on failure: the file is
  // replaced whole, so a failure or crash leaves the old text or the new one,
  // a new file appears complete or not at all, and a file with several hard
  // links is written in place after its space is reserved (see
  // platform::file::ReplaceFileContents for what a crash can leave then, and
  // for the extended attributes that a replacement does not carry over).
  // Returns the writer's error (file untouched; also when memory runs out) or,
  // after logging "Unable to write to kestrova.conf" at ERROR, the write
  // error. When the file cannot be opened or created it logs the open error at
  // ERROR and ends the process with exit status 1: this is the one place the
  // configuration package exits.
  [[nodiscard]] platform::Error Persist() const;

  // Equal when every field of the table, the sections' contents and
  // `current` are equal (an absent section equals only an absent one).
  bool operator==(const ControllerConf& o) const;

 private:
  friend bool detail::Current(const ControllerConf& conf);
  friend void detail::SetCurrent(ControllerConf& conf, bool current);
  // Never read from or written to the text.
  bool current = false;
};

struct FormResult {
  ControllerConf conf;
  platform::Error err;
};

struct TextResult {
  std::string text;
  platform::Error err;
};

// A root record whose four sections are present, each with all fields empty;
// the root's own fields are empty and `current` is false.
[[nodiscard]] ControllerConf FreshConfig();

// Fills the declared defaults into the empty fields of `conf` and of its
// present sections (absent sections stay absent; the export list becomes
// present and empty when absent). Never fails for these records.
[[nodiscard]] platform::Error FillConfigDefaults(ControllerConf& conf);

// Decodes `text` over `conf`. Text that is not well-formed YAML leaves `conf`
// unchanged; otherwise `conf` holds every change that applied and the error
// reports the mismatches or the refusal that stopped decoding.
[[nodiscard]] platform::Error DecodeConfig(std::string_view text, ControllerConf& conf);

// DecodeConfig of a text handed over (moved from): the export entries view
// their texts in it where it holds them as they read, rather than copy them,
// and hold it for as long as any of them lives (copies of the record share
// it, as they share the sections).
[[nodiscard]] platform::Error DecodeConfigTaking(std::string&& text, ControllerConf& conf);

// DecodeConfig that also fills `report` (when not null) with what the decoder
// skipped or overrode and where the text sets each field (see
// platform/yaml/decode_report.hpp). Returns what DecodeConfig returns.
[[nodiscard]] platform::Error DecodeConfig(std::string_view text, ControllerConf& conf,
                                           platform::yaml::DecodeReport* report);

// Forms a configuration from `text`: FreshConfig, FillConfigDefaults,
// DecodeConfig. Returns the record as far as forming got and the first error.
[[nodiscard]] FormResult FormConfig(std::string_view text);

// FormConfig of a text handed over, decoded as DecodeConfigTaking decodes it.
[[nodiscard]] FormResult FormConfigTaking(std::string&& text);

// The configuration file's text for `conf` as the writer lays it out (every
// line ended by "\n", no extra line feed after the last); on error the text is
// empty. `expected_size`: the size of the text `conf` was formed from, where
// the caller has it, so that the text is written into a buffer sized for it.
[[nodiscard]] TextResult ConfigText(const ControllerConf& conf, std::size_t expected_size = 0);

// ConfigText's text handed to `take` in pieces as it is written
// (platform::yaml::MarshalInPieces), for writing a large configuration out
// without holding its text whole. Returns the first error `take` returned.
[[nodiscard]] platform::Error ConfigTextInPieces(const ControllerConf& conf, const platform::yaml::PieceTaker& take);

}  // namespace kestrovaconf
