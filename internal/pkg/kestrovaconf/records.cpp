/*
 * Builds the yaml field table of each record from settings.def and runs comparison, default
 * filling, decoding and writing from those tables. Equality recurses from SameFields through
 * SameValue and SameRecord into nested sections and list entries. Loading goes through FormConfig
 * or FormConfigTaking, which make a fresh record, fill its defaults and then decode the text over
 * it.
 */
#include "internal/pkg/kestrovaconf/records.hpp"

#include <memory>
#include <string>
#include <utility>

#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/fill.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {

namespace yaml = platform::yaml;

// The field tables, one function per record, from the settings' rows
// (settings.def): each field's member, key, omit rule and declared default.
// The rows' bounds, forms and descriptions are the check's (setting_rules.cpp).
#define KS_RECORD(Record, type_name)                     \
  const yaml::Schema& Record::YamlSchema() {             \
    using Rec = Record;                                  \
    static constexpr std::string_view kName = type_name; \
    static constexpr yaml::Field kFields[] = {
// The table and schema are static constexpr, so the returned reference stays valid for the whole
// run.
#define KS_END_RECORD()                                  \
  };                                                     \
  static constexpr yaml::Schema kSchema{kName, kFields}; \
  return kSchema;                                        \
  }
// The omit and default arguments get their yaml:: prefix here, so the rows name them without it.
// `Rec` is the alias that KS_RECORD sets up for the enclosing record.
#define KS_INT(member, key, omit, def, min, max, code, description) \
  yaml::IntField<&Rec::member>(key, yaml::omit, yaml::def),
#define KS_BOOL(member, key, omit, def, description) yaml::BoolField<&Rec::member>(key, yaml::omit, yaml::def),
#define KS_TEXT(member, key, omit, def, form, description) \
  yaml::TextField<&Rec::member>(key, yaml::omit, yaml::def),
#define KS_SECTION(member, key, omit, description) yaml::RecordField<&Rec::member>(key, yaml::omit),
#define KS_LIST(member, key, omit, def, description) yaml::ListField<&Rec::member>(key, yaml::omit, yaml::def),
#include "internal/pkg/kestrovaconf/settings.def"
#undef KS_RECORD
#undef KS_END_RECORD
#undef KS_INT
#undef KS_BOOL
#undef KS_TEXT
#undef KS_SECTION
#undef KS_LIST

namespace {

// Only members with a row in the table are compared, so a new row in settings.def joins equality
// without a change here.
bool SameFields(const yaml::Schema& schema, const void* a, const void* b) {
  for (const yaml::Field& f : schema.fields)
    if (!detail::SameValue(f, a, b)) return false;
  return true;
}

// Two references to records, by content.
bool SameRecord(const yaml::Schema& schema, const void* a, const void* b) {
  // Two absent records are equal, but an absent one differs from a present one even if all its
  // fields are empty.
  if (!a || !b) return !a && !b;
  return SameFields(schema, a, b);
}

}  // namespace

bool KestrovaConf::operator==(const KestrovaConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool DhcpConf::operator==(const DhcpConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool TftpConf::operator==(const TftpConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool NfsExportConf::operator==(const NfsExportConf& o) const { return SameFields(YamlSchema(), this, &o); }
bool NfsConf::operator==(const NfsConf& o) const { return SameFields(YamlSchema(), this, &o); }
// Records with equal settings still differ when their `current` flags do.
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
      return TextValue(f, x) == TextValue(f, y);
    case yaml::FieldKind::kRecord:
      return SameRecord(f.schema(), f.record_get(x), f.record_get(y));
    case yaml::FieldKind::kList: {
      // An absent list and a present but empty one are different values, which comparing sizes
      // could miss.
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

// The sections are present but the declared defaults are not filled in yet; that takes
// FillConfigDefaults.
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

// Moves the text into a shared string that the decoder can hold on to without a copy; the caller
// must not rely on its content afterwards.
platform::Error DecodeConfigTaking(std::string&& text, ControllerConf& conf) {
  return yaml::Unmarshal(std::make_shared<const std::string>(std::move(text)), ControllerConf::YamlSchema(), &conf);
}

platform::Error DecodeConfig(std::string_view text, ControllerConf& conf, yaml::DecodeReport* report) {
  return yaml::Unmarshal(text, ControllerConf::YamlSchema(), &conf, report);
}

// Defaults go in before the text is decoded, so a key that the text leaves out keeps its default.
// The record is returned on failure too, so `err` must be checked before `conf` is used.
FormResult FormConfig(std::string_view text) {
  FormResult r{FreshConfig(), {}};
  r.err = FillConfigDefaults(r.conf);
  if (!r.err.ok()) return r;
  r.err = DecodeConfig(text, r.conf);
  return r;
}

FormResult FormConfigTaking(std::string&& text) {
  FormResult r{FreshConfig(), {}};
  r.err = FillConfigDefaults(r.conf);
  if (!r.err.ok()) return r;
  r.err = DecodeConfigTaking(std::move(text), r.conf);
  return r;
}

// The text comes back along with any error, so callers check `err` first, as Persist does.
TextResult ConfigText(const ControllerConf& conf, std::size_t expected_size) {
  yaml::MarshalResult m = yaml::Marshal(ControllerConf::YamlSchema(), &conf, expected_size);
  return {std::move(m.text), std::move(m.err)};
}

// Hands the text to `take` instead of returning it as one string, using the same table as
// ConfigText.
platform::Error ConfigTextInPieces(const ControllerConf& conf, const yaml::PieceTaker& take) {
  return yaml::MarshalInPieces(ControllerConf::YamlSchema(), &conf, take);
}

}  // namespace kestrovaconf
