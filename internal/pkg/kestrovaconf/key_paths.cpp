/*
 * Turns dotted key paths into table positions, reads the configured value at such a position, and
 * describes keys in words for help output. ParseKeyPath walks the field tables from the root and
 * records the steps and their fields side by side; ReadValue then follows those fields' accessors
 * through a ControllerConf, and DescribeKey looks up the rules behind the last one. AllKeys takes
 * the other route, walking the whole table tree itself, but both routes end in Describe, so a key
 * reads the same in a listing and on its own.
 */
#include "internal/pkg/kestrovaconf/key_paths.hpp"

#include <charconv>
#include <span>
#include <utility>

#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/setting_rules.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

std::string Quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// The result points into schema.fields, not at a copy; RuleOf later works out the row number from
// that address.
const yaml::Field* FindField(const yaml::Schema& schema, std::string_view key) {
  for (const yaml::Field& f : schema.fields)
    if (f.key == key) return &f;
  return nullptr;
}

// The rules that relate a setting to others, which its own row cannot say:
// what the value must agree with, what the start-up does when the key is
// left out, and the codes of those rules.
struct Relation {
  // Compared as a whole string with the generic path, so an entry number is spelled "[N]" here and
  // a key renamed in the tables must be renamed here too, or its row silently stops applying.
  std::string_view path;
  std::string_view bounds;
  // Empty keeps the sentence that Describe worked out from the default; any other text replaces
  // it.
  std::string_view when_absent;
  std::string_view codes[3];
};

constexpr Relation kRelations[] = {
    {"ipaddr", "", "the start-up takes the local address of outbound traffic", {"derived"}},
    {"netmask", "", "the start-up takes the class mask of the local address of outbound traffic", {"derived"}},
    {"network", "ipaddr under netmask", "the start-up derives it as ipaddr under netmask",
     {"network-mismatch", "derived"}},
    {"dhcp.range start", "inside the network", "", {"range-outside-network", "range-order"}},
    {"dhcp.range end", "inside the network, not before range start", "", {"range-outside-network", "range-order"}},
    {"nfs.export paths[N].path", "exported by no other entry", "", {"duplicate-export"}},
};

// What a text's form asks, in words, and the codes that report a text
// without it.
struct FormWords {
  TextForm form;
  std::string_view words;
  // Unused slots are empty views, which Describe skips when it gathers the codes.
  std::string_view codes[3];
};

constexpr FormWords kForms[] = {
    {TextForm::kAnyText, "", {}},
    {TextForm::kAbsolutePath, "an absolute path", {"relative-path"}},
    {TextForm::kIpv4Address, "a dotted IPv4 address", {"bad-address"}},
    {TextForm::kNetmask, "a dotted IPv4 netmask without holes", {"bad-address", "bad-netmask", "zero-netmask"}},
    {TextForm::kNetwork, "a dotted IPv4 address", {"bad-address"}},
    {TextForm::kIpv6Prefix, "an IPv6 prefix in CIDR form, at most /64", {"ipv6"}},
};

// The row of field `f` of `schema`, or null for a table without rows.
const SettingRule* RuleOf(const yaml::Schema& schema, const yaml::Field& f) {
  std::span<const SettingRule> rules = RulesOf(schema);
  // Rules and fields are matched by position, so `f` must be the element inside schema.fields
  // itself. The address of a copied Field would give a meaningless index.
  const auto i = static_cast<std::size_t>(&f - schema.fields.data());
  return i < rules.size() ? &rules[i] : nullptr;
}

KeyKind KindOf(const yaml::Field& f) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      return KeyKind::kInt;
    case yaml::FieldKind::kBool:
      return KeyKind::kBool;
    case yaml::FieldKind::kText:
      return KeyKind::kText;
    case yaml::FieldKind::kRecord:
      return KeyKind::kSection;
    case yaml::FieldKind::kList:
      return KeyKind::kList;
  }
  return KeyKind::kText;
}

// The key path with every entry number as "[N]".
std::string Generic(const KeyPath& path) {
  // Must produce the same spelling as Collect, since kRelations is searched with it: "nfs.export
  // paths[2].path" becomes "nfs.export paths[N].path".
  std::string s;
  for (const KeyStep& step : path.steps) {
    if (!s.empty()) s += '.';
    s += step.key;
    if (step.index) s += "[N]";
  }
  return s;
}

// Builds the text in layers: kind and declared default first, then the row's bounds and form, then
// the relations to other settings. The later layers append to bounds and codes, while a relation
// may overwrite when_absent, so the order matters.
KeyInfo Describe(const std::string& generic, const yaml::Schema& schema, const yaml::Field& f, bool in_entry) {
  KeyInfo info;
  info.path = generic;
  info.kind = KindOf(f);
  const SettingRule* rule = RuleOf(schema, f);
  if (rule) info.description = std::string(rule->description);
  switch (f.def.kind) {
    case yaml::Default::Kind::kInt:
      info.default_text = std::to_string(f.def.int_value);
      info.has_default = true;
      break;
    case yaml::Default::Kind::kBool:
      info.default_text = f.def.bool_value ? "true" : "false";
      info.has_default = true;
      break;
    case yaml::Default::Kind::kText:
      info.default_text = std::string(f.def.text_value);
      info.has_default = true;
      break;
    case yaml::Default::Kind::kEmptyList:
      info.default_text = "[]";
      info.has_default = true;
      break;
    case yaml::Default::Kind::kNone:
      break;
  }
  // The declared defaults of an entry's keys reach no entry the file gives.
  if (in_entry) {
    // Has to happen before when_absent is chosen below: an integer key with a declared default of
    // 5 then reads "the start-up uses 0" inside an entry, not "uses the default, `5`".
    info.has_default = false;
    info.default_text.clear();
  }
  if (info.kind == KeyKind::kSection) {
    info.when_absent = "every key of the section takes its default";
  } else if (info.has_default) {
    info.when_absent = "the start-up uses the default, " + (info.default_text.empty() ? "an empty text"
                                                                                       : Quoted(info.default_text));
  } else if (info.kind == KeyKind::kInt) {
    info.when_absent = "the start-up uses 0";
  } else if (info.kind == KeyKind::kBool) {
    info.when_absent = "the start-up uses false";
  } else {
    info.when_absent = "the start-up uses an empty text";
  }
  if (info.kind == KeyKind::kSection) {
    info.codes = {"unknown-key", "duplicate-section", "type-mismatch", "empty-section"};
  } else if (info.kind == KeyKind::kList) {
    info.codes = {"unknown-key", "duplicate-key", "type-mismatch"};
  } else {
    info.codes = {"type-mismatch", "duplicate-key"};
  }
  // The written forms of a whole number that the start-up reads otherwise.
  if (info.kind == KeyKind::kInt) info.codes.insert(info.codes.end(), {"octal-number", "hex-number", "fraction-number"});
  // Skips empty pieces so that no stray comma appears. A row with the form kIpv4Address and the
  // relation "inside the network" gives "a dotted IPv4 address, inside the network".
  auto join = [&info](std::string_view more) {
    if (more.empty()) return;
    if (!info.bounds.empty()) info.bounds += ", ";
    info.bounds += more;
  };
  if (rule && rule->HasBounds()) {
    join(BoundsWords(*rule));
    info.codes.push_back(rule->bounds_code);
  }
  if (rule)
    for (const FormWords& w : kForms) {
      if (w.form != rule->form) continue;
      join(w.words);
      for (std::string_view code : w.codes)
        if (!code.empty()) info.codes.push_back(code);
    }
  for (const Relation& r : kRelations) {
    if (r.path != generic) continue;
    join(r.bounds);
    // Comes last so that it wins over the default: a left-out ipaddr is described by where its
    // address comes from, not by its declared value.
    if (!r.when_absent.empty()) info.when_absent = std::string(r.when_absent);
    for (std::string_view code : r.codes)
      if (!code.empty()) info.codes.push_back(code);
  }
  return info;
}

// The table that holds the last field of `path`.
const yaml::Schema& SchemaOf(const KeyPath& path) {
  // The second-last field's table holds the last field. For "nfs.export paths[0].path" that is the
  // table of "export paths"; a path of one key lies in the root table.
  return path.fields.size() < 2 ? ControllerConf::YamlSchema() : path.fields[path.fields.size() - 2]->schema();
}

// Lists a parent before its keys, in table order. Once a list is entered, in_entry stays true for
// all that lies below it. The recursion ends because the tables nest to a finite depth; a table
// that contained itself would never finish.
void Collect(const yaml::Schema& schema, const std::string& prefix, bool in_entry, std::vector<KeyInfo>& out) {
  for (const yaml::Field& f : schema.fields) {
    std::string path = prefix.empty() ? std::string(f.key) : prefix + "." + std::string(f.key);
    out.push_back(Describe(path, schema, f, in_entry));
    if (f.kind == yaml::FieldKind::kRecord) Collect(f.schema(), path, in_entry, out);
    if (f.kind == yaml::FieldKind::kList) Collect(f.schema(), path + "[N]", true, out);
  }
}

}  // namespace

bool KeyPath::names_value() const {
  // Reading steps.back() after testing fields relies on both vectors having the same length, which
  // ParseKeyPath keeps by pushing to them together. A path that ends in an entry number names the
  // entry, not a value.
  if (fields.empty() || steps.back().index) return false;
  yaml::FieldKind k = field().kind;
  return k == yaml::FieldKind::kInt || k == yaml::FieldKind::kBool || k == yaml::FieldKind::kText;
}

bool KeyPath::names_entry() const { return !steps.empty() && steps.back().index.has_value(); }

// Numbers come out in plain decimal, so a path parsed from "[02]" is written back as "[2]".
std::string KeyPath::Text() const {
  std::string s;
  for (const KeyStep& step : steps) {
    if (!s.empty()) s += '.';
    s += step.key;
    if (step.index) s += "[" + std::to_string(*step.index) + "]";
  }
  return s;
}

namespace {

// The key and entry number of one segment ("export paths[2]"); false when
// its number is not written [N].
bool SplitSegment(std::string_view segment, KeyStep& step) {
  if (std::size_t open = segment.find('['); open != std::string_view::npos) {
    std::string_view number = segment.substr(open + 1);
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    // For "2]" the parse stops at "]", which must be the last character. "[]", "[-1]", "[2]x" and
    // a number too large for size_t all fail. The length test stands before *end because for "[2"
    // end is already past the text.
    if (ec != std::errc() || end == number.data() || end + 1 != number.data() + number.size() || *end != ']')
      return false;
    step.index = n;
    segment = segment.substr(0, open);
  }
  step.key = std::string(segment);
  return true;
}

// Why `segment`, after the path `done`, names no key of `schema` (null: the
// key before it holds none), with a near key where there is one.
std::string UnknownKey(std::string_view segment, const std::string& done, const yaml::Schema* schema) {
  // Happens after a plain value: "ipaddr.x" gives "`ipaddr` holds no keys".
  if (!schema) return Quoted(done) + " holds no keys";
  std::string message = "unknown key " + Quoted(segment);
  if (!done.empty()) message += " in " + Quoted(done);
  if (std::string near = SuggestKey(segment, *schema); !near.empty()) {
    message += ", did you mean ";
    // Offers the full path, not just the last key, so that it can be used as it stands.
    message += Quoted(done.empty() ? near : done + "." + near);
    message += "?";
  }
  return message;
}

// `done` and `key` joined as a key path.
std::string Joined(const std::string& done, std::string_view key) {
  return done.empty() ? std::string(key) : done + "." + std::string(key);
}

}  // namespace

// Stops at the first segment that does not fit. The steps accepted before it stay in r.path, so
// err has to be checked before the path is used.
KeyPathResult ParseKeyPath(std::string_view text) {
  KeyPathResult r;
  const yaml::Schema* schema = &ControllerConf::YamlSchema();
  std::string done;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // With no further dot, npos as the length takes the rest of the text. Empty text or a trailing
    // dot gives an empty segment, which is looked up like any other key.
    const std::string_view segment = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    KeyStep step;
    if (!SplitSegment(segment, step)) {
      r.err = platform::Error("key " + Quoted(text) + ": an entry number is written [N], N from 0");
      return r;
    }
    const yaml::Field* f = schema ? FindField(*schema, step.key) : nullptr;
    if (!f) {
      r.err = platform::Error(UnknownKey(step.key, done, schema));
      return r;
    }
    if (step.index && f->kind != yaml::FieldKind::kList) {
      r.err = platform::Error(Quoted(Joined(done, step.key)) + " is not a list: it takes no entry number");
      return r;
    }
    done = Joined(done, step.key);
    r.path.steps.push_back(step);
    r.path.fields.push_back(f);
    if (dot == std::string_view::npos) break;
    // Reached just when another segment follows, so a path may end at the list itself but may not
    // pass through it without an entry number.
    if (f->kind == yaml::FieldKind::kList && !step.index) {
      r.err = platform::Error(Quoted(done) + " is a list: name an entry, as " + Quoted(done + "[0]") + ", before its keys");
      return r;
    }
    // Null for a plain value, which makes the next turn of the loop report that it holds no keys.
    schema = (f->kind == yaml::FieldKind::kRecord || f->kind == yaml::FieldKind::kList) ? &f->schema() : nullptr;
    // Added after the messages above, which name the list without a number; from here on, messages
    // about deeper keys show the entry they belong to.
    if (step.index) done += "[" + std::to_string(*step.index) + "]";
    start = dot + 1;
  }
  return r;
}

// Gives nothing for a section, a list or an entry, and also when the path runs through an entry
// that the configuration does not have.
std::optional<std::string> ReadValue(const ControllerConf& conf, const KeyPath& path) {
  if (!path.names_value()) return std::nullopt;
  // The tables' accessors take mutable records; nothing here writes.
  void* rec = const_cast<ControllerConf*>(&conf);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  // Stops one field short, leaving rec at the record that holds the value. The pointer is untyped,
  // so each accessor must be given the record its own table describes; conf and path have to start
  // from the same root.
  for (std::size_t i = 0; i + 1 < path.fields.size(); ++i) {
    const yaml::Field& f = *path.fields[i];
    if (f.kind == yaml::FieldKind::kRecord) {
      rec = f.record_get(rec);
    } else {
      // A parsed path names an entry of every list it runs through.
      std::size_t n = path.steps[i].index.value_or(0);
      // Presence is tested before the size is asked for. In a list of two entries, [0] and [1] are
      // found and [2] gives nothing.
      if (!f.list_present(rec) || n >= f.list_size(rec)) return std::nullopt;
      rec = f.list_at(rec, n);
    }
    if (!rec) return std::nullopt;
  }
  return detail::WrittenValue(path.field(), rec);
}

namespace detail {
// `rec` must be the record that directly holds `f`. Text comes back without quotes, and a section
// or a list gives an empty string, which looks the same as an empty text, so callers check the
// kind first.
std::string WrittenValue(const yaml::Field& f, void* rec) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      return std::to_string(*f.int_ref(rec));
    case yaml::FieldKind::kBool:
      return *f.bool_ref(rec) ? "true" : "false";
    case yaml::FieldKind::kText:
      return std::string(yaml::TextValue(f, rec));
    case yaml::FieldKind::kRecord:
    case yaml::FieldKind::kList:
      break;
  }
  return {};
}

}  // namespace detail

std::string_view KindName(KeyKind kind) {
  switch (kind) {
    case KeyKind::kInt:
      return "int";
    case KeyKind::kBool:
      return "bool";
    case KeyKind::kText:
      return "text";
    case KeyKind::kSection:
      return "section";
    case KeyKind::kList:
      return "list";
  }
  return "text";
}

std::vector<KeyInfo> AllKeys() {
  std::vector<KeyInfo> out;
  Collect(ControllerConf::YamlSchema(), "", false, out);
  return out;
}

std::optional<KeyInfo> DescribeKey(const KeyPath& path) {
  if (path.fields.empty()) return std::nullopt;
  bool in_entry = false;
  // Leaves out the last step: "export paths[0]" is the entry itself and is handled below, while a
  // key beneath it counts as inside an entry.
  for (std::size_t i = 0; i + 1 < path.steps.size(); ++i) in_entry = in_entry || path.steps[i].index.has_value();
  if (path.names_entry()) {
    // The field here is the list, so its description is taken as a base and the parts that differ
    // for a single entry are overwritten. Passing true drops the list's own default, "[]".
    KeyInfo info = Describe(Generic(path), SchemaOf(path), path.field(), true);
    info.kind = KeyKind::kSection;
    info.description = "One entry of " + Quoted(path.steps.back().key) + ".";
    info.when_absent = "the list has no such entry";
    info.codes = {"unknown-key", "duplicate-key", "type-mismatch"};
    return info;
  }
  return Describe(Generic(path), SchemaOf(path), path.field(), in_entry);
}

// Keys inside list entries come out with a literal "[N]", which ParseKeyPath refuses; a caller
// puts a real number in its place first.
std::vector<std::string> ValueKeyPaths() {
  std::vector<std::string> out;
  for (const KeyInfo& k : AllKeys())
    if (k.kind != KeyKind::kSection && k.kind != KeyKind::kList) out.push_back(k.path);
  return out;
}

}  // namespace kestrovaconf
