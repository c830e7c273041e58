#include "internal/platform/yaml/fill.hpp"

#include <string>

namespace platform::yaml {

Error FillDefaults(const Schema& schema, void* rec) {
  for (const Field& f : schema.fields) {
    const Default& d = f.def;
    switch (f.kind) {
      case FieldKind::kInt:
        if (d.kind == Default::Kind::kInt && *f.int_ref(rec) == 0) *f.int_ref(rec) = d.int_value;
        break;
      case FieldKind::kBool:
        if (d.kind == Default::Kind::kBool && !*f.bool_ref(rec)) *f.bool_ref(rec) = d.bool_value;
        break;
      case FieldKind::kText:
        if (d.kind == Default::Kind::kText && TextValue(f, rec).empty()) SetTextValue(f, rec, d.text_value);
        break;
      case FieldKind::kRecord:
        // Record tables are not self-referential, so this recursion is as
        // deep as the tables, not as the data.
        if (void* sub = f.record_get(rec)) {
          Error err = FillDefaults(f.schema(), sub);
          if (!err.ok()) return err;
        }
        break;
      case FieldKind::kList:
        if (d.kind == Default::Kind::kEmptyList && !f.list_present(rec)) f.list_reset(rec, 0);
        for (std::size_t i = 0, n = f.list_size(rec); i < n; ++i) {
          if (void* entry = f.list_at(rec, i)) {
            Error err = FillDefaults(f.schema(), entry);
            if (!err.ok()) return err;
          }
        }
        break;
    }
  }
  return {};
}

}  // namespace platform::yaml
