#include "internal/pkg/kestrovaconf/datastructure.hpp"

#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/fill.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {

namespace yaml = platform::yaml;

const yaml::Schema& KestrovaConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::IntField<&KestrovaConf::Port>("port", yaml::kKeep, yaml::DefaultInt(9983)),
      yaml::BoolField<&KestrovaConf::Secure>("secure", yaml::kKeep, yaml::DefaultBool(true)),
      yaml::IntField<&KestrovaConf::UpdateInterval>("update interval", yaml::kKeep, yaml::DefaultInt(60)),
      yaml::BoolField<&KestrovaConf::AutobuildOverlays>("autobuild overlays", yaml::kKeep,
                                                        yaml::DefaultBool(true)),
      yaml::BoolField<&KestrovaConf::EnableHostOverlay>("host overlay", yaml::kKeep, yaml::DefaultBool(true)),
      yaml::BoolField<&KestrovaConf::Syslog>("syslog", yaml::kKeep, yaml::DefaultBool(false)),
      yaml::TextField<&KestrovaConf::DataStore>("datastore", yaml::kKeep,
                                                yaml::DefaultText("/var/lib/kestrova")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.KestrovaConf", kFields};
  return kSchema;
}

const yaml::Schema& DhcpConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&DhcpConf::Enabled>("enabled", yaml::kKeep, yaml::DefaultBool(true)),
      yaml::TextField<&DhcpConf::Template>("template", yaml::kKeep, yaml::DefaultText("default")),
      yaml::TextField<&DhcpConf::RangeStart>("range start", yaml::kOmitEmpty),
      yaml::TextField<&DhcpConf::RangeEnd>("range end", yaml::kOmitEmpty),
      yaml::TextField<&DhcpConf::SystemdName>("systemd name", yaml::kKeep, yaml::DefaultText("dhcpd")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.DhcpConf", kFields};
  return kSchema;
}

const yaml::Schema& TftpConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&TftpConf::Enabled>("enabled", yaml::kKeep, yaml::DefaultBool(true)),
      yaml::TextField<&TftpConf::TftpRoot>("tftproot", yaml::kKeep, yaml::DefaultText("/var/lib/tftpboot")),
      yaml::TextField<&TftpConf::SystemdName>("systemd name", yaml::kKeep, yaml::DefaultText("tftp")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.TftpConf", kFields};
  return kSchema;
}

const yaml::Schema& NfsExportConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::TextField<&NfsExportConf::Path>("path", yaml::kKeep, yaml::DefaultText("/dev/null")),
      yaml::TextField<&NfsExportConf::ExportOptions>("export options", yaml::kKeep,
                                                     yaml::DefaultText("rw,sync,no_subtree_check")),
      yaml::TextField<&NfsExportConf::MountOptions>("mount options", yaml::kKeep,
                                                    yaml::DefaultText("defaults")),
      yaml::BoolField<&NfsExportConf::Mount>("mount", yaml::kKeep, yaml::DefaultBool(true)),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.NfsExportConf", kFields};
  return kSchema;
}

const yaml::Schema& NfsConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::BoolField<&NfsConf::Enabled>("enabled", yaml::kKeep, yaml::DefaultBool(true)),
      yaml::ListField<&NfsConf::ExportsExtended>("export paths", yaml::kKeep, yaml::DefaultEmptyList()),
      yaml::TextField<&NfsConf::SystemdName>("systemd name", yaml::kKeep, yaml::DefaultText("nfsd")),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.NfsConf", kFields};
  return kSchema;
}

const yaml::Schema& ControllerConf::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::IntField<&ControllerConf::KSInternal>("KS_INTERNAL", yaml::kKeep),
      yaml::TextField<&ControllerConf::Comment>("comment", yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Ipaddr>("ipaddr", yaml::kKeep),
      yaml::TextField<&ControllerConf::Ipaddr6>("ipaddr6", yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Netmask>("netmask", yaml::kKeep),
      yaml::TextField<&ControllerConf::Network>("network", yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Ipv6net>("ipv6net", yaml::kOmitEmpty),
      yaml::TextField<&ControllerConf::Fqdn>("fqdn", yaml::kOmitEmpty),
      yaml::RecordField<&ControllerConf::Kestrova>("kestrova", yaml::kKeep),
      yaml::RecordField<&ControllerConf::Dhcp>("dhcp", yaml::kKeep),
      yaml::RecordField<&ControllerConf::Tftp>("tftp", yaml::kKeep),
      yaml::RecordField<&ControllerConf::Nfs>("nfs", yaml::kKeep),
  };
  static constexpr yaml::Schema kSchema{"kestrovaconf.ControllerConf", kFields};
  return kSchema;
}

namespace {
template <class T>
bool SameRecord(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}
}  // namespace

bool NfsConf::operator==(const NfsConf& o) const {
  if (Enabled != o.Enabled || SystemdName != o.SystemdName) return false;
  if (ExportsExtended.has_value() != o.ExportsExtended.has_value()) return false;
  if (!ExportsExtended) return true;
  const auto& a = *ExportsExtended;
  const auto& b = *o.ExportsExtended;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameRecord(a[i], b[i])) return false;
  return true;
}

bool ControllerConf::operator==(const ControllerConf& o) const {
  return KSInternal == o.KSInternal && Comment == o.Comment && Ipaddr == o.Ipaddr && Ipaddr6 == o.Ipaddr6 &&
         Netmask == o.Netmask && Network == o.Network && Ipv6net == o.Ipv6net && Fqdn == o.Fqdn &&
         SameRecord(Kestrova, o.Kestrova) && SameRecord(Dhcp, o.Dhcp) && SameRecord(Tftp, o.Tftp) &&
         SameRecord(Nfs, o.Nfs) && current == o.current;
}

namespace detail {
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

FormResult FormConfig(std::string_view text) {
  FormResult r{FreshConfig(), {}};
  r.err = FillConfigDefaults(r.conf);
  if (!r.err.ok()) return r;
  r.err = DecodeConfig(text, r.conf);
  return r;
}

TextResult ConfigText(const ControllerConf& conf) {
  yaml::MarshalResult m = yaml::Marshal(conf);
  return {std::move(m.text), std::move(m.err)};
}

}  // namespace kestrovaconf
