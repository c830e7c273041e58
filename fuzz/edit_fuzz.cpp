// Fuzz target for the in-place editor (kestrova-conf set and unset): the
// input chooses a hand-written file (comments above and after values, blank
// lines, each section's own indentation, plain, single- and double-quoted
// values, the export list at its key's column or indented, LF or CR LF) and
// a few random edits (set, unset, an appended entry, a removed entry). The
// editor must accept every such edit; the start-up must then read exactly the
// intended values, computed here on a table of key paths apart from the
// editor's own record; every line of the old text that holds no changed key
// must stand in the new text, in order; get of each set key gives VALUE; and
// the edit verified by the check of the new text gives the same text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "internal/pkg/kestrovaconf/key_paths.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/text_edit.hpp"

namespace {

using kestrovaconf::Change;

[[noreturn]] void Fail(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "%s\n--- text:\n%s\n---\n", what.c_str(), text.c_str());
  std::abort();
}

// Values that every field of their kind takes, in the forms files write them.
const char* const kTexts[] = {"/srv/a", "b c", "yes", "#x", "a: b", "", " lead", "9983", "it's", "~", "x\"y"};
const char* const kInts[] = {"1", "9983", "-5", "0", "65535"};

std::string Quote(FuzzedDataProvider& in, const std::string& value, bool text) {
  bool plain_ok = text && (value == "/srv/a" || value == "b c");
  int style = in.ConsumeIntegralInRange(0, 2);
  if (!text) return value;  // ints and truth values plain
  if (style == 0 && plain_ok) return value;
  if (style == 1 || value.find('"') != std::string::npos) {
    std::string s = "'";
    for (char c : value) s += c == '\'' ? std::string("''") : std::string(1, c);
    return s + "'";
  }
  return "\"" + value + "\"";
}

struct Generated {
  std::string text;
  // Key path -> value, for the keys the text gives.
  std::map<std::string, std::string> given;
};

// One key line with its value, perhaps a comment above and one after.
void KeyLine(FuzzedDataProvider& in, Generated& g, const std::string& indent, const std::string& key,
             const std::string& path, const std::string& br, const std::string& first) {
  const kestrovaconf::KeyPathResult p = kestrovaconf::ParseKeyPath(path);
  if (!p.err.ok()) Fail("generator: bad key " + path, g.text);
  std::string value;
  std::string written;
  switch (p.path.field().kind) {
    case platform::yaml::FieldKind::kInt:
      value = kInts[in.ConsumeIntegralInRange<std::size_t>(0, 4)];
      written = value;
      break;
    case platform::yaml::FieldKind::kBool:
      value = in.ConsumeBool() ? "true" : "false";
      written = value;
      break;
    default:
      value = kTexts[in.ConsumeIntegralInRange<std::size_t>(0, 10)];
      written = Quote(in, value, true);
      break;
  }
  if (first.empty() && in.ConsumeBool()) g.text += indent + "# about " + key + br;
  g.text += (first.empty() ? indent : first) + key + ": " + written;
  if (in.ConsumeBool()) g.text += "   # after";
  g.text += br;
  if (in.ConsumeIntegralInRange(0, 5) == 0) g.text += br;
  g.given[path] = value;
}

Generated Generate(FuzzedDataProvider& in) {
  Generated g;
  std::string br = in.ConsumeIntegralInRange(0, 7) == 0 ? "\r\n" : "\n";
  if (in.ConsumeBool()) g.text += "# a hand-written file" + br;
  for (const char* key : {"ipaddr", "netmask", "comment", "fqdn"})
    if (in.ConsumeBool()) KeyLine(in, g, "", key, key, br, "");
  const char* sections[] = {"kestrova", "dhcp", "tftp", "nfs"};
  for (const char* section : sections) {
    if (!in.ConsumeBool()) continue;
    std::string indent(in.ConsumeIntegralInRange(1, 4), ' ');
    g.text += std::string(section) + ":" + (in.ConsumeBool() ? "  # " + std::string(section) : "") + br;
    const platform::yaml::Schema& schema = kestrovaconf::ParseKeyPath(section).path.field().schema();
    bool any = false;
    for (const platform::yaml::Field& f : schema.fields) {
      // At least one key, so that no section is written empty (null: absent).
      bool last = &f == &schema.fields.back();
      if (!in.ConsumeBool() && !(last && !any)) continue;
      any = true;
      std::string path = std::string(section) + "." + std::string(f.key);
      if (f.kind != platform::yaml::FieldKind::kList) {
        KeyLine(in, g, indent, std::string(f.key), path, br, "");
        continue;
      }
      g.text += indent + std::string(f.key) + ":" + br;
      std::string dash = in.ConsumeBool() ? indent : indent + indent;
      std::size_t entries = in.ConsumeIntegralInRange(1, 3);
      for (std::size_t e = 0; e < entries; ++e) {
        if (in.ConsumeBool()) g.text += dash + "# entry" + br;
        std::string first = dash + "- ";
        std::string inner(first.size(), ' ');
        for (const platform::yaml::Field& ef : f.schema().fields) {
          // The first key always, so that no entry is empty.
          if (first.empty() && !in.ConsumeBool()) continue;
          std::string epath = path + "[" + std::to_string(e) + "]." + std::string(ef.key);
          KeyLine(in, g, inner, std::string(ef.key), epath, br, first);
          first.clear();
        }
      }
    }
  }
  return g;
}

// Every value of `conf` by key path.
std::map<std::string, std::string> Values(const kestrovaconf::ControllerConf& conf) {
  std::map<std::string, std::string> out;
  std::size_t entries = conf.Nfs && conf.Nfs->ExportsExtended ? conf.Nfs->ExportsExtended->size() : 0;
  for (const std::string& generic : kestrovaconf::ValueKeyPaths()) {
    std::vector<std::string> keys;
    if (std::size_t n = generic.find("[N]"); n != std::string::npos) {
      for (std::size_t i = 0; i < entries; ++i)
        keys.push_back(generic.substr(0, n) + "[" + std::to_string(i) + "]" + generic.substr(n + 3));
    } else {
      keys.push_back(generic);
    }
    for (const std::string& k : keys)
      if (auto v = kestrovaconf::ReadValue(conf, kestrovaconf::ParseKeyPath(k).path)) out[k] = *v;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Generated g = Generate(in);
  kestrovaconf::FormResult old = kestrovaconf::FormConfig(g.text);
  if (!old.err.ok()) Fail("generated file does not form: " + old.err.message(), g.text);
  std::map<std::string, std::string> want = Values(old.conf);
  const std::map<std::string, std::string> defaults = Values(kestrovaconf::FormConfig("").conf);
  std::size_t entries = old.conf.Nfs && old.conf.Nfs->ExportsExtended ? old.conf.Nfs->ExportsExtended->size() : 0;
  const std::vector<std::string> generic = kestrovaconf::ValueKeyPaths();
  const std::vector<std::string> entry_keys{"path", "export options", "mount options", "mount"};

  std::vector<Change> changes;
  std::vector<std::string> changed_keys;  // the last step of each changed key
  std::vector<std::pair<std::string, std::string>> sets;
  std::size_t n = in.ConsumeIntegralInRange(1, 3);
  for (std::size_t i = 0; i < n; ++i) {
    int kind = in.ConsumeIntegralInRange(0, 3);
    std::string key = generic[in.ConsumeIntegralInRange<std::size_t>(0, generic.size() - 1)];
    std::size_t at = key.find("[N]");
    std::size_t entry = in.ConsumeIntegralInRange<std::size_t>(0, entries);
    if (kind == 3 && entries > 0) {
      // Remove an entry: the later ones move up.
      std::size_t gone = entry % entries;
      std::string name = "nfs.export paths[" + std::to_string(gone) + "]";
      changes.push_back({Change::Kind::kUnset, kestrovaconf::ParseKeyPath(name).path, {}});
      std::map<std::string, std::string> moved;
      for (auto& [k, v] : want) {
        std::size_t open = k.find('[');
        if (open == std::string::npos) {
          moved[k] = v;
          continue;
        }
        std::size_t idx = std::stoul(k.substr(open + 1));
        if (idx == gone) continue;
        std::string rest = k.substr(k.find(']') + 1);
        moved[k.substr(0, open) + "[" + std::to_string(idx > gone ? idx - 1 : idx) + "]" + rest] = v;
      }
      want = std::move(moved);
      --entries;
      changed_keys.push_back("- ");
      for (const std::string& ek : entry_keys) changed_keys.push_back(ek);
      continue;
    }
    if (at != std::string::npos) key = key.substr(0, at) + "[" + std::to_string(entry) + "]" + key.substr(at + 3);
    kestrovaconf::KeyPath path = kestrovaconf::ParseKeyPath(key).path;
    if (kind == 0 || kind == 3 || (at != std::string::npos && entry == entries)) {
      std::string value;
      switch (path.field().kind) {
        case platform::yaml::FieldKind::kInt:
          value = kInts[in.ConsumeIntegralInRange<std::size_t>(0, 4)];
          break;
        case platform::yaml::FieldKind::kBool:
          value = in.ConsumeBool() ? "true" : "false";
          break;
        default:
          value = kTexts[in.ConsumeIntegralInRange<std::size_t>(0, 10)];
          break;
      }
      if (at != std::string::npos && entry == entries) {
        // An appended entry: its other keys empty, as the start-up reads them.
        std::string prefix = key.substr(0, key.find(']') + 1) + ".";
        for (const std::string& ek : entry_keys) want[prefix + ek] = ek == "mount" ? "false" : "";
        ++entries;
      }
      changes.push_back({Change::Kind::kSet, path, value});
      want[key] = value;
      sets.emplace_back(key, value);
    } else {
      changes.push_back({Change::Kind::kUnset, path, {}});
      if (want.count(key)) want[key] = at != std::string::npos ? (path.field().kind == platform::yaml::FieldKind::kBool ? "false" : path.field().kind == platform::yaml::FieldKind::kInt ? "0" : "") : defaults.at(key);
    }
    changed_keys.push_back(path.steps.back().key + ":");
  }

  kestrovaconf::EditResult r = kestrovaconf::EditText(g.text, changes);
  std::string asked;
  for (const Change& c : changes)
    asked += (c.kind == Change::Kind::kSet ? "set " + c.path.Text() + "=" + c.value : "unset " + c.path.Text()) + "\n";
  if (!r.err.ok()) Fail("edit refused: " + r.err.message() + "\n" + asked, g.text);
  kestrovaconf::FormResult formed = kestrovaconf::FormConfig(r.text);
  if (!formed.err.ok()) Fail("edited file does not form: " + formed.err.message(), r.text);
  std::map<std::string, std::string> got = Values(formed.conf);
  if (got != want) {
    std::string diff;
    for (auto& [k, v] : want)
      if (!got.count(k) || got[k] != v) diff += k + ": want `" + v + "` got `" + (got.count(k) ? got[k] : "(none)") + "`\n";
    for (auto& [k, v] : got)
      if (!want.count(k)) diff += k + ": unexpected `" + v + "`\n";
    Fail("the start-up reads other values:\n" + diff + asked, g.text + "\n=== edited:\n" + r.text);
  }
  // The same edit with the check as its verification (what kestrova-conf
  // set runs) gives the same text, whether it proves the edit from the new
  // text alone or forms the old one too.
  kestrovaconf::CheckedEdit checked = kestrovaconf::EditAndCheck(g.text, changes);
  if (!checked.edit.err.ok() && checked.check.errors == 0)
    Fail("edit refused with the check: " + checked.edit.err.message() + "\n" + asked, g.text);
  if (checked.edit.err.ok() && checked.edit.text != r.text)
    Fail("the checked edit gives another text\n" + asked, r.text + "\n=== checked:\n" + checked.edit.text);
  for (const auto& [key, value] : sets) {
    // A later change of the same key may have replaced it.
    if (got.count(key) && want[key] == value && got[key] != value) Fail("get gives another value for " + key, r.text);
  }
  // Every old line that names no changed key stands in the new text, in order.
  auto lines = [](const std::string& t) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < t.size()) {
      std::size_t nl = t.find('\n', i);
      std::size_t end = nl == std::string::npos ? t.size() : nl + 1;
      out.push_back(t.substr(i, end - i));
      i = end;
    }
    return out;
  };
  std::vector<std::string> a = lines(g.text);
  std::vector<std::string> b = lines(r.text);
  std::size_t j = 0;
  for (const std::string& line : a) {
    bool changed = false;
    for (const std::string& k : changed_keys) changed = changed || line.find(k) != std::string::npos;
    // A section or list key may gain "{}" or "[]" when its last key or entry goes.
    std::string bare = line.substr(0, line.find(" #"));
    changed = changed || bare.find(':') == bare.find_last_not_of(" \r\n");
    if (changed) continue;
    while (j < b.size() && b[j] != line) ++j;
    if (j == b.size()) Fail("a line that holds no changed key is gone: " + line, g.text + "\n=== edited:\n" + r.text);
    ++j;
  }
  return 0;
}
