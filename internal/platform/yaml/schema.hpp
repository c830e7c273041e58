// Field tables: one declarative description of each record's fields.
//
// A record type describes its fields once, in order, with their YAML key,
// whether the writer leaves them out when empty, the declared default that the
// default filler applies and the type name that decoding mismatches report.
// The writer, the default filler, the decoder, the configuration check and the
// file's JSON Schema are generic code driven by these tables, so they can never
// disagree about a field.
//
//   struct Entry {
//     std::string Path;
//     bool Mount = false;
//     static const yaml::Schema& YamlSchema();
//   };
//   const yaml::Schema& Entry::YamlSchema() {
//     static constexpr yaml::Field kFields[] = {
//         yaml::TextField<&Entry::Path>("path", yaml::kKeep, yaml::DefaultText("/dev/null")),
//         yaml::BoolField<&Entry::Mount>("mount", yaml::kOmitEmpty)};
//     static constexpr yaml::Schema kSchema{"pkg.Entry", kFields};
//     return kSchema;
//   }
//
// A table holds only what reading and writing need: every pointer in a table
// is a relocation that the loader makes in each run of every program that
// links it. What only a check or an editor wants (descriptions, bounds) is
// kept in tables of their own, keyed by the field's place in its table.
//
// Records are reached through type-erased pointers (void*) so that the generic
// code lives in compiled units; the accessors below are generated per member.
// Nested records and list entries are held by std::shared_ptr (null = absent).
// A text field is a std::string or, in records that come by the thousand
// (list entries), a Text (text.hpp), whose decoded bytes live in an arena
// owned with the entries' block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/platform/yaml/text.hpp"

namespace platform::yaml {

enum class FieldKind { kInt, kBool, kText, kRecord, kList };

// Whether the writer leaves a field out when it holds its empty value
// (0, false, "", an absent record, an empty or absent list).
inline constexpr bool kOmitEmpty = true;
inline constexpr bool kKeep = false;

// The declared default of a field; only the default filler reads it.
struct Default {
  enum class Kind { kNone, kInt, kBool, kText, kEmptyList };
  Kind kind = Kind::kNone;
  std::int64_t int_value = 0;
  bool bool_value = false;
  std::string_view text_value;
};
constexpr Default NoDefault() { return {}; }
constexpr Default DefaultInt(std::int64_t v) { return {Default::Kind::kInt, v, false, {}}; }
constexpr Default DefaultBool(bool v) { return {Default::Kind::kBool, 0, v, {}}; }
constexpr Default DefaultText(std::string_view v) { return {Default::Kind::kText, 0, false, v}; }
// A list whose default is "[]": present and without entries.
constexpr Default DefaultEmptyList() { return {Default::Kind::kEmptyList, 0, false, {}}; }

struct Schema;

// One field of a record. Exactly the accessors of its kind are set. Texts
// are views of static text (literals and the tables' own names), so a table
// costs no allocation per field.
struct Field {
  std::string_view key;
  FieldKind kind = FieldKind::kText;
  bool omit_empty = false;
  Default def;
  // Name of an int, bool or text field's type in decoding mismatches:
  // "int", "bool" or "string". Empty for records and lists, whose names come
  // from `schema` (TypeName), so that no table is built to make another.
  std::string_view type_name;
  // Schema of the nested record or of the list's entries.
  const Schema& (*schema)() = nullptr;

  std::int64_t* (*int_ref)(void* rec) = nullptr;
  bool* (*bool_ref)(void* rec) = nullptr;
  // kText: exactly one is set, by the member's type (std::string or Text).
  std::string* (*text_ref)(void* rec) = nullptr;
  Text* (*kept_text_ref)(void* rec) = nullptr;

  // kRecord: the nested record, or null when absent.
  void* (*record_get)(void* rec) = nullptr;
  // kRecord: replaces the reference by a fresh record with empty fields and returns it.
  void* (*record_make)(void* rec) = nullptr;
  // kRecord: makes the reference absent.
  void (*record_clear)(void* rec) = nullptr;

  // kList: whether the list is present (a list that cannot be absent always is).
  bool (*list_present)(void* rec) = nullptr;
  std::size_t (*list_size)(void* rec) = nullptr;
  // kList: entry i, or null for an entry that refers to no record.
  void* (*list_at)(void* rec, std::size_t i) = nullptr;
  // kList: makes the list absent (empty where it cannot be absent).
  void (*list_clear)(void* rec) = nullptr;
  // kList: makes the list present and empty, with room for `reserve` entries.
  void (*list_reset)(void* rec, std::size_t reserve) = nullptr;
  // kList: room for `n` fresh empty entries in one allocation (so that
  // entries cost no allocation and reference count each), or null for
  // n == 0. The first block of a list (`first` null) holds the arena that
  // the Text fields of all the list's entries keep decoded bytes in; a later
  // one holds `first`, so the arena lasts as long as any entry.
  std::shared_ptr<void> (*list_block)(std::size_t n, const std::shared_ptr<void>& first) = nullptr;
  // kList: the arena held by `first`, a list's first block (from list_block).
  TextArena* (*block_texts)(void* first) = nullptr;
  // kList: appends entry `i` of `block` (from list_block, each entry taken
  // once; a fresh entry of its own when `block` is null) and returns it, or,
  // with `absent` set, appends an entry that refers to no record and returns
  // null. Entries share their block's lifetime: it is freed with the last
  // reference to any of them.
  void* (*list_append)(void* rec, bool absent, const std::shared_ptr<void>& block, std::size_t i) = nullptr;
};

// The description of one record type: its name and its fields in order. The
// fields are a view of the record's own table, a `static constexpr` array, so
// every table is constant data of whatever length the record needs: nothing
// is built when it is first used and nothing runs for it at exit.
struct Schema {
  std::string_view type_name;
  std::span<const Field> fields;
};

// The text of text field `f` in the record at `rec`.
[[gnu::always_inline]] inline std::string_view TextValue(const Field& f, void* rec) {
  return f.text_ref ? std::string_view(*f.text_ref(rec)) : f.kept_text_ref(rec)->view();
}

// Sets text field `f` of the record at `rec` to `s`, a text of its own.
[[gnu::always_inline]] inline void SetTextValue(const Field& f, void* rec, std::string_view s) {
  if (f.text_ref)
    f.text_ref(rec)->assign(s);
  else
    *f.kept_text_ref(rec) = s;
}

[[gnu::always_inline]] inline void ClearTextValue(const Field& f, void* rec) {
  if (f.text_ref)
    f.text_ref(rec)->clear();
  else
    f.kept_text_ref(rec)->clear();
}

// True when the writer leaves field `f` out of the record at `rec`: it is
// marked kOmitEmpty and holds its empty value (0, false, "", an absent record,
// an empty or absent list).
inline bool IsOmitted(const Field& f, void* rec) {
  if (!f.omit_empty) return false;
  switch (f.kind) {
    case FieldKind::kInt:
      return *f.int_ref(rec) == 0;
    case FieldKind::kBool:
      return !*f.bool_ref(rec);
    case FieldKind::kText:
      return TextValue(f, rec).empty();
    case FieldKind::kRecord:
      return f.record_get(rec) == nullptr;
    case FieldKind::kList:
      return f.list_size(rec) == 0;
  }
  return false;
}

// The name of a field's type in decoding mismatches: "int", "bool",
// "string", the record's type name, or "[]*" and the entry's type name.
inline std::string TypeName(const Field& f) {
  if (f.kind == FieldKind::kRecord) return std::string(f.schema().type_name);
  if (f.kind == FieldKind::kList) return "[]*" + std::string(f.schema().type_name);
  return std::string(f.type_name);
}

namespace detail {
template <class T>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};
template <auto M>
using ClassOf = typename MemberOf<decltype(M)>::Class;
template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::Type;
template <auto M>
auto& Ref(void* rec) {
  return static_cast<ClassOf<M>*>(rec)->*M;
}

// Entries of a list, made in the arena of the list's first block together
// with their texts (so a short list costs the allocations of one block and
// one chunk). A later block holds the first, whose arena it uses; the
// entries are ended before the arena and the first block go.
template <class E>
struct EntryBlock {
  EntryBlock(std::size_t n, std::shared_ptr<void> first_block) : first(std::move(first_block)) {
    static_assert(alignof(E) <= alignof(std::max_align_t));
    TextArena& arena = first ? static_cast<EntryBlock*>(first.get())->texts : texts;
    entries = static_cast<E*>(arena.Allocate(n * sizeof(E), alignof(E)));
  }
  EntryBlock(const EntryBlock&) = delete;
  EntryBlock& operator=(const EntryBlock&) = delete;
  ~EntryBlock() { std::destroy_n(entries, made); }

  // Entry i, made fresh and empty the first time it is asked for; entries
  // are first asked for in order. Each is made as `E{}`, so that a record
  // that is an aggregate gets its members' initialisers (or their empty
  // values) and the block is never cleared as a whole.
  E* Entry(std::size_t i) noexcept {
    static_assert(std::is_nothrow_default_constructible_v<E>);
    if (i == made) {
      ::new (static_cast<void*>(entries + i)) E{};
      ++made;
    }
    return entries + i;
  }

  std::shared_ptr<void> first;  // null in the first block
  TextArena texts;              // used in the first block only
  E* entries = nullptr;
  std::size_t made = 0;  // entries made so far, the first ones
};

template <class T>
struct ListTraits;
// A list that cannot be absent.
template <class E>
struct ListTraits<std::vector<std::shared_ptr<E>>> {
  using Entry = E;
  static bool Present(const std::vector<std::shared_ptr<E>>&) { return true; }
  static std::vector<std::shared_ptr<E>>& Items(std::vector<std::shared_ptr<E>>& l) { return l; }
  static void Clear(std::vector<std::shared_ptr<E>>& l) { l.clear(); }
};
// A list that may be absent (std::nullopt).
template <class E>
struct ListTraits<std::optional<std::vector<std::shared_ptr<E>>>> {
  using Entry = E;
  static bool Present(const std::optional<std::vector<std::shared_ptr<E>>>& l) {
    return l.has_value();
  }
  static std::vector<std::shared_ptr<E>>& Items(std::optional<std::vector<std::shared_ptr<E>>>& l) {
    if (!l) l.emplace();
    return *l;
  }
  static void Clear(std::optional<std::vector<std::shared_ptr<E>>>& l) { l.reset(); }
};
}  // namespace detail

template <auto M>
constexpr Field IntField(std::string_view key, bool omit_empty, Default def = NoDefault()) {
  static_assert(std::is_same_v<detail::TypeOf<M>, std::int64_t>);
  Field f{key, FieldKind::kInt, omit_empty, def, "int"};
  f.int_ref = [](void* rec) { return &detail::Ref<M>(rec); };
  return f;
}

template <auto M>
constexpr Field BoolField(std::string_view key, bool omit_empty, Default def = NoDefault()) {
  static_assert(std::is_same_v<detail::TypeOf<M>, bool>);
  Field f{key, FieldKind::kBool, omit_empty, def, "bool"};
  f.bool_ref = [](void* rec) { return &detail::Ref<M>(rec); };
  return f;
}

template <auto M>
constexpr Field TextField(std::string_view key, bool omit_empty, Default def = NoDefault()) {
  using T = detail::TypeOf<M>;
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, Text>);
  Field f{key, FieldKind::kText, omit_empty, def, "string"};
  if constexpr (std::is_same_v<T, Text>)
    f.kept_text_ref = [](void* rec) { return &detail::Ref<M>(rec); };
  else
    f.text_ref = [](void* rec) { return &detail::Ref<M>(rec); };
  return f;
}

// A nested record held by std::shared_ptr<R>; R provides `static const Schema& YamlSchema()`.
template <auto M>
constexpr Field RecordField(std::string_view key, bool omit_empty) {
  using R = typename detail::TypeOf<M>::element_type;
  Field f{key, FieldKind::kRecord, omit_empty, NoDefault(), {}};
  f.schema = &R::YamlSchema;
  f.record_get = [](void* rec) -> void* { return detail::Ref<M>(rec).get(); };
  f.record_make = [](void* rec) -> void* {
    auto& ref = detail::Ref<M>(rec);
    ref = std::make_shared<R>();
    return ref.get();
  };
  f.record_clear = [](void* rec) { detail::Ref<M>(rec).reset(); };
  return f;
}

// A list of records: std::vector<std::shared_ptr<E>>, or std::optional of it when
// the list may be absent. E provides `static const Schema& YamlSchema()`.
template <auto M>
constexpr Field ListField(std::string_view key, bool omit_empty, Default def = NoDefault()) {
  using L = detail::ListTraits<detail::TypeOf<M>>;
  using E = typename L::Entry;
  Field f{key, FieldKind::kList, omit_empty, def, {}};
  f.schema = &E::YamlSchema;
  f.list_present = [](void* rec) { return L::Present(detail::Ref<M>(rec)); };
  f.list_size = [](void* rec) -> std::size_t {
    auto& l = detail::Ref<M>(rec);
    return L::Present(l) ? L::Items(l).size() : 0;
  };
  f.list_at = [](void* rec, std::size_t i) -> void* { return L::Items(detail::Ref<M>(rec))[i].get(); };
  f.list_clear = [](void* rec) { L::Clear(detail::Ref<M>(rec)); };
  f.list_reset = [](void* rec, std::size_t reserve) {
    auto& items = L::Items(detail::Ref<M>(rec));
    items.clear();
    items.reserve(reserve);
  };
  f.list_block = [](std::size_t n, const std::shared_ptr<void>& first) -> std::shared_ptr<void> {
    if (n == 0) return nullptr;
    return std::make_shared<detail::EntryBlock<E>>(n, first);
  };
  f.block_texts = [](void* first) { return &static_cast<detail::EntryBlock<E>*>(first)->texts; };
  f.list_append = [](void* rec, bool absent, const std::shared_ptr<void>& block, std::size_t i) -> void* {
    auto& items = L::Items(detail::Ref<M>(rec));
    if (absent) {
      items.push_back(nullptr);
      return nullptr;
    }
    if (!block) {
      items.push_back(std::make_shared<E>());
      return items.back().get();
    }
    items.push_back(std::shared_ptr<E>(block, static_cast<detail::EntryBlock<E>*>(block.get())->Entry(i)));
    return items.back().get();
  };
  return f;
}

}  // namespace platform::yaml
