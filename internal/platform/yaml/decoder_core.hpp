// The decoder itself, for decoder.cpp and decode_report.cpp: a template over
// whether it also fills a report, each form instantiated in a unit of its
// own, so that the reporting one neither costs nor shapes the start-up's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/alias_budget.hpp"
#include "internal/platform/yaml/decode_report.hpp"
#include "internal/platform/yaml/document.hpp"
#include "internal/platform/yaml/encoding.hpp"
#include "internal/platform/yaml/read_result.hpp"
#include "internal/platform/yaml/resolve.hpp"
#include "internal/platform/yaml/scalar_kind.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace platform::yaml::detail {


// List entries made together: a block stays below the C allocator's
// threshold for a mapping of its own, so it reuses freed memory.
inline constexpr std::size_t kEntriesPerBlock = 256;
inline constexpr char kExcessiveAliasing[] = "yaml: document contains excessive aliasing";
inline constexpr char kWantMap[] = "yaml: map merge requires map or sequence of maps as the value";

// The keys met in one mapping, for a report's duplicates. The keys of the
// record's own fields are told apart by the field's number (most mappings
// give only those), any other by its text: a few looked up in a row, more
// in a table. Names are kept as views of the text, which outlives the
// decoding, or copied where they are not. Where a key was met is kept as a
// mark, turned into a position only for a duplicate.
class KeysSeen {
 public:
  void Clear() {
    fields_ = 0;
    if (!few_.empty()) few_.clear();
    if (!many_.empty()) many_.clear();
    if (!copies_.empty()) copies_.clear();
  }
  // Records the key of field number `field` of the record, whose text is
  // `name` (the table's own), at `at`; true when it was met before, with
  // `earlier` set to where it was met last.
  bool AgainField(std::size_t field, std::string_view name, PlaceMark at, PlaceMark& earlier) {
    if (field >= kFieldBits) return Again(name, at, earlier, true);
    const std::uint64_t bit = std::uint64_t(1) << field;
    if ((fields_ & bit) != 0) {
      earlier = std::exchange(marks_[field], at);
      return true;
    }
    fields_ |= bit;
    marks_[field] = at;
    return false;
  }
  // The same for a key that names no field by its number: `lasting`,
  // `name` stays valid while the mapping is decoded (a view of the text),
  // else it is copied.
  bool Again(std::string_view name, PlaceMark at, PlaceMark& earlier, bool lasting) {
    if (!lasting) name = copies_.emplace_back(name);
    if (many_.empty()) {
      for (auto& [seen, where] : few_) {
        if (seen == name) {
          earlier = std::exchange(where, at);
          return true;
        }
      }
      if (few_.size() < kFew) {
        few_.emplace_back(name, at);
        return false;
      }
      for (auto& [seen, where] : few_) many_.emplace(seen, where);
      few_.clear();
    }
    auto [it, added] = many_.try_emplace(name, at);
    if (added) return false;
    earlier = std::exchange(it->second, at);
    return true;
  }

 private:
  static constexpr std::size_t kFew = 16;
  static constexpr std::size_t kFieldBits = 64;
  std::uint64_t fields_ = 0;       // the fields whose keys were met, by number
  std::array<PlaceMark, kFieldBits> marks_{};  // where each was met last
  std::vector<std::pair<std::string_view, PlaceMark>> few_;
  std::unordered_map<std::string_view, PlaceMark> many_;
  std::deque<std::string> copies_;  // the names that are not views of the text
};

// Nothing, where a reporting decoder keeps something.
struct Nothing {};

// Whether the n bytes at a and b, kWidth <= n <= 2 * kWidth, are the same:
// compared as their first and last kWidth bytes (which may overlap).
template <std::size_t kWidth>
bool SameEnds(const char* a, const char* b, std::size_t n) {
  return std::memcmp(a, b, kWidth) == 0 && std::memcmp(a + n - kWidth, b + n - kWidth, kWidth) == 0;
}

// Whether a field's key and a key's text are the same bytes: a key is short,
// so they are compared in a few loads without a call.
inline bool SameKey(std::string_view key, std::string_view name) {
  const std::size_t n = name.size();
  if (key.size() != n) return false;
  const char* a = key.data();
  const char* b = name.data();
  if (n >= 8 && n <= 16) return SameEnds<8>(a, b, n);
  if (n >= 4 && n < 8) return SameEnds<4>(a, b, n);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

// Decodes a document over a record; kReporting: also fills a report, which
// the start-up's decoder has no trace of.
template <bool kReporting>
class Decoder {
 public:
  explicit Decoder(const Document& doc) : doc_(doc), budget_(doc), kinds_(doc) {}
  // Decodes `doc` and frees its nodes behind the decoding as it goes, where
  // nothing can refer back to them (no anchors); `doc` is spent afterwards.
  explicit Decoder(Document& doc) : Decoder(static_cast<const Document&>(doc)) {
    if (!doc.has_anchors()) spend_ = &doc;
  }
  // Lets the Text fields of list entries view the bytes of `source`, the
  // text the document was read from, rather than copy them: the entries'
  // arena then holds it (TextArena::KeepIn).
  void ViewInto(SharedText source) { source_ = std::move(source); }
  // Fills `report` while decoding (findings, places). `lines_from_offsets`:
  // a node's line is the line index's line of its begin (DecodeReport::StartPlaces).
  void ReportTo(DecodeReport* report, bool lines_from_offsets) {
    static_assert(kReporting);
    report_ = report;
    // Each key and list entry is at least one node: a place each at most,
    // unless aliases repeat them.
    report_->StartPlaces(doc_.lines(), lines_from_offsets, doc_.size());
    mark_lines_ = report_->keeps_lines();
  }

  [[gnu::always_inline]] Error Run(const Schema& schema, void* rec) {
    if (doc_.empty()) return {};
    if (!budget_.ExpansionFits()) {
      Fatal(kExcessiveAliasing, kWholeText);
      return fatal_;
    }
    const Node& root = doc_.node(0);
    Scalar s;
    if (root.kind() == NodeKind::kMapping) {
      Record(0, schema, rec);
    } else if (root.kind() != NodeKind::kScalar) {
      Mismatch(0, schema.type_name);
    } else if (Take(0, s)) {
      if (s.kind == ScalarKind::kNull)
        Zero(schema, rec);
      else
        Mismatch(0, schema.type_name);
    }
    if (!fatal_.ok()) return fatal_;
    if (!errors_.empty()) return Error(std::move(errors_));
    return {};
  }

 private:
  static constexpr std::uint32_t kWholeText = ~std::uint32_t(0);

  // Stands for the node an alias refers to while it is alive; entering an
  // alias is a step, and entering one whose node is already being expanded
  // stops decoding.
  class AliasScope {
   public:
    AliasScope(Decoder& d, std::uint32_t i) : d_(d), node_(i) {
      if (d.doc_.node(i).kind() == NodeKind::kAlias) Enter(i);
    }
    ~AliasScope() {
      if (pushed_) d_.active_.pop_back();
    }
    AliasScope(const AliasScope&) = delete;
    AliasScope& operator=(const AliasScope&) = delete;
    bool ok() const { return !d_.stop_; }
    std::uint32_t node() const { return node_; }

   private:
    // Kept out of line: the common node is no alias, and this path builds texts.
    [[gnu::noinline]] void Enter(std::uint32_t i) {
      const Node& n = d_.doc_.node(i);
      node_ = n.alias_target();
      if (std::find(d_.active_.begin(), d_.active_.end(), node_) != d_.active_.end()) {
        d_.Fatal("yaml: anchor '" + std::string(d_.doc_.AliasName(i)) + "' value contains itself", i);
        return;
      }
      d_.active_.push_back(node_);
      pushed_ = true;
      d_.Step(i);
    }

    Decoder& d_;
    std::uint32_t node_;
    bool pushed_ = false;
  };

  // Where the value being decoded is (reporting only): its place, and the
  // list entry it is in while that entry has no place of its own.
  struct Where {
    std::uint32_t at = Place::kNone;
    std::uint32_t entry = Place::kNone;
  };

  // Keeps the key path as it was, for as long as it lives, while a part is
  // added to it (reporting only); `entry`: the part of a list entry.
  class PathPart {
   public:
    explicit PathPart(Decoder& d) : d_(d), was_(d.where_) {}
    PathPart(Decoder& d, std::uint32_t entry) : PathPart(d) { d_.where_.entry = entry; }
    ~PathPart() { d_.where_ = was_; }
    PathPart(const PathPart&) = delete;
    PathPart& operator=(const PathPart&) = delete;

   private:
    Decoder& d_;
    Where was_;
  };

  auto MakePart(std::uint32_t entry) {
    if constexpr (kReporting)
      return PathPart(*this, entry);
    else
      return Nothing{};
  }

  // Where node i begins ({0, 0} for the whole text).
  Position At(std::uint32_t i) const {
    if (i == kWholeText) return {};
    return {doc_.Line(i), doc_.Column(i)};
  }

  Finding& Report(FindingKind kind, std::uint32_t node) {
    Finding& f = report_->findings.emplace_back();
    f.kind = kind;
    f.at = At(node);
    f.path = PathText();
    return f;
  }

  // The key path of the value being decoded, formed for a finding.
  std::string PathText() const {
    std::string p = where_.at == Place::kNone ? std::string() : report_->Path(where_.at);
    if (where_.entry != Place::kNone) {
      p += '[';
      p += std::to_string(where_.entry);
      p += ']';
    }
    return p;
  }

  // The path of a key of the record being decoded.
  std::string KeyPath(std::string_view key) const {
    std::string p = PathText();
    if (!p.empty()) p += '.';
    p += key;
    return p;
  }

  // Where node i begins, as a place keeps it: its begin, and its line
  // where the report keeps lines.
  PlaceMark Mark(std::uint32_t i) const {
    return PlaceMark{mark_lines_ ? std::uint32_t(doc_.Line(i)) : 0, doc_.Begin(i)};
  }

  // The report's number of the key of field f, found once for each field
  // met (a record's keys come again and again).
  std::uint32_t NameOf(const Field& f) {
    KeyNumber& known = key_numbers_[(reinterpret_cast<std::uintptr_t>(&f) / sizeof(Field)) % kKeyNumbers];
    if (known.field != &f) known = KeyNumber{&f, report_->KeyName(f.key)};
    return known.number;
  }

  // Records where field f of the record being decoded was set (its key at
  // `key`, its value at node `value`), and makes it the place of what is
  // decoded next; a later setting replaces it.
  void Placed(const Field& f, PlaceMark key, std::uint32_t value) {
    where_.at = report_->SetKey(where_.at, NameOf(f), key, Mark(value));
  }
  // The same for the list entry being decoded, at its node.
  void PlacedEntry(std::uint32_t node) {
    where_.at = report_->SetEntry(where_.at, where_.entry, Mark(node));
    where_.entry = Place::kNone;
  }

  // The keys met in the mapping at the current depth, emptied: one set a
  // depth, kept from mapping to mapping so that its memory is used again.
  decltype(auto) Seen() {
    if constexpr (kReporting) {
      if (seen_.size() <= depth_) seen_.emplace_back();
      KeysSeen& seen = seen_[depth_];
      seen.Clear();
      return seen;
    } else {
      return Nothing{};
    }
  }

  void Fatal(std::string message, std::uint32_t node) {
    if (stop_) return;
    stop_ = true;
    if constexpr (kReporting) Report(FindingKind::kRefusal, node).message = message.substr(6);  // no "yaml: "
    fatal_ = Error(std::move(message));
  }

  // Counts work done under aliases at node i; false once the document is
  // judged to alias excessively, or decoding stopped otherwise.
  bool Step(std::uint32_t i) {
    if (active_.empty()) return !stop_;
    if (!budget_.Step()) Fatal(kExcessiveAliasing, i);
    return !stop_;
  }

  // Classifies scalar i into `s` for decoding, a !!binary text's bytes into
  // bytes_; a tag that its text does not fit stops decoding here. False once
  // decoding has stopped.
  bool Take(std::uint32_t i, Scalar& s) {
    kinds_.Classify(i, s);
    if (s.kind == ScalarKind::kBinary || s.kind == ScalarKind::kUnfit) TakeTagged(i, s);
    return !stop_;
  }
  // The rest of Take, for the few scalars whose tag asks more of them.
  [[gnu::noinline]] void TakeTagged(std::uint32_t i, const Scalar& s) {
    if (s.kind == ScalarKind::kBinary && !DecodeBase64(s.text, bytes_)) {
      Fatal("yaml: !!binary value contains invalid base64 data", i);
    } else if (s.kind == ScalarKind::kUnfit) {
      std::string message = "yaml: cannot decode !!";
      message += TagName(s.r.tag);
      message += " `";
      message += s.text;
      message += "` as a !!";
      message += TagKindName(s.tag);
      Fatal(std::move(message), i);
    }
  }

  // A tagged key is decoded like a value, whether or not a field has it; a
  // !!binary key's name is its bytes, valid until the next scalar is taken.
  // False when its tag stops decoding.
  bool TaggedKey(std::uint32_t key, std::string_view& name) {
    Scalar s;
    if (!Take(key, s)) return false;
    if (s.kind == ScalarKind::kBinary) name = bytes_;
    return true;
  }

  // "", "~" and "null" (and an explicit !!null) make a section, entry or
  // list absent; "Null" and "NULL" only empty a section or entry.
  static bool AbsentNull(const Scalar& s) {
    return s.kind == ScalarKind::kNull && (s.tagged || (s.text != "Null" && s.text != "NULL"));
  }
  static bool QuotedNullWord(const Scalar& s, const Document& doc, std::uint32_t i) {
    return !s.plain && doc.Tag(i).empty() && (s.text == "null" || s.text == "~");
  }

  void Mismatch(std::uint32_t i, std::string_view type) {
    std::string line = "cannot unmarshal ";
    line += kinds_.Shown(i);
    if (doc_.node(i).kind() == NodeKind::kScalar) {
      std::string_view v = doc_.Value(i);
      line += " `";
      if (v.size() > 10) {
        line += v.substr(0, 7);
        line += "...";
      } else {
        line += v;
      }
      line += '`';
    }
    line += " into ";
    line += type;
    errors_ += errors_.empty() ? "yaml: unmarshal errors:\n  " : "\n  ";
    errors_ += "line ";
    errors_ += std::to_string(doc_.Line(i));
    errors_ += ": ";
    errors_ += line;
    if constexpr (kReporting) Report(FindingKind::kMismatch, i).message = std::move(line);
  }

  static void Zero(const Schema& schema, void* rec) {
    for (const Field& f : schema.fields) {
      switch (f.kind) {
        case FieldKind::kInt: *f.int_ref(rec) = 0; break;
        case FieldKind::kBool: *f.bool_ref(rec) = false; break;
        case FieldKind::kText: ClearTextValue(f, rec); break;
        case FieldKind::kRecord: f.record_clear(rec); break;
        case FieldKind::kList: f.list_clear(rec); break;
      }
    }
  }

  // What a report notes of a key of the record being decoded that names
  // its field f: the key given again in this mapping.
  void NoteFieldKey(std::uint32_t key, PlaceMark at, const Field& f, const Schema& schema, KeysSeen& seen) {
    PlaceMark earlier;
    if (seen.AgainField(std::size_t(&f - schema.fields.data()), f.key, at, earlier)) [[unlikely]]
      Duplicate(key, f.key, earlier, schema);
  }
  // What a report notes of a key that matches no field: given again in
  // this mapping, and unknown. `lasting` as for KeysSeen::Again.
  [[gnu::noinline]] void NoteOtherKey(std::uint32_t key, std::string_view name, bool lasting, const Schema& schema,
                                      KeysSeen& seen) {
    PlaceMark earlier;
    // A key that is not a scalar is named by its tag, which a field's key
    // may be too.
    const Field* named = nullptr;
    for (std::size_t k = 0; !named && k < schema.fields.size(); ++k)
      if (schema.fields[k].key == name) named = &schema.fields[k];
    const bool again = named ? seen.AgainField(std::size_t(named - schema.fields.data()), named->key, Mark(key), earlier)
                             : seen.Again(name, Mark(key), earlier, lasting);
    if (again) Duplicate(key, name, earlier, schema);
    Finding& f = Report(FindingKind::kUnknownKey, key);
    f.path = KeyPath(name);
    f.key = std::string(name);
    f.record = &schema;
  }
  // Reports key `name` at node `key`, given before at `earlier` in this mapping.
  [[gnu::noinline]] void Duplicate(std::uint32_t key, std::string_view name, PlaceMark earlier, const Schema& schema) {
    Finding& f = Report(FindingKind::kDuplicateKey, key);
    f.path = KeyPath(name);
    f.key = std::string(name);
    f.earlier = report_->PositionOf(earlier);
    f.record = &schema;
  }

  // The field of `fields` whose key is `name`, or null. Keys mostly come in
  // the table's order, so field `expected` is tried first, and it is set to
  // the one after the field found (a table's keys are unique).
  static const Field* FieldOf(std::span<const Field> fields, std::string_view name, std::size_t& expected) {
    if (expected < fields.size() && SameKey(fields[expected].key, name)) return &fields[expected++];
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (SameKey(fields[k].key, name)) {
        expected = k + 1;
        return &fields[k];
      }
    }
    return nullptr;
  }

  // Applies mapping node m to a record.
  void Record(std::uint32_t m, const Schema& schema, void* rec) {
    if (depth_ >= kMaxDepth) {
      // Inline nesting cannot get this deep (the reader bounds it), so only
      // aliases expanding into one another can.
      Fatal(kExcessiveAliasing, m);
      return;
    }
    [[maybe_unused]] auto&& seen = Seen();
    ++depth_;
    std::size_t expected = 0;  // the field after the one matched last
    // The range keeps the count, not the node: a list inside may free the node.
    for (auto [key, value] : doc_.Pairs(m)) {
      if (stop_ || !Step(key)) break;
      const std::uint32_t written = key;
      const Node* kn = &doc_.node(key);
      if (kn->kind() == NodeKind::kAlias) {
        key = kn->alias_target();
        kn = &doc_.node(key);
      }
      // Keys that are not scalars match no field.
      if (kn->kind() != NodeKind::kScalar) {
        if constexpr (kReporting) NoteOtherKey(written, kinds_.Shown(key), false, schema, seen);
        continue;
      }
      // The key's node is read once: its text is both the merge key's test
      // and the name of the field.
      std::string_view name = doc_.Value(key);
      if (kn->is(Node::kTagged)) {
        if (kinds_.TagOf(key) == TagKind::kMerge) {
          Merge(value, schema, rec);
          continue;
        }
        if (!TaggedKey(key, name)) break;
      } else if (kn->is(Node::kPlain) && name == "<<") {
        Merge(value, schema, rec);
        continue;
      }
      // `name` is not looked at once its value is taken.
      const Field* field = FieldOf(schema.fields, name, expected);
      if constexpr (!kReporting) {
        if (field) Value(*field, value, rec);
      } else {
        // A tagged key's name may be the bytes of a !!binary key, which the
        // next scalar taken replaces.
        if (!field) {
          NoteOtherKey(written, name, !kn->is(Node::kTagged), schema, seen);
          continue;
        }
        const PlaceMark at = Mark(written);
        NoteFieldKey(written, at, *field, schema, seen);
        PathPart part(*this);
        Placed(*field, at, value);
        Value(*field, value, rec);
      }
    }
    --depth_;
  }

  void Merge(std::uint32_t vi, const Schema& schema, void* rec) {
    AliasScope v(*this, vi);
    if (!v.ok()) return;
    const Node& n = doc_.node(v.node());
    if (n.kind() == NodeKind::kMapping) {
      Record(v.node(), schema, rec);
      return;
    }
    if (n.kind() != NodeKind::kSequence) {
      Fatal(kWantMap, v.node());
      return;
    }
    // Earlier mappings take precedence, so they are applied last: going
    // back, no node may be freed until the last is applied.
    ++holds_;
    ApplyMerged(v.node(), schema, rec);
    --holds_;
  }

  void ApplyMerged(std::uint32_t seq, const Schema& schema, void* rec) {
    const Document::ChildRange children = doc_.Children(seq);
    std::vector<std::uint32_t> items;
    items.reserve(children.size());
    for (std::uint32_t c : children) items.push_back(c);
    for (auto it = items.rbegin(); it != items.rend() && !stop_; ++it) {
      if (!Step(*it)) return;
      AliasScope item(*this, *it);
      if (!item.ok()) return;
      if (doc_.node(item.node()).kind() != NodeKind::kMapping) {
        Fatal(kWantMap, item.node());
        return;
      }
      Record(item.node(), schema, rec);
    }
  }

  // Applies value node v to field f. Most values are no alias, so only an
  // alias pays for a scope; the node it stands for is never one itself.
  void Value(const Field& f, std::uint32_t v, void* rec) {
    // A copy: the node is looked at several times, and a nested record or
    // list may free it.
    const Node n = doc_.node(v);
    if (n.kind() == NodeKind::kAlias) return AliasedValue(f, v, rec);
    if (f.kind == FieldKind::kRecord) return RecordValue(f, v, rec);
    if (f.kind == FieldKind::kList) return ListValue(f, v, rec);
    if (n.kind() != NodeKind::kScalar) return Mismatch(v, f.type_name);
    if (f.kind == FieldKind::kText && !n.is(Node::kTagged)) {
      // Without a tag, a text field takes every scalar as its text, except
      // a plain one that resolves to null (a null word is at most four
      // bytes long); nothing else is resolved for it.
      std::string_view text = doc_.TextOf(n);
      if (n.is(Node::kPlain) && text.size() <= 4 && PlainIsNull(text))
        ClearTextValue(f, rec);
      else
        Assign(f, rec, text);
      return;
    }
    if (f.kind == FieldKind::kBool && n.is(Node::kPlain) && !n.is(Node::kTagged)) {
      // The writer's own words resolve as they read, without the
      // resolution of every other form.
      const std::string_view text = doc_.TextOf(n);
      if (text == "true" || text == "false") {
        *f.bool_ref(rec) = text.size() == 4;
        return;
      }
    }
    Scalar s;
    if (!Take(v, s)) return;
    switch (f.kind) {
      case FieldKind::kInt:
        if (s.kind == ScalarKind::kNull) {
          *f.int_ref(rec) = 0;
        } else if (((s.kind == ScalarKind::kInt && !s.r.sexagesimal) || s.kind == ScalarKind::kFloat) &&
                   s.r.int_valid) {
          *f.int_ref(rec) = s.r.int_value;
        } else {
          Mismatch(v, f.type_name);
        }
        break;
      case FieldKind::kBool:
        if (s.kind == ScalarKind::kNull) {
          *f.bool_ref(rec) = false;
        } else if (s.kind == ScalarKind::kBool) {
          *f.bool_ref(rec) = s.r.bool_value;
        } else {
          Mismatch(v, f.type_name);
        }
        break;
      case FieldKind::kText:
        if (s.kind == ScalarKind::kNull) {
          ClearTextValue(f, rec);
        } else if (s.kind == ScalarKind::kBinary) {
          Assign(f, rec, bytes_);
        } else {
          Assign(f, rec, s.text);
        }
        break;
      default: break;
    }
  }

  // Sets text field f: a std::string as ever, a Text kept in the arena of
  // the entries' block being decoded into, where there is one.
  void Assign(const Field& f, void* rec, std::string_view text) {
    if (f.text_ref)
      f.text_ref(rec)->assign(text);
    else
      AssignKept(f, rec, text);
  }
  [[gnu::noinline]] void AssignKept(const Field& f, void* rec, std::string_view text) {
    if (texts_)
      f.kept_text_ref(rec)->KeepIn(*texts_, text);
    else
      *f.kept_text_ref(rec) = text;
  }

  [[gnu::noinline]] void AliasedValue(const Field& f, std::uint32_t vi, void* rec) {
    AliasScope scope(*this, vi);
    if (scope.ok()) Value(f, scope.node(), rec);
  }

  [[gnu::always_inline]] void RecordValue(const Field& f, std::uint32_t v, void* rec) {
    const NodeKind kind = doc_.node(v).kind();
    if (kind == NodeKind::kMapping) {
      void* sub = f.record_get(rec);
      // A nested record is an allocation of its own, which may outlive the
      // block whose arena the record being decoded keeps its texts in.
      TextArena* const texts = std::exchange(texts_, nullptr);
      Record(v, f.schema(), sub ? sub : f.record_make(rec));
      texts_ = texts;
      return;
    }
    if (kind != NodeKind::kScalar) return Mismatch(v, TypeName(f));
    Scalar s;
    if (!Take(v, s)) return;
    if (AbsentNull(s)) {
      f.record_clear(rec);
    } else if (s.kind == ScalarKind::kNull) {
      void* sub = f.record_get(rec);
      Zero(f.schema(), sub ? sub : f.record_make(rec));
    } else if (QuotedNullWord(s, doc_, v)) {
      Mismatch(v, "*" + TypeName(f));
    } else {
      Mismatch(v, TypeName(f));
    }
  }

  // The entries of one list that refer to a record, made in blocks in the
  // order they are appended, so that a list whose decoding stops can be
  // laid out again from them.
  class Entries {
   public:
    // `source`: the text the entries' arena holds, so that their Text
    // fields may view it (null: none).
    Entries(const Field& f, void* rec, std::size_t records, const SharedText& source)
        : f_(f), rec_(rec), left_(records), source_(source) {}

    // The arena of the entries' blocks: the Text fields of an entry Append
    // returned keep their decoded bytes here (null before the first block).
    [[nodiscard]] TextArena* texts() const { return texts_; }

    // Entries appended so far, absent ones included.
    [[nodiscard]] std::size_t size() const { return size_; }
    void* Append() {
      if (used_ == block_size_) {
        // More records than counted cannot come, but would get blocks too.
        if (block_) earlier_.emplace_back(std::move(block_), block_size_);
        block_size_ = std::max<std::size_t>(1, std::min(left_, kEntriesPerBlock));
        left_ -= std::min(left_, block_size_);
        block_ = f_.list_block(block_size_, first_);
        if (!first_) {
          first_ = block_;
          texts_ = f_.block_texts(first_.get());
          if (source_) texts_->Hold(source_);
        }
        used_ = 0;
      }
      ++size_;
      return f_.list_append(rec_, false, block_, used_++);
    }
    void AppendAbsent() {
      ++size_;
      f_.list_append(rec_, true, nullptr, 0);
    }

    // Leaves the list as a reader that sizes it first leaves it when
    // decoding stops at one of its entries: `count` entries, the first
    // `kept` as decoded, the others absent.
    [[gnu::cold]] [[gnu::noinline]] void Stopped(std::size_t kept, std::size_t count) {
      std::vector<bool> absent(kept);
      for (std::size_t j = 0; j < kept; ++j) absent[j] = f_.list_at(rec_, j) == nullptr;
      if (block_) earlier_.emplace_back(std::move(block_), block_size_);
      f_.list_reset(rec_, count);
      std::size_t block = 0, slot = 0;
      for (std::size_t j = 0; j < kept; ++j) {
        if (absent[j]) {
          f_.list_append(rec_, true, nullptr, 0);
          continue;
        }
        if (slot == earlier_[block].second) {
          ++block;
          slot = 0;
        }
        f_.list_append(rec_, false, earlier_[block].first, slot++);
      }
      for (std::size_t j = kept; j < count; ++j) f_.list_append(rec_, true, nullptr, 0);
    }

   private:
    const Field& f_;
    void* rec_;
    std::size_t left_;  // records counted that have no slot yet
    std::size_t size_ = 0;
    std::shared_ptr<void> block_;  // the block being filled
    std::size_t block_size_ = 0;
    std::size_t used_ = 0;
    std::vector<std::pair<std::shared_ptr<void>, std::size_t>> earlier_;  // filled blocks and their sizes
    std::shared_ptr<void> first_;  // the list's first block, which holds the arena
    TextArena* texts_ = nullptr;    // the arena held by first_
    const SharedText& source_;
  };

  // True when list item i becomes an entry that refers to a record: a
  // mapping, or the plain "Null" or "NULL", itself or through an alias.
  bool MakesRecord(std::uint32_t i) const {
    const Node* n = &doc_.node(i);
    if (n->kind() == NodeKind::kAlias) {
      i = n->alias_target();
      n = &doc_.node(i);
    }
    if (n->kind() == NodeKind::kMapping) return true;
    if (n->kind() != NodeKind::kScalar || !n->is(Node::kPlain) || n->is(Node::kTagged)) return false;
    std::string_view text = doc_.Value(i);
    return text == "Null" || text == "NULL";
  }

  [[gnu::always_inline]] void ListValue(const Field& f, std::uint32_t v, void* rec) {
    const Node& n = doc_.node(v);
    if (n.kind() == NodeKind::kScalar) {
      Scalar s;
      if (!Take(v, s)) return;
      if (s.kind == ScalarKind::kNull) {
        f.list_clear(rec);
        return;
      }
    }
    if (n.kind() != NodeKind::kSequence) return Mismatch(v, TypeName(f));
    // From here on `n` may be freed; the range finds the next item before
    // an item is decoded, as decoding it may free the item's own node.
    const Document::ChildRange items = doc_.Children(v);
    const std::uint32_t count = items.size();
    f.list_reset(rec, count);
    if constexpr (kReporting) report_->ReserveEntries(count);
    // The entries come in blocks, so that no slot goes unused but where
    // decoding stops early. A block is small enough to take the memory of
    // the nodes freed before it.
    std::size_t records = 0;
    for (std::uint32_t c : items) records += MakesRecord(c);
    Entries entries(f, rec, records, source_);
    const Schema& entry = f.schema();
    std::size_t appended = 0;  // entries in the list before the current item
    std::uint32_t k = 0;
    for (std::uint32_t c : items) {
      if (stop_) break;
      // Nothing before an item is read again once it is reached, unless a
      // merge is being applied, which goes back.
      if (spend_ && holds_ == 0) spend_->ReleaseBefore(c);
      appended = entries.size();
      if (!Step(c)) break;
      [[maybe_unused]] std::conditional_t<kReporting, PathPart, Nothing> part = MakePart(k++);
      AliasScope item(*this, c);
      if (!item.ok()) break;
      std::uint32_t i = item.node();
      const NodeKind kind = doc_.node(i).kind();
      if (kind == NodeKind::kMapping) {
        if constexpr (kReporting) PlacedEntry(c);
        void* const rec_i = entries.Append();
        TextArena* const texts = std::exchange(texts_, entries.texts());
        Record(i, entry, rec_i);
        texts_ = texts;
        continue;
      }
      if (kind != NodeKind::kScalar) {
        Mismatch(i, entry.type_name);
        continue;
      }
      Scalar s;
      if (!Take(i, s)) break;
      if (AbsentNull(s)) {
        if constexpr (kReporting) PlacedEntry(c);
        entries.AppendAbsent();
      } else if (s.kind == ScalarKind::kNull) {
        if constexpr (kReporting) PlacedEntry(c);
        entries.Append();
      } else if (QuotedNullWord(s, doc_, i)) {
        Mismatch(i, "*" + std::string(entry.type_name));
      } else {
        Mismatch(i, entry.type_name);
      }
    }
    if (stop_) entries.Stopped(appended, count);
  }

  const Document& doc_;
  Document* spend_ = nullptr;  // set: free nodes the decoding has passed
  std::uint32_t holds_ = 0;    // merges being applied, which go back
  AliasBudget budget_;
  ScalarKinds kinds_;
  std::vector<std::uint32_t> active_;  // nodes being expanded through aliases
  std::uint32_t depth_ = 0;
  bool stop_ = false;
  Error fatal_;
  std::string errors_;
  std::string bytes_;  // the last !!binary scalar taken, decoded
  // The arena of the block holding the record being decoded, or null when
  // that record is not a list entry made in a block.
  TextArena* texts_ = nullptr;
  // The text the document was read from, when its bytes may be viewed.
  SharedText source_;
  // Reporting, when asked: the report, where the value being decoded is,
  // and the keys met at each depth.
  [[no_unique_address]] std::conditional_t<kReporting, DecodeReport*, Nothing> report_{};
  [[no_unique_address]] std::conditional_t<kReporting, Where, Nothing> where_{};
  [[no_unique_address]] std::conditional_t<kReporting, std::deque<KeysSeen>, Nothing> seen_;
  // Reporting: whether marks carry lines (DecodeReport::keeps_lines), and
  // the report's numbers of the keys of the fields met, by where the field is.
  struct KeyNumber {
    const Field* field = nullptr;
    std::uint32_t number = 0;
  };
  static constexpr std::size_t kKeyNumbers = 64;
  [[no_unique_address]] std::conditional_t<kReporting, bool, Nothing> mark_lines_{};
  [[no_unique_address]] std::conditional_t<kReporting, std::array<KeyNumber, kKeyNumbers>, Nothing> key_numbers_{};
};

}  // namespace platform::yaml::detail
