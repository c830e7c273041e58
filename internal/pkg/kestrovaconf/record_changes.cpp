/*
 * Compares two configuration records and applies single edits to one, walking the yaml field
 * tables instead of naming members. DifferentValues goes down both records in step and lists the
 * settings whose written forms differ. ApplyToRecord follows a key path from the root with a
 * second pointer into the shared defaults beside it, then sets, resets or clears the last field. A
 * change that does not fit the record, such as one to an entry beyond the next free number, is
 * dropped without an error.
 */
#include "internal/pkg/kestrovaconf/record_changes.hpp"

#include <charconv>
#include <memory>
#include <utility>

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

// Lets the field accessors, which take mutable pointers, read const records. Nothing may be
// written through the result, least of all to the shared defaults.
void* Mutable(const void* p) { return const_cast<void*>(p); }  // NOLINT(cppcoreguidelines-pro-type-const-cast)

// A side without a record stays null further down, so a section absent from `b` yields its int,
// bool and text settings with nullopt as the new value.
void Differences(const yaml::Schema& schema, const void* a, const void* b, const std::string& prefix,
                 std::vector<ValueDifference>& out) {
  for (const yaml::Field& f : schema.fields) {
    std::string key = prefix.empty() ? std::string(f.key) : prefix + "." + std::string(f.key);
    switch (f.kind) {
      case yaml::FieldKind::kRecord: {
        const void* x = a ? f.record_get(Mutable(a)) : nullptr;
        const void* y = b ? f.record_get(Mutable(b)) : nullptr;
        if (x || y) Differences(f.schema(), x, y, key, out);
        break;
      }
      case yaml::FieldKind::kList: {
        std::size_t n = a ? f.list_size(Mutable(a)) : 0;
        std::size_t m = b ? f.list_size(Mutable(b)) : 0;
        // Entries pair up by position, not by content: [A, B] against [B] compares A with B at [0]
        // and B with nothing at [1]. A null entry counts as absent.
        for (std::size_t i = 0; i < std::max(n, m); ++i) {
          const void* x = i < n ? f.list_at(Mutable(a), i) : nullptr;
          const void* y = i < m ? f.list_at(Mutable(b), i) : nullptr;
          if (x || y) Differences(f.schema(), x, y, key + "[" + std::to_string(i) + "]", out);
        }
        break;
      }
      default: {
        std::optional<std::string> x;
        std::optional<std::string> y;
        if (a) x = detail::WrittenValue(f, Mutable(a));
        if (b) y = detail::WrittenValue(f, Mutable(b));
        if (x != y) out.push_back({std::move(key), std::move(x), std::move(y)});
        break;
      }
    }
  }
}


}  // namespace

std::optional<std::int64_t> detail::ParseDecimal(std::string_view s) {
  std::int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is no digit and reports overflow through ec. The
  // end check refuses "12x", which would otherwise pass as 12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

namespace {

// The declared defaults of every section, for a section the text makes present.
const ControllerConf& Defaults() {
  // Built on first use and never deleted, so the reference stays valid until the process ends.
  static const auto* d = [] {
    auto* conf = new ControllerConf(FreshConfig());
    (void)FillConfigDefaults(*conf);
    return conf;
  }();
  return *d;
}


// Copies the int, bool and text fields of `src` into `dst` and makes their
// lists present and empty (the sections' and entries' fields are no deeper).
void CopyFields(const yaml::Schema& schema, void* dst, const void* src) {
  for (const yaml::Field& f : schema.fields) {
    switch (f.kind) {
      case yaml::FieldKind::kInt:
        *f.int_ref(dst) = *f.int_ref(Mutable(src));
        break;
      case yaml::FieldKind::kBool:
        *f.bool_ref(dst) = *f.bool_ref(Mutable(src));
        break;
      case yaml::FieldKind::kText:
        yaml::SetTextValue(f, dst, yaml::TextValue(f, Mutable(src)));
        break;
      case yaml::FieldKind::kList:
        f.list_reset(dst, 0);
        break;
      case yaml::FieldKind::kRecord:
        break;
    }
  }
}

// There is no error return: an integer text that ParseDecimal refuses is stored as 0, and a bool
// is true only for exactly "true".
void SetField(const yaml::Field& f, void* rec, std::string_view value) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      *f.int_ref(rec) = detail::ParseDecimal(value).value_or(0);
      break;
    case yaml::FieldKind::kBool:
      *f.bool_ref(rec) = value == "true";
      break;
    case yaml::FieldKind::kText:
      yaml::SetTextValue(f, rec, value);
      break;
    case yaml::FieldKind::kRecord:
    case yaml::FieldKind::kList:
      break;
  }
}

void ClearField(const yaml::Field& f, void* rec) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      *f.int_ref(rec) = 0;
      break;
    case yaml::FieldKind::kBool:
      *f.bool_ref(rec) = false;
      break;
    case yaml::FieldKind::kText:
      yaml::ClearTextValue(f, rec);
      break;
    case yaml::FieldKind::kRecord:
    case yaml::FieldKind::kList:
      break;
  }
}

}  // namespace

// Applies one change to the record the edited text must give.
void detail::ApplyToRecord(ControllerConf& conf, const Change& c) {
  void* rec = &conf;
  const void* defaults = &Defaults();
  const KeyPath& p = c.path;
  // A path to a value stops one short, leaving its last field for the code after the loop:
  // section, list, key walks the first two. A path that names an entry ends in the list itself, so
  // that last step is walked too and returns from inside the loop.
  for (std::size_t i = 0; i + 1 < p.fields.size() || (p.names_entry() && i < p.fields.size()); ++i) {
    const yaml::Field& f = *p.fields[i];
    if (f.kind == yaml::FieldKind::kRecord) {
      void* next = f.record_get(rec);
      const void* next_default = defaults ? f.record_get(Mutable(defaults)) : nullptr;
      if (!next) {
        // Nothing is set in an absent section, and making it just to unset a key would change the
        // record.
        if (c.kind == Change::Kind::kUnset) return;
        next = f.record_make(rec);
        if (next_default) CopyFields(f.schema(), next, next_default);
      }
      rec = next;
      defaults = next_default;
      continue;
    }
    // A list step of a parsed path always carries its entry number.
    std::size_t n = p.steps[i].index.value_or(0);
    std::size_t size = f.list_size(rec);
    if (p.names_entry() && i + 1 == p.fields.size()) {
      // Removing an entry: the others are copied into a list without it.
      if (c.kind != Change::Kind::kUnset || n >= size) return;
      const yaml::Schema& schema = f.schema();
      std::vector<void*> entries;
      for (std::size_t k = 0; k < size; ++k) entries.push_back(f.list_at(rec, k));
      // Copies into a scratch list first, as list_reset drops the old entries.
      ControllerConf scratch = FreshConfig();
      std::vector<void*> copies;
      const yaml::Field& list = *p.fields[i];
      void* scratch_rec = &scratch;
      for (std::size_t k = 0; k + 1 < p.fields.size(); ++k) scratch_rec = p.fields[k]->record_get(scratch_rec);
      for (std::size_t k = 0; k < size; ++k) {
        if (k == n) continue;
        // Null entries are carried over as null, so the remaining entries keep their order and
        // number.
        if (!entries[k]) {
          (void)list.list_append(scratch_rec, true, nullptr, 0);
          continue;
        }
        void* e = list.list_append(scratch_rec, false, nullptr, 0);
        CopyFields(schema, e, entries[k]);
      }
      // The pointers in `entries` must not be used from here on. With three entries and n = 1, the
      // scratch list holds old entries 0 and 2, which become 0 and 1.
      f.list_reset(rec, size - 1);
      for (std::size_t k = 0; k + 1 < size; ++k) {
        void* from = list.list_at(scratch_rec, k);
        if (!from) {
          (void)f.list_append(rec, true, nullptr, 0);
          continue;
        }
        CopyFields(schema, f.list_append(rec, false, nullptr, 0), from);
      }
      return;
    }
    // With two entries, number 2 appends and number 3 would leave a gap, so it is ignored.
    if (n > size) return;
    if (n == size) {
      if (c.kind == Change::Kind::kUnset) return;
      rec = f.list_append(rec, false, nullptr, 0);
    } else {
      rec = f.list_at(rec, n);
      if (!rec) return;
    }
    // The declared defaults of an entry's keys reach no entry of the text.
    defaults = nullptr;
  }
  const yaml::Field& f = p.field();
  if (c.kind == Change::Kind::kSet) {
    SetField(f, rec, c.value);
  } else if (defaults) {
    // A schema of just this one field lets CopyFields restore a single default.
    CopyFields({"", {&f, 1}}, rec, defaults);
  } else {
    ClearField(f, rec);
  }
}

std::vector<ValueDifference> DifferentValues(const ControllerConf& a, const ControllerConf& b) {
  std::vector<ValueDifference> out;
  Differences(ControllerConf::YamlSchema(), &a, &b, "", out);
  return out;
}

}  // namespace kestrovaconf
