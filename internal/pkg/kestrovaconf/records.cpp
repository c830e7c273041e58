#include "internal/pkg/kestrovaconf/records.hpp"

#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/fill.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {

namespace yaml = platform::yaml;

// The field tables: each setting's key, whether the writer leaves it out while
// empty, its declared default and its description. A new setting is one row
// here (and its member and a line of kestrova.conf(5)).

const yaml::Schema& KestrovaConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::IntField<&KestrovaConf::Port>("port\0TCP port of the suite's service.", yaml::kKeep,
                                          yaml::DefaultInt(9983)),
      yaml::BoolField<&KestrovaConf::Secure>("secure\0Whether the service accepts only secure connections.",
                                             yaml::kKeep, yaml::DefaultBool(true)),
      yaml::IntField<&KestrovaConf::UpdateInterval>("update interval\0Seconds between updates, at least 1.",
                                                    yaml::kKeep, yaml::DefaultInt(60)),
      yaml::BoolField<&KestrovaConf::AutobuildOverlays>(
          "autobuild overlays\0Whether overlays are rebuilt automatically.", yaml::kKeep,
          yaml::DefaultBool(true)),
      yaml::BoolField<&KestrovaConf::EnableHostOverlay>("host overlay\0Whether the host overlay is applied.",
                                                        yaml::kKeep, yaml::DefaultBool(true)),
      yaml::BoolField<&KestrovaConf::Syslog>("syslog\0Whether the service logs to syslog.", yaml::kKeep,
                                             yaml::DefaultBool(false)),
      yaml::TextField<&KestrovaConf::DataStore>(
          "datastore\0Absolute path of the suite's data store directory.", yaml::kKeep,
          yaml::DefaultText("/var/lib/kestrova")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.KestrovaConf", kFields};
  return kSchema;
}

const yaml::Schema& DhcpConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&DhcpConf::Enabled>("enabled\0Whether the controller drives the DHCP service.",
                                          yaml::kKeep, yaml::DefaultBool(true)),
      yaml::TextField<&DhcpConf::Template>("template\0Name of the DHCP configuration template.", yaml::kKeep,
                                           yaml::DefaultText("default")),
      yaml::TextField<&DhcpConf::RangeStart>(
          "range start\0First IPv4 address of the DHCP range, inside the network.", yaml::kOmitEmpty),
      yaml::TextField<&DhcpConf::RangeEnd>(
          "range end\0Last IPv4 address of the DHCP range, inside the network.", yaml::kOmitEmpty),
      yaml::TextField<&DhcpConf::SystemdName>("systemd name\0Service unit name of the DHCP server.",
                                              yaml::kKeep, yaml::DefaultText("dhcpd")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.DhcpConf", kFields};
  return kSchema;
}

const yaml::Schema& TftpConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&TftpConf::Enabled>("enabled\0Whether the controller drives the TFTP service.",
                                          yaml::kKeep, yaml::DefaultBool(true)),
      yaml::TextField<&TftpConf::TftpRoot>("tftproot\0Absolute path of the TFTP service's root directory.",
                                           yaml::kKeep, yaml::DefaultText("/var/lib/tftpboot")),
      yaml::TextField<&TftpConf::SystemdName>("systemd name\0Service unit name of the TFTP server.",
                                              yaml::kKeep, yaml::DefaultText("tftp")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.TftpConf", kFields};
  return kSchema;
}

const yaml::Schema& NfsExportConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::TextField<&NfsExportConf::Path>("path\0Absolute path of the exported directory.", yaml::kKeep,
                                            yaml::DefaultText("/dev/null")),
      yaml::TextField<&NfsExportConf::ExportOptions>("export options\0Options of the NFS export.",
                                                     yaml::kKeep,
                                                     yaml::DefaultText("rw,sync,no_subtree_check")),
      yaml::TextField<&NfsExportConf::MountOptions>(
          "mount options\0Options with which nodes mount the export.", yaml::kKeep,
          yaml::DefaultText("defaults")),
      yaml::BoolField<&NfsExportConf::Mount>("mount\0Whether nodes mount the export.", yaml::kKeep,
                                             yaml::DefaultBool(true)),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.NfsExportConf", kFields};
  return kSchema;
}

const yaml::Schema& NfsConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&NfsConf::Enabled>("enabled\0Whether the controller drives the NFS service.",
                                         yaml::kKeep, yaml::DefaultBool(true)),
      yaml::ListField<&NfsConf::ExportsExtended>(
          "export paths\0Directories that the controller exports over NFS.", yaml::kKeep,
          yaml::DefaultEmptyList()),
      yaml::TextField<&NfsConf::SystemdName>("systemd name\0Service unit name of the NFS server.",
                                             yaml::kKeep, yaml::DefaultText("nfsd")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.NfsConf", kFields};
  return kSchema;
}

const yaml::Schema& ControllerConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::IntField<&ControllerConf::KSInternal>("KS_INTERNAL\0Internal revision of the file's layout.",
                                                  yaml::kKeep),
      yaml::TextField<&ControllerConf::Comment>("comment\0Free text about this controller.",
                                                yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Ipaddr>(
          "ipaddr\0Controller's IPv4 address; when empty, the local address of outbound traffic.",
          yaml::kKeep),
      yaml::TextField<&ControllerConf::Ipaddr6>(
          "ipaddr6\0Controller's IPv6 prefix in CIDR form, at most /64.", yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Netmask>(
          "netmask\0IPv4 netmask; when empty, the class mask of the local address of outbound traffic.",
          yaml::kKeep),
      yaml::TextField<&ControllerConf::Network>(
          "network\0IPv4 network address; when empty, ipaddr under netmask.", yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Ipv6net>("ipv6net\0IPv6 network, carried unchanged.",
                                                yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Fqdn>("fqdn\0Controller's fully qualified domain name.",
                                             yaml::kOmitEmpty),
      yaml::RecordField<&ControllerConf::Kestrova>("kestrova\0The suite's own settings.", yaml::kKeep),
      yaml::RecordField<&ControllerConf::Dhcp>("dhcp\0The DHCP service.", yaml::kKeep),
      yaml::RecordField<&ControllerConf::Tftp>("tftp\0The TFTP service.", yaml::kKeep),
      yaml::RecordField<&ControllerConf::Nfs>("nfs\0The NFS service.", yaml::kKeep),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.ControllerConf", kFields};
  return kSchema;
}

namespace {

bool SameFields(const yaml::Schema& schema, const void* a, const void* b) {
  for (const yaml::Field& f : schema.fields)
    if (!detail::SameValue(f, a, b)) return false;
  return true;
}

// Two references to records, by content.
bool SameRecord(const yaml::Schema& schema, const void* a, const void* b) {
  if (!a || !b) return !a && !b;
  return SameFields(schema, a, b);
}

}  // namespace

bool KestrovaConf::operator==(const KestrovaConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool DhcpConf::operator==(const DhcpConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool TftpConf::operator==(const TftpConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool NfsExportConf::operator==(const NfsExportConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool NfsConf::operator==(const NfsConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool ControllerConf::operator==(const ControllerConf& o) const {
  return SameFields(YamlSchema(), this, &o) && current == o.current;
}

namespace detail {
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the comparison is symmetric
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
      if (f.list_present(x) != f.list_present(y)) return false;
      std::size_t n = f.list_size(x);
      if (n != f.list_size(y)) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!SameRecord(f.schema(), f.list_at(x, i), f.list_at(y, i))) return false;
      return true;
    }
  }
  return false;
}

bool Current(const ControllerConf& conf) { return conf.current; }
void SetCurrent(ControllerConf& conf, bool current) { conf.current = current; }
}  // namespace detail

ControllerConf FreshConfig() {
  ControllerConf conf;
  conf.Kestrova = std::make_shared<KestrovaConf>();
  conf.Dhcp = std::make_shared<DhcpConf>();
  conf.Tftp = std::make_shared<TftpConf>();
  conf.Nfs = std::make_shared<NfsConf>();
  return conf;
}

platform::Error FillConfigDefaults(ControllerConf& conf) { return yaml::FillDefaults(conf); }

platform::Error DecodeConfig(std::string_view text, ControllerConf& conf) {
  return yaml::Unmarshal(text, conf);
}

platform::Error DecodeConfig(std::string_view text, ControllerConf& conf, yaml::DecodeReport* report) {
  return yaml::Unmarshal(text, ControllerConf::YamlSchema(), &conf, report);
}

FormResult FormConfig(std::string_view text) {
  FormResult r{FreshConfig(), {}};
  r.err = FillConfigDefaults(r.conf);
  if (!r.err.ok()) return r;
  r.err = DecodeConfig(text, r.conf);
  return r;
}

TextResult ConfigText(const ControllerConf& conf, std::size_t expected_size) {
  yaml::MarshalResult m = yaml::Marshal(ControllerConf::YamlSchema(), &conf, expected_size);
  return {std::move(m.text), std::move(m.err)};
}

platform::Error ConfigTextInPieces(const ControllerConf& conf, const yaml::PieceTaker& take) {
  return yaml::MarshalInPieces(ControllerConf::YamlSchema(), &conf, take);
}

}  // namespace kestrovaconf
