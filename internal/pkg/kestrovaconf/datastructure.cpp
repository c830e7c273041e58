/*
 * Describes the configuration records to the YAML library in static tables, and builds, compares,
 * reads and writes the records through them. FormConfig is the main path: a fresh record gets its
 * sections, then the declared defaults, then the decoded text, so what the text sets wins over a
 * default. ConfigText goes the other way. Equality walks the same tables, so a new row joins it
 * without further code. The remaining functions judge the IPv6 prefix, tell which read failures
 * must stop a load, and tell whether addresses still have to be found out.
 */
#include "internal/pkg/kestrovaconf/datastructure.hpp"

#include <cerrno>
#include <optional>

#include "internal/pkg/kestrovaconf/constructors.hpp"
#include "internal/platform/net/address.hpp"
#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/fill.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {

namespace yaml = platform::yaml;

// The field tables: each setting's key, whether the writer leaves it out while
// empty, its declared default and its description. A new setting is one row
// here (and its member and a line of kestrova.conf(5)).

const yaml::Schema& KestrovaConf::YamlSchema() {
  // Table and schema are static constants, so the returned reference holds for the whole run and
  // does not depend on initialization order. Rows marked kKeep are written even when the value is
  // zero, false or empty.
  static constexpr yaml::Field kFields[] = {
      yaml::IntField<&KestrovaConf::Port>("port", yaml::kKeep, yaml::DefaultInt(9983),
                                          "TCP port of the suite's service."),
      yaml::BoolField<&KestrovaConf::Secure>("secure", yaml::kKeep, yaml::DefaultBool(true),
                                             "Whether the service accepts only secure connections."),
      yaml::IntField<&KestrovaConf::UpdateInterval>("update interval", yaml::kKeep, yaml::DefaultInt(60),
                                                    "Seconds between updates, at least 1."),
      yaml::BoolField<&KestrovaConf::AutobuildOverlays>("autobuild overlays", yaml::kKeep,
                                                        yaml::DefaultBool(true),
                                                        "Whether overlays are rebuilt automatically."),
      yaml::BoolField<&KestrovaConf::EnableHostOverlay>("host overlay", yaml::kKeep, yaml::DefaultBool(true),
                                                        "Whether the host overlay is applied."),
      yaml::BoolField<&KestrovaConf::Syslog>("syslog", yaml::kKeep, yaml::DefaultBool(false),
                                             "Whether the service logs to syslog."),
      yaml::TextField<&KestrovaConf::DataStore>("datastore", yaml::kKeep,
                                                yaml::DefaultText("/var/lib/kestrova"),
                                                "Absolute path of the suite's data store directory."),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.KestrovaConf", kFields};
  return kSchema;
}

const yaml::Schema& DhcpConf::YamlSchema() {
  // The two range ends have no default and are left out while empty, so a record without a range
  // writes neither key, and one with just a start writes just that.
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&DhcpConf::Enabled>("enabled", yaml::kKeep, yaml::DefaultBool(true),
                                          "Whether the controller drives the DHCP service."),
      yaml::TextField<&DhcpConf::Template>("template", yaml::kKeep, yaml::DefaultText("default"),
                                           "Name of the DHCP configuration template."),
      yaml::TextField<&DhcpConf::RangeStart>("range start", yaml::kOmitEmpty, yaml::NoDefault(),
                                             "First IPv4 address of the DHCP range, inside the network."),
      yaml::TextField<&DhcpConf::RangeEnd>("range end", yaml::kOmitEmpty, yaml::NoDefault(),
                                           "Last IPv4 address of the DHCP range, inside the network."),
      yaml::TextField<&DhcpConf::SystemdName>("systemd name", yaml::kKeep, yaml::DefaultText("dhcpd"),
                                              "Service unit name of the DHCP server."),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.DhcpConf", kFields};
  return kSchema;
}

const yaml::Schema& TftpConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&TftpConf::Enabled>("enabled", yaml::kKeep, yaml::DefaultBool(true),
                                          "Whether the controller drives the TFTP service."),
      yaml::TextField<&TftpConf::TftpRoot>("tftproot", yaml::kKeep, yaml::DefaultText("/var/lib/tftpboot"),
                                           "Absolute path of the TFTP service's root directory."),
      yaml::TextField<&TftpConf::SystemdName>("systemd name", yaml::kKeep, yaml::DefaultText("tftp"),
                                              "Service unit name of the TFTP server."),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.TftpConf", kFields};
  return kSchema;
}

const yaml::Schema& NfsExportConf::YamlSchema() {
  // Describes one entry of the `export paths` list rather than a section; comparison reaches it
  // through the list row of NfsConf.
  static constexpr yaml::Field kFields[] = {
      yaml::TextField<&NfsExportConf::Path>("path", yaml::kKeep, yaml::DefaultText("/dev/null"),
                                            "Absolute path of the exported directory."),
      yaml::TextField<&NfsExportConf::ExportOptions>("export options", yaml::kKeep,
                                                     yaml::DefaultText("rw,sync,no_subtree_check"),
                                                     "Options of the NFS export."),
      yaml::TextField<&NfsExportConf::MountOptions>("mount options", yaml::kKeep,
                                                    yaml::DefaultText("defaults"),
                                                    "Options with which nodes mount the export."),
      yaml::BoolField<&NfsExportConf::Mount>("mount", yaml::kKeep, yaml::DefaultBool(true),
                                             "Whether nodes mount the export."),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.NfsExportConf", kFields};
  return kSchema;
}

const yaml::Schema& NfsConf::YamlSchema() {
  // The list's default is present but empty, which is not the same as absent: SameValue tells the
  // two apart, though both are written as [].
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&NfsConf::Enabled>("enabled", yaml::kKeep, yaml::DefaultBool(true),
                                         "Whether the controller drives the NFS service."),
      yaml::ListField<&NfsConf::ExportsExtended>("export paths", yaml::kKeep, yaml::DefaultEmptyList(),
                                                 "Directories that the controller exports over NFS."),
      yaml::TextField<&NfsConf::SystemdName>("systemd name", yaml::kKeep, yaml::DefaultText("nfsd"),
                                             "Service unit name of the NFS server."),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.NfsConf", kFields};
  return kSchema;
}

const yaml::Schema& ControllerConf::YamlSchema() {
  // The writer lays the keys out in the order of these rows. `ipaddr` and `netmask` have no
  // default, so they stay empty until given, which is what NeedsProbe looks for. The section rows
  // declare no default either; FreshConfig allocates the sections. `current` has no row, so it is
  // neither read from a text nor written to one.
  static constexpr yaml::Field kFields[] = {
      yaml::IntField<&ControllerConf::KSInternal>("KS_INTERNAL", yaml::kKeep, yaml::NoDefault(),
                                                  "Internal revision of the file's layout."),
      yaml::TextField<&ControllerConf::Comment>("comment", yaml::kOmitEmpty, yaml::NoDefault(),
                                                "Free text about this controller."),
      yaml::TextField<&ControllerConf::Ipaddr>(
          "ipaddr", yaml::kKeep, yaml::NoDefault(),
          "Controller's IPv4 address; when empty, the local address of outbound traffic."),
      yaml::TextField<&ControllerConf::Ipaddr6>("ipaddr6", yaml::kOmitEmpty, yaml::NoDefault(),
                                                "Controller's IPv6 prefix in CIDR form, at most /64."),
      yaml::TextField<&ControllerConf::Netmask>(
          "netmask", yaml::kKeep, yaml::NoDefault(),
          "IPv4 netmask; when empty, the class mask of the local address of outbound traffic."),
      yaml::TextField<&ControllerConf::Network>("network", yaml::kOmitEmpty, yaml::NoDefault(),
                                                "IPv4 network address; when empty, ipaddr under netmask."),
      yaml::TextField<&ControllerConf::Ipv6net>("ipv6net", yaml::kOmitEmpty, yaml::NoDefault(),
                                                "IPv6 network, carried unchanged."),
      yaml::TextField<&ControllerConf::Fqdn>("fqdn", yaml::kOmitEmpty, yaml::NoDefault(),
                                             "Controller's fully qualified domain name."),
      yaml::RecordField<&ControllerConf::Kestrova>("kestrova", yaml::kKeep, "The suite's own settings."),
      yaml::RecordField<&ControllerConf::Dhcp>("dhcp", yaml::kKeep, "The DHCP service."),
      yaml::RecordField<&ControllerConf::Tftp>("tftp", yaml::kKeep, "The TFTP service."),
      yaml::RecordField<&ControllerConf::Nfs>("nfs", yaml::kKeep, "The NFS service."),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.ControllerConf", kFields};
  return kSchema;
}

namespace {

// Both pointers must be non-null and point to records of the type that `schema` describes, since
// the accessors work on untyped pointers and cannot check it. Stops at the first field that
// differs.
bool SameFields(const yaml::Schema& schema, const void* a, const void* b) {
  for (const yaml::Field& f : schema.fields)
    if (!detail::SameValue(f, a, b)) return false;
  return true;
}

// Two references to records, by content.
bool SameRecord(const yaml::Schema& schema, const void* a, const void* b) {
  // Two missing records are equal; a missing one differs from a present one, even if that holds
  // nothing but defaults.
  if (!a || !b) return !a && !b;
  return SameFields(schema, a, b);
}

}  // namespace

// Each operator compares just what its table lists: a member added without a row would be ignored
// here.
bool KestrovaConf::operator==(const KestrovaConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool DhcpConf::operator==(const DhcpConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool TftpConf::operator==(const TftpConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool NfsExportConf::operator==(const NfsExportConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool NfsConf::operator==(const NfsConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool ControllerConf::operator==(const ControllerConf& o) const {
  // `current` has no row in the table, so it has to be compared by hand.
  return SameFields(YamlSchema(), this, &o) && current == o.current;
}

namespace detail {
// Compares one field of two records of the type whose table `f` comes from. Sections and list
// entries are compared by content, not by pointer, so separately built records can be equal. The
// recursion is bounded by the tables: the deepest path runs from ControllerConf through NfsConf to
// NfsExportConf.
bool SameValue(const yaml::Field& f, const void* a, const void* b) {
  // The tables' accessors take mutable records; nothing here writes.
  void* x = const_cast<void*>(a);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  void* y = const_cast<void*>(b);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      return *f.int_ref(x) == *f.int_ref(y);
    case yaml::FieldKind::kBool:
      return *f.bool_ref(x) == *f.bool_ref(y);
    case yaml::FieldKind::kText:
      return *f.text_ref(x) == *f.text_ref(y);
    case yaml::FieldKind::kRecord:
      return SameRecord(f.schema(), f.record_get(x), f.record_get(y));
    case yaml::FieldKind::kList: {
      // Presence comes before size, since an absent list and an empty one could both count as zero
      // entries and pass as equal.
      if (f.list_present(x) != f.list_present(y)) return false;
      std::size_t n = f.list_size(x);
      // Equal sizes are settled first, so the loop's index is in range for both lists. Entries are
      // compared in order: the same exports in another order make a different record.
      if (n != f.list_size(y)) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!SameRecord(f.schema(), f.list_at(x, i), f.list_at(y, i))) return false;
      return true;
    }
  }
  // Reached for a kind outside the cases above, which then counts as different. With no default
  // label in the switch, a compiler can warn about a kind added later.
  return false;
}

bool Current(const ControllerConf& conf) { return conf.current; }
void SetCurrent(ControllerConf& conf, bool current) { conf.current = current; }
}  // namespace detail

// Each call allocates its own sections, so two fresh records share nothing; copies of one record
// do share them. The sections must exist before the defaults are filled in, or the defaults inside
// them would have no record to land in.
ControllerConf FreshConfig() {
  ControllerConf conf;
  conf.Kestrova = std::make_shared<KestrovaConf>();
  conf.Dhcp = std::make_shared<DhcpConf>();
  conf.Tftp = std::make_shared<TftpConf>();
  conf.Nfs = std::make_shared<NfsConf>();
  return conf;
}

platform::Error FillConfigDefaults(ControllerConf& conf) { return yaml::FillDefaults(conf); }

// Applies `text` on top of what `conf` already holds, so a key the text leaves out keeps its
// value. A value of the wrong type gives an error while the other fields are still applied; a
// syntax error leaves the record as it was.
platform::Error DecodeConfig(std::string_view text, ControllerConf& conf) {
  return yaml::Unmarshal(text, conf);
}

// As above, but passes `report` on to the decoder. The schema has to be that of the record pointed
// to, because its accessors work on an untyped pointer.
platform::Error DecodeConfig(std::string_view text, ControllerConf& conf, yaml::DecodeReport* report) {
  return yaml::Unmarshal(text, ControllerConf::YamlSchema(), &conf, report);
}

// An empty text means the setting is not given and is no problem. Otherwise the text must parse
// first, as the length is known only then: "fd00::1/64" passes, the same address with /65 is
// kTooLong, and a text that does not parse is kNotCidr.
Ipaddr6Problem FindIpaddr6Problem(std::string_view ipaddr6) {
  if (ipaddr6.empty()) return Ipaddr6Problem::kNone;
  std::optional<platform::net::IpPrefix> prefix = platform::net::ParseCidr(ipaddr6);
  if (!prefix) return Ipaddr6Problem::kNotCidr;
  if (prefix->length > 64) return Ipaddr6Problem::kTooLong;
  return Ipaddr6Problem::kNone;
}


// The size limit bounds what a load can take into memory; ReadRefused recognizes a file turned
// away for its size by EFBIG.
platform::file::ReadStatus ReadConfigFile(std::string_view path) {
  return platform::file::ReadWholeFileStatus(path, kMaxConfigFileSize);
}

// Other failures, such as ENOENT for a missing file, give false.
bool ReadRefused(const platform::file::ReadStatus& status) {
  // A file refused as too large, or one whose bytes did not fit in memory,
  // has not been read at all, yet it is there: loading the defaults in its
  // place would hide that, so the load fails and says why.
  return status.errnum == EFBIG || status.errnum == ENOMEM;
}

bool NeedsProbe(const ControllerConf& conf) { return conf.Ipaddr.empty() || conf.Netmask.empty(); }

// Puts the finding of FindIpaddr6Problem into words, so both apply the same rule. kNone leaves the
// switch and returns the empty error, which stands for success.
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

// On an error the record is still returned, formed as far as it got, so a caller must look at
// `err` but may use `conf`: after a mismatch it holds the defaults and the fields that did decode.
FormResult FormConfig(std::string_view text) {
  FormResult r{FreshConfig(), {}};
  r.err = FillConfigDefaults(r.conf);
  if (!r.err.ok()) return r;
  // Decoding has to follow the defaults: "port: 0" then stays 0, whereas filling defaults
  // afterwards could not tell a given zero from a port never set.
  r.err = DecodeConfig(text, r.conf);
  return r;
}

// The writer can refuse a record, so `err` has to be checked before the text is used.
TextResult ConfigText(const ControllerConf& conf) {
  yaml::MarshalResult m = yaml::Marshal(conf);
  return {std::move(m.text), std::move(m.err)};
}

}  // namespace kestrovaconf
