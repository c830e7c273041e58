#include "internal/pkg/kestrovaconf/show.hpp"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

// A record field's table is reached through a function without arguments, so
// the tables of the changed keys of each section are kept in slots, one
// function per slot. One program thread makes one text at a time.
constexpr std::size_t kSlots = 8;
struct Slot {
  std::vector<yaml::Field> fields;
  yaml::Schema schema;
};
std::array<Slot, kSlots>& Slots() {
  static std::array<Slot, kSlots> slots;  // NOLINT: plain data, freed at exit
  return slots;
}
template <std::size_t I>
const yaml::Schema& SlotSchema() {
  return Slots()[I].schema;
}
template <std::size_t... I>
constexpr std::array<const yaml::Schema& (*)(), kSlots> MakeSlotSchemas(std::index_sequence<I...>) {
  return {&SlotSchema<I>...};
}
constexpr std::array<const yaml::Schema& (*)(), kSlots> kSlotSchemas =
    MakeSlotSchemas(std::make_index_sequence<kSlots>());

// The fields of `schema` whose values in `rec` differ from those in `defaults`;
// a section present in both is narrowed the same way into the next free slot.
std::vector<yaml::Field> Changed(const yaml::Schema& schema, const void* rec, const void* defaults,
                                 std::size_t& next_slot) {
  std::vector<yaml::Field> out;
  void* r = const_cast<void*>(rec);       // NOLINT(cppcoreguidelines-pro-type-const-cast)
  void* d = const_cast<void*>(defaults);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  for (const yaml::Field& f : schema.fields) {
    if (detail::SameValue(f, rec, defaults)) continue;
    yaml::Field shown = f;
    // A changed value is shown even where the writer leaves out an empty one.
    shown.omit_empty = false;
    if (f.kind == yaml::FieldKind::kRecord && f.record_get(r) && f.record_get(d) && next_slot < kSlots) {
      std::size_t slot = next_slot++;
      Slots()[slot].fields = Changed(f.schema(), f.record_get(r), f.record_get(d), next_slot);
      Slots()[slot].schema = yaml::Schema{f.schema().type_name, Slots()[slot].fields};
      shown.schema = kSlotSchemas[slot];
    }
    out.push_back(shown);
  }
  return out;
}

}  // namespace

TextResult ShowText(const ControllerConf& conf, ShowKeys keys) {
  TextResult r;
  if (keys == ShowKeys::kAll) {
    r = ConfigText(conf);
  } else {
    ControllerConf defaults = FreshConfig();
    (void)FillConfigDefaults(defaults);  // cannot fail for these tables
    std::size_t next_slot = 0;
    std::vector<yaml::Field> root = Changed(ControllerConf::YamlSchema(), &conf, &defaults, next_slot);
    yaml::MarshalResult m = yaml::Marshal(yaml::Schema{ControllerConf::YamlSchema().type_name, root}, &conf);
    r = {std::move(m.text), std::move(m.err)};
  }
  if (r.err.ok()) r.text += '\n';
  return r;
}

}  // namespace kestrovaconf
