#include "internal/platform/yaml/decoder.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "internal/platform/yaml/encoding.hpp"
#include "internal/platform/yaml/resolve.hpp"

namespace platform::yaml {
namespace {

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";
// List entries made together: a block stays below the C allocator's
// threshold for a mapping of its own, so it reuses freed memory.
constexpr std::size_t kEntriesPerBlock = 256;

// What a scalar stands for once its tag (explicit or resolved) is known.
// kUnfit: an explicit core tag that the text does not fit, which stops
// decoding where it is met.
enum class Kind { kNull, kBool, kInt, kFloat, kTimestamp, kMerge, kStr, kBinary, kOther, kUnfit };

struct Scalar {
  Kind kind = Kind::kStr;
  Resolved r;
  std::string_view text;
  std::string_view core_tag;  // kUnfit: the tag's short name ("int")
  bool tagged = false;
  bool plain = false;
};

Kind FromTag(Tag t) {
  switch (t) {
    case Tag::kNull: return Kind::kNull;
    case Tag::kBool: return Kind::kBool;
    case Tag::kInt: return Kind::kInt;
    case Tag::kFloat: return Kind::kFloat;
    case Tag::kTimestamp: return Kind::kTimestamp;
    case Tag::kMerge: return Kind::kMerge;
    case Tag::kStr: break;
  }
  return Kind::kStr;
}

// The number of nodes that expanding every alias of `doc` would add to it,
// saturating at UINT64_MAX. Counts the whole document, also what no field
// will ever read, so that an alias bomb is refused before anything is applied.
// An alias to a node that is still open (inside its own anchor) counts one:
// decoding reports that case by itself.
std::uint64_t AliasExpansion(const Document& doc) {
  if (!doc.has_anchors()) return 0;
  std::vector<std::uint32_t> targets;
  for (std::uint32_t i = 0; i < doc.size(); ++i)
    if (doc.node(i).kind() == NodeKind::kAlias) targets.push_back(doc.node(i).alias_target());
  if (targets.empty()) return 0;
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  // Expanded size of each alias target, 0 while it is not complete.
  std::vector<std::uint64_t> expanded(targets.size(), 0);
  auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
  auto finish = [&](std::uint32_t node, std::uint64_t size) {
    auto it = std::lower_bound(targets.begin(), targets.end(), node);
    if (it != targets.end() && *it == node) expanded[std::size_t(it - targets.begin())] = size;
  };
  struct Open {
    std::uint32_t node, end;
    std::uint64_t size;
  };
  std::vector<Open> open;
  std::uint64_t total = 0;
  auto close_until = [&](std::uint32_t i) {
    while (!open.empty() && i >= open.back().end) {
      Open done = open.back();
      open.pop_back();
      finish(done.node, done.size);
      if (open.empty()) total = add(total, done.size);
      else open.back().size = add(open.back().size, done.size);
    }
  };
  for (std::uint32_t i = 0; i < doc.size(); ++i) {
    close_until(i);
    const Node& n = doc.node(i);
    std::uint64_t size = 1;
    if (n.kind() == NodeKind::kSequence || n.kind() == NodeKind::kMapping) {
      open.push_back({i, n.end(), 1});
      continue;
    }
    if (n.kind() == NodeKind::kAlias) {
      auto it = std::lower_bound(targets.begin(), targets.end(), n.alias_target());
      std::uint64_t target = expanded[std::size_t(it - targets.begin())];
      if (target != 0) size = target;
    } else {
      finish(i, 1);
    }
    if (open.empty()) total = add(total, size);
    else open.back().size = add(open.back().size, size);
  }
  close_until(doc.size());
  return total > doc.size() ? total - doc.size() : 0;
}

class Decoder {
 public:
  explicit Decoder(const Document& doc)
      : doc_(doc), limit_(std::max(kAliasStepFloor, kAliasStepsPerNode * doc.size())) {}
  // Decodes `doc` and frees its nodes behind the decoding as it goes, where
  // nothing can refer back to them (no anchors); `doc` is spent afterwards.
  explicit Decoder(Document& doc) : Decoder(static_cast<const Document&>(doc)) {
    if (!doc.has_anchors()) spend_ = &doc;
  }

  Error Run(const Schema& schema, void* rec) {
    if (doc_.empty()) return {};
    if (AliasExpansion(doc_) > limit_) return Error("yaml: document contains excessive aliasing");
    const Node& root = doc_.node(0);
    Scalar s;
    if (root.kind() == NodeKind::kMapping) {
      Record(0, schema, rec);
    } else if (root.kind() != NodeKind::kScalar) {
      Mismatch(0, schema.type_name);
    } else if (Take(0, s)) {
      if (s.kind == Kind::kNull)
        Zero(schema, rec);
      else
        Mismatch(0, schema.type_name);
    }
    if (!fatal_.ok()) return fatal_;
    if (!errors_.empty()) return Error(std::move(errors_));
    return {};
  }

 private:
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
        d_.Fatal("yaml: anchor '" + std::string(d_.doc_.AliasName(i)) + "' value contains itself");
        return;
      }
      d_.active_.push_back(node_);
      pushed_ = true;
      d_.Step();
    }

    Decoder& d_;
    std::uint32_t node_;
    bool pushed_ = false;
  };

  void Fatal(std::string message) {
    if (stop_) return;
    stop_ = true;
    fatal_ = Error(std::move(message));
  }

  // Counts work done under aliases; false once the document is judged to
  // alias excessively.
  bool Step() {
    if (active_.empty()) return !stop_;
    if (++alias_steps_ > limit_) Fatal("yaml: document contains excessive aliasing");
    return !stop_;
  }

  // Fills the fresh `s` with what scalar i stands for.
  void Classify(std::uint32_t i, Scalar& s) const {
    s.text = doc_.Value(i);
    std::string_view tag = doc_.Tag(i);
    s.tagged = !tag.empty() && tag != "!";
    s.plain = doc_.node(i).is(Node::kPlain);
    if (!s.tagged) {
      if (s.plain && tag.empty()) {
        s.r = ResolvePlain(s.text);
        s.kind = FromTag(s.r.tag);
      }
      return;
    }
    if (tag.substr(0, kCoreTag.size()) != kCoreTag) {
      s.kind = Kind::kOther;
      return;
    }
    std::string_view name = tag.substr(kCoreTag.size());
    if (name == "str") return;
    if (name == "binary") {
      s.kind = Kind::kBinary;
      return;
    }
    if (name != "null" && name != "bool" && name != "int" && name != "float" && name != "timestamp") {
      s.kind = Kind::kOther;
      return;
    }
    // The other core scalar tags hold when the text, read as if plain,
    // resolves to that tag; a float also takes an integer, except one in base
    // 60, which has no value.
    s.r = ResolvePlain(s.text);
    std::string_view own = TagName(s.r.tag);
    if (own == name) {
      s.kind = FromTag(s.r.tag);
    } else if (name == "float" && s.r.tag == Tag::kInt && !s.r.sexagesimal) {
      s.kind = Kind::kFloat;
    } else {
      s.kind = Kind::kUnfit;
      s.core_tag = name;
    }
  }

  // Classifies scalar i into the fresh `s` for decoding, a !!binary text's
  // bytes into bytes_; a tag that its text does not fit stops decoding here.
  // False once decoding has stopped.
  bool Take(std::uint32_t i, Scalar& s) {
    Classify(i, s);
    if (s.kind == Kind::kBinary && !DecodeBase64(s.text, bytes_)) {
      Fatal("yaml: !!binary value contains invalid base64 data");
    } else if (s.kind == Kind::kUnfit) {
      std::string message = "yaml: cannot decode !!";
      message += TagName(s.r.tag);
      message += " `";
      message += s.text;
      message += "` as a !!";
      message += s.core_tag;
      Fatal(std::move(message));
    }
    return !stop_;
  }

  // A tagged key is decoded like a value, whether or not a field has it; a
  // !!binary key's name is its bytes, valid until the next scalar is taken.
  // False when its tag stops decoding.
  bool TaggedKey(std::uint32_t key, std::string_view& name) {
    Scalar s;
    if (!Take(key, s)) return false;
    if (s.kind == Kind::kBinary) name = bytes_;
    return true;
  }

  // "", "~" and "null" (and an explicit !!null) make a section, entry or
  // list absent; "Null" and "NULL" only empty a section or entry.
  static bool AbsentNull(const Scalar& s) {
    return s.kind == Kind::kNull && (s.tagged || (s.text != "Null" && s.text != "NULL"));
  }
  static bool QuotedNullWord(const Scalar& s, const Document& doc, std::uint32_t i) {
    return !s.plain && doc.Tag(i).empty() && (s.text == "null" || s.text == "~");
  }

  // An explicit tag shows as itself (the non-specific "!" included), a core
  // tag in its short "!!" form; an untagged node shows its resolved type.
  std::string ShownTag(std::uint32_t i) const {
    const Node& n = doc_.node(i);
    std::string_view tag = doc_.Tag(i);
    if (!tag.empty()) {
      if (tag.substr(0, kCoreTag.size()) == kCoreTag) return "!!" + std::string(tag.substr(kCoreTag.size()));
      return std::string(tag);
    }
    if (n.kind() == NodeKind::kSequence) return "!!seq";
    if (n.kind() == NodeKind::kMapping) return "!!map";
    if (!n.is(Node::kPlain)) return "!!str";
    return "!!" + std::string(TagName(ResolvePlain(doc_.Value(i)).tag));
  }

  void Mismatch(std::uint32_t i, std::string_view type) {
    errors_ += errors_.empty() ? "yaml: unmarshal errors:\n  " : "\n  ";
    errors_ += "line ";
    errors_ += std::to_string(doc_.Line(i));
    errors_ += ": cannot unmarshal ";
    errors_ += ShownTag(i);
    if (doc_.node(i).kind() == NodeKind::kScalar) {
      std::string_view v = doc_.Value(i);
      errors_ += " `";
      if (v.size() > 10) {
        errors_ += v.substr(0, 7);
        errors_ += "...";
      } else {
        errors_ += v;
      }
      errors_ += '`';
    }
    errors_ += " into ";
    errors_ += type;
  }

  static void Zero(const Schema& schema, void* rec) {
    for (const Field& f : schema.fields) {
      switch (f.kind) {
        case FieldKind::kInt: *f.int_ref(rec) = 0; break;
        case FieldKind::kBool: *f.bool_ref(rec) = false; break;
        case FieldKind::kText: f.text_ref(rec)->clear(); break;
        case FieldKind::kRecord: f.record_clear(rec); break;
        case FieldKind::kList: f.list_clear(rec); break;
      }
    }
  }

  bool IsMerge(std::uint32_t key) const {
    const Node& n = doc_.node(key);
    if (n.kind() != NodeKind::kScalar) return false;
    std::string_view tag = doc_.Tag(key);
    if (tag.empty()) return n.is(Node::kPlain) && doc_.Value(key) == "<<";
    return tag.substr(0, kCoreTag.size()) == kCoreTag && tag.substr(kCoreTag.size()) == "merge";
  }

  // Applies mapping node m to a record.
  void Record(std::uint32_t m, const Schema& schema, void* rec) {
    if (depth_ >= kMaxDepth) {
      // Inline nesting cannot get this deep (the reader bounds it), so only
      // aliases expanding into one another can.
      Fatal("yaml: document contains excessive aliasing");
      return;
    }
    ++depth_;
    // The count is kept, not the node: a list inside may free the node.
    const std::uint32_t children = doc_.node(m).children();
    std::uint32_t c = Document::FirstChild(m);
    for (std::uint32_t k = 0; k + 1 < children && !stop_; k += 2) {
      std::uint32_t key = c;
      std::uint32_t value = doc_.Next(key);
      c = doc_.Next(value);
      if (!Step()) break;
      const Node* kn = &doc_.node(key);
      if (kn->kind() == NodeKind::kAlias) {
        key = kn->alias_target();
        kn = &doc_.node(key);
      }
      // Keys that are not scalars match no field.
      if (kn->kind() != NodeKind::kScalar) continue;
      if (IsMerge(key)) {
        Merge(value, schema, rec);
        continue;
      }
      std::string_view name = doc_.Value(key);
      if (kn->is(Node::kTagged) && !TaggedKey(key, name)) break;
      // `name` is not looked at once its value is taken. Comparing the first
      // bytes before the rest keeps most fields that differ from a call.
      for (const Field& f : schema.fields) {
        if (f.key.size() == name.size() && (name.empty() || f.key[0] == name[0]) && f.key == name) {
          Value(f, value, rec);
          break;
        }
      }
    }
    --depth_;
  }

  void Merge(std::uint32_t vi, const Schema& schema, void* rec) {
    static constexpr char kWantMap[] = "yaml: map merge requires map or sequence of maps as the value";
    AliasScope v(*this, vi);
    if (!v.ok()) return;
    const Node& n = doc_.node(v.node());
    if (n.kind() == NodeKind::kMapping) {
      Record(v.node(), schema, rec);
      return;
    }
    if (n.kind() != NodeKind::kSequence) {
      Fatal(kWantMap);
      return;
    }
    // Earlier mappings take precedence, so they are applied last: going
    // back, no node may be freed until the last is applied.
    ++holds_;
    ApplyMerged(v.node(), n.children(), schema, rec);
    --holds_;
  }

  void ApplyMerged(std::uint32_t seq, std::uint32_t count, const Schema& schema, void* rec) {
    static constexpr char kWantMap[] = "yaml: map merge requires map or sequence of maps as the value";
    std::vector<std::uint32_t> items;
    items.reserve(count);
    for (std::uint32_t k = 0, c = Document::FirstChild(seq); k < count; ++k, c = doc_.Next(c))
      items.push_back(c);
    for (auto it = items.rbegin(); it != items.rend() && !stop_; ++it) {
      if (!Step()) return;
      AliasScope item(*this, *it);
      if (!item.ok()) return;
      if (doc_.node(item.node()).kind() != NodeKind::kMapping) {
        Fatal(kWantMap);
        return;
      }
      Record(item.node(), schema, rec);
    }
  }

  void Value(const Field& f, std::uint32_t vi, void* rec) {
    AliasScope scope(*this, vi);
    if (!scope.ok()) return;
    std::uint32_t v = scope.node();
    const NodeKind kind = doc_.node(v).kind();
    if (f.kind == FieldKind::kRecord) return RecordValue(f, v, rec);
    if (f.kind == FieldKind::kList) return ListValue(f, v, rec);
    if (kind != NodeKind::kScalar) return Mismatch(v, f.type_name);
    if (f.kind == FieldKind::kText && !doc_.node(v).is(Node::kTagged)) {
      // Without a tag, a text field takes every scalar as its text, except
      // a plain one that resolves to null; nothing else is resolved for it.
      std::string_view text = doc_.Value(v);
      if (doc_.node(v).is(Node::kPlain) && PlainIsNull(text))
        f.text_ref(rec)->clear();
      else
        f.text_ref(rec)->assign(text);
      return;
    }
    Scalar s;
    if (!Take(v, s)) return;
    switch (f.kind) {
      case FieldKind::kInt:
        if (s.kind == Kind::kNull) {
          *f.int_ref(rec) = 0;
        } else if (((s.kind == Kind::kInt && !s.r.sexagesimal) || s.kind == Kind::kFloat) && s.r.int_valid) {
          *f.int_ref(rec) = s.r.int_value;
        } else {
          Mismatch(v, f.type_name);
        }
        break;
      case FieldKind::kBool:
        if (s.kind == Kind::kNull) {
          *f.bool_ref(rec) = false;
        } else if (s.kind == Kind::kBool) {
          *f.bool_ref(rec) = s.r.bool_value;
        } else {
          Mismatch(v, f.type_name);
        }
        break;
      case FieldKind::kText:
        if (s.kind == Kind::kNull) {
          f.text_ref(rec)->clear();
        } else if (s.kind == Kind::kBinary) {
          f.text_ref(rec)->assign(bytes_);
        } else {
          f.text_ref(rec)->assign(s.text);
        }
        break;
      default: break;
    }
  }

  void RecordValue(const Field& f, std::uint32_t v, void* rec) {
    const NodeKind kind = doc_.node(v).kind();
    if (kind == NodeKind::kMapping) {
      void* sub = f.record_get(rec);
      Record(v, f.schema(), sub ? sub : f.record_make(rec));
      return;
    }
    if (kind != NodeKind::kScalar) return Mismatch(v, TypeName(f));
    Scalar s;
    if (!Take(v, s)) return;
    if (AbsentNull(s)) {
      f.record_clear(rec);
    } else if (s.kind == Kind::kNull) {
      void* sub = f.record_get(rec);
      Zero(f.schema(), sub ? sub : f.record_make(rec));
    } else if (QuotedNullWord(s, doc_, v)) {
      Mismatch(v, "*" + TypeName(f));
    } else {
      Mismatch(v, TypeName(f));
    }
  }

  void ListValue(const Field& f, std::uint32_t v, void* rec) {
    const Node& n = doc_.node(v);
    if (n.kind() == NodeKind::kScalar) {
      Scalar s;
      if (!Take(v, s)) return;
      if (s.kind == Kind::kNull) {
        f.list_clear(rec);
        return;
      }
    }
    if (n.kind() != NodeKind::kSequence) return Mismatch(v, TypeName(f));
    // From here on `n` may be freed; the next item is found before an item
    // is decoded, as decoding it may free the item's own node.
    const std::uint32_t count = n.children();
    f.list_reset(rec, count);
    // The entries that mappings written in the list give come in blocks, so
    // that no slot goes unused but where decoding stops early; entries that
    // come otherwise (through an alias, or from a null) get their own. A
    // block is small enough to take the memory of the nodes freed before it.
    std::size_t mappings = 0;
    for (std::uint32_t k = 0, c = Document::FirstChild(v); k < count; ++k, c = doc_.Next(c))
      mappings += doc_.node(c).kind() == NodeKind::kMapping;
    std::shared_ptr<void> block;
    const std::shared_ptr<void> none;
    std::size_t block_size = 0, used = 0;
    const Schema& entry = f.schema();
    for (std::uint32_t k = 0, c = Document::FirstChild(v), next = 0; k < count && !stop_; ++k, c = next) {
      next = doc_.Next(c);
      // Nothing before an item is read again once it is reached, unless a
      // merge is being applied, which goes back.
      if (spend_ && holds_ == 0) spend_->ReleaseBefore(c);
      if (!Step()) return;
      AliasScope item(*this, c);
      if (!item.ok()) return;
      std::uint32_t i = item.node();
      const NodeKind kind = doc_.node(i).kind();
      if (kind == NodeKind::kMapping) {
        if (used == block_size && mappings > 0) {
          block_size = std::min(mappings, kEntriesPerBlock);
          mappings -= block_size;
          block = f.list_block(block_size);
          used = 0;
        }
        const bool in_block = used < block_size;
        Record(i, entry, f.list_append(rec, false, in_block ? block : none, used));
        used += in_block;
        continue;
      }
      if (kind != NodeKind::kScalar) {
        Mismatch(i, entry.type_name);
        continue;
      }
      Scalar s;
      if (!Take(i, s)) return;
      if (AbsentNull(s)) {
        f.list_append(rec, true, none, 0);
      } else if (s.kind == Kind::kNull) {
        f.list_append(rec, false, none, 0);
      } else if (QuotedNullWord(s, doc_, i)) {
        Mismatch(i, "*" + std::string(entry.type_name));
      } else {
        Mismatch(i, entry.type_name);
      }
    }
  }

  const Document& doc_;
  Document* spend_ = nullptr;  // set: free nodes the decoding has passed
  std::uint32_t holds_ = 0;    // merges being applied, which go back
  const std::uint64_t limit_;
  std::vector<std::uint32_t> active_;  // nodes being expanded through aliases
  std::uint64_t alias_steps_ = 0;
  std::uint32_t depth_ = 0;
  bool stop_ = false;
  Error fatal_;
  std::string errors_;
  std::string bytes_;  // the last !!binary scalar taken, decoded
};

}  // namespace

Error Decode(const Document& doc, const Schema& schema, void* record) {
  return Decoder(doc).Run(schema, record);
}

Error Unmarshal(std::string_view text, const Schema& schema, void* record) {
  ReadResult r = Read(text);
  if (!r.err.ok()) return r.err;
  // The tree is this call's own, so decoding may free it as it goes.
  return Decoder(r.doc).Run(schema, record);
}

}  // namespace platform::yaml
