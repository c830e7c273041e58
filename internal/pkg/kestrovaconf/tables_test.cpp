// The settings' rows as the one place a setting is declared: the keys of the
// manual page kestrova.conf(5) and of the example file are the tables' keys,
// the manual page gives each setting's bounds, every field has a description,
// the check's rules line up with the tables, and equality sees every field of
// every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/setting_rules.hpp"

namespace kestrovaconf {
namespace {

namespace yaml = platform::yaml;

std::vector<std::string> Keys(const yaml::Schema& s) {
  std::vector<std::string> keys;
  for (const yaml::Field& f : s.fields) keys.emplace_back(f.key);
  return keys;
}

// The keys that kestrova.conf(5) describes, by record: each ".TP" entry's
// ".B" line, from "ROOT KEYS" to "VALUES", under the root or under the
// ".SS" heading of its section or of the export entries.
std::map<std::string, std::vector<std::string>> ManPageKeys() {
  std::ifstream in(KS_DOCS_DIR "/kestrova.conf.5");
  EXPECT_TRUE(in);
  std::map<std::string, std::vector<std::string>> keys;
  std::string record, line;
  bool after_tp = false;
  while (std::getline(in, line)) {
    if (line == ".SH \"ROOT KEYS\"")
      record = "root";
    else if (line.starts_with(".SH"))
      record.clear();
    else if (line.starts_with(".SS \"Section "))
      record = line.substr(13, line.size() - 14);
    else if (line == ".SS \"Export entries\"")
      record = "export entry";
    else if (!record.empty() && after_tp && line.starts_with(".B "))
      keys[record].push_back(line.substr(3));
    after_tp = line == ".TP";
  }
  return keys;
}

TEST(TablesTest, ManualPageKeysAreTheTablesKeys) {
  std::map<std::string, std::vector<std::string>> page = ManPageKeys();
  EXPECT_EQ(page["root"], Keys(ControllerConf::YamlSchema()));
  EXPECT_EQ(page["kestrova"], Keys(KestrovaConf::YamlSchema()));
  EXPECT_EQ(page["dhcp"], Keys(DhcpConf::YamlSchema()));
  EXPECT_EQ(page["tftp"], Keys(TftpConf::YamlSchema()));
  EXPECT_EQ(page["nfs"], Keys(NfsConf::YamlSchema()));
  EXPECT_EQ(page["export entry"], Keys(NfsExportConf::YamlSchema()));
  EXPECT_EQ(page.size(), 6u);
}

// The records' tables, each with the key path of its records' settings.
struct Record {
  const yaml::Schema* schema;
  std::string prefix;
};
std::vector<Record> Records() {
  return {{&ControllerConf::YamlSchema(), ""}, {&KestrovaConf::YamlSchema(), "kestrova."},
          {&DhcpConf::YamlSchema(), "dhcp."},  {&TftpConf::YamlSchema(), "tftp."},
          {&NfsConf::YamlSchema(), "nfs."},    {&NfsExportConf::YamlSchema(), "nfs.export paths[]."}};
}

TEST(TablesTest, EveryFieldHasAOneLineDescription) {
  for (const Record& r : Records()) {
    std::span<const SettingRule> rules = RulesOf(*r.schema);
    ASSERT_EQ(rules.size(), r.schema->fields.size()) << r.schema->type_name;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      SCOPED_TRACE(std::string(r.schema->type_name) + " " + std::string(r.schema->fields[i].key));
      // The check finds a field's rule by its place in the table.
      EXPECT_EQ(rules[i].key, r.schema->fields[i].key);
      EXPECT_FALSE(rules[i].description.empty());
      EXPECT_EQ(rules[i].description.find('\n'), std::string_view::npos);
      EXPECT_TRUE(rules[i].description.ends_with("."));
      // Bounds are on integers only (a row with bounds and no code does not compile).
      EXPECT_EQ(rules[i].HasBounds(), !rules[i].bounds_code.empty());
      if (rules[i].HasBounds()) {
        EXPECT_EQ(r.schema->fields[i].kind, yaml::FieldKind::kInt);
      }
    }
  }
  // A table that is not one of the records' own has no rules.
  static constexpr yaml::Schema kOther{"other", {}};
  EXPECT_TRUE(RulesOf(kOther).empty());
}

// The text of each ".TP" entry of kestrova.conf(5), by key path
// ("kestrova.port"), with the roff escapes for "-" undone.
std::map<std::string, std::string> ManPageEntries() {
  std::ifstream in(KS_DOCS_DIR "/kestrova.conf.5");
  EXPECT_TRUE(in);
  std::map<std::string, std::string> entries;
  std::string prefix, line, key;
  bool keys = false, after_tp = false;
  while (std::getline(in, line)) {
    for (std::size_t i; (i = line.find("\\-")) != std::string::npos;) line.erase(i, 1);
    if (line == ".SH \"ROOT KEYS\"")
      keys = true, prefix.clear();
    else if (line.starts_with(".SH"))
      keys = false;
    else if (line.starts_with(".SS \"Section "))
      prefix = line.substr(13, line.size() - 14) + ".";
    else if (line == ".SS \"Export entries\"")
      prefix = "nfs.export paths[].";
    if (line.starts_with(".SS") || line.starts_with(".SH") || line.starts_with(".PP") || line == ".TP")
      key.clear();
    if (keys && after_tp && line.starts_with(".B "))
      key = prefix + line.substr(3);
    else if (!key.empty())
      entries[key] += line + "\n";
    after_tp = line == ".TP";
  }
  return entries;
}

// How kestrova.conf(5) states a setting's default: "Default 9983",
// "Default true", "Default empty", the text (in whatever font), "Default an
// empty sequence"; "" for a section, whose keys give theirs.
std::string DefaultWords(const yaml::Field& f) {
  switch (f.def.kind) {
    case yaml::Default::Kind::kNone:
      if (f.kind == yaml::FieldKind::kRecord) return "";
      return f.kind == yaml::FieldKind::kText ? "Default empty" : "Default 0";
    case yaml::Default::Kind::kInt:
      return "Default " + std::to_string(f.def.int_value);
    case yaml::Default::Kind::kBool:
      return f.def.bool_value ? "Default true" : "Default false";
    case yaml::Default::Kind::kText:
      return std::string(f.def.text_value);
    case yaml::Default::Kind::kEmptyList:
      return "Default an empty sequence";
  }
  return "";
}

// Each setting's entry in kestrova.conf(5) gives its bounds and, but in an
// export entry (which gets no defaults), its default.
TEST(TablesTest, ManualPageGivesEveryBoundAndDefault) {
  std::map<std::string, std::string> page = ManPageEntries();
  std::size_t bounded = 0;
  for (const Record& r : Records()) {
    std::span<const SettingRule> rules = RulesOf(*r.schema);
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const std::string path = r.prefix + std::string(rules[i].key);
      SCOPED_TRACE(path);
      ASSERT_TRUE(page.count(path));
      const std::string& entry = page[path];
      if (rules[i].HasBounds()) {
        ++bounded;
        EXPECT_NE(entry.find(BoundsWords(rules[i])), std::string::npos) << entry;
      }
      if (r.prefix.ends_with("[].")) continue;
      const std::string def = DefaultWords(r.schema->fields[i]);
      EXPECT_NE(entry.find(def), std::string::npos) << def << " not in:\n" << entry;
      if (r.schema->fields[i].def.kind == yaml::Default::Kind::kText) {
        EXPECT_NE(entry.find("Default"), std::string::npos) << entry;
      }
    }
  }
  EXPECT_GT(bounded, 0u);
}

// The keys that docs/kestrova.conf.example shows, given or commented out, as
// key paths: a key at column 0 is a root key or a section; an indented one
// is its section's, and one in an item of "export paths" (a "- ", commented
// out or not, and the keys indented under it) an export entry's. Prose in
// comments may read as a key too; only given keys are held to be settings.
struct ExampleKey {
  std::string path;
  bool given;
  bool operator==(const ExampleKey&) const = default;
};
std::vector<ExampleKey> ExampleKeys(std::istream& in) {
  std::vector<ExampleKey> keys;
  std::string line, section;
  std::size_t entry_column = 0;  // 0: not in an entry
  while (std::getline(in, line)) {
    std::size_t at = 0;
    while (at < line.size() && line[at] == ' ') ++at;
    const bool indented = at > 0;
    const bool commented = at < line.size() && line[at] == '#';
    if (commented) ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    if (entry_column != 0 && at < entry_column) entry_column = 0;
    if (line.compare(at, 2, "- ") == 0) {
      at += 2;
      entry_column = at;
    }
    const std::size_t colon = line.find(':', at);
    if (colon == std::string::npos || colon == at || line.find('#', at) < colon) continue;
    if (colon + 1 < line.size() && line[colon + 1] != ' ') continue;
    const std::string key = line.substr(at, colon - at);
    if (!indented) {
      if (!commented) section = key;
      keys.push_back({key, !commented});
    } else if (!section.empty()) {
      keys.push_back({section + "." + (entry_column != 0 ? "export paths[]." : "") + key, !commented});
    }
  }
  return keys;
}

std::vector<std::string> RowKeyPaths() {
  std::vector<std::string> paths;
  for (const Record& r : Records())
    for (const yaml::Field& f : r.schema->fields) paths.push_back(r.prefix + std::string(f.key));
  return paths;
}

TEST(TablesTest, ExampleFileShowsEveryKey) {
  std::ifstream in(KS_DOCS_DIR "/kestrova.conf.example");
  ASSERT_TRUE(in);
  const std::vector<ExampleKey> shown = ExampleKeys(in);
  const std::vector<std::string> rows = RowKeyPaths();
  for (const std::string& path : rows)
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const ExampleKey& k) { return k.path == path; }))
        << path << " is not in the example";
  for (const ExampleKey& k : shown)
    if (k.given) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), k.path), rows.end()) << k.path << " is no setting";
    }
}

// The reading of the example finds each key at its place, so that a missing
// or misplaced key fails the test above.
TEST(TablesTest, ExampleReadingSeesEachPlace) {
  std::istringstream text(
      "# Prose: x\nKS_INTERNAL: 0\n#comment: x\nkestrova:\n  port: 1     # a: b\n  #syslog: true\n"
      "nfs:\n  # export paths:\n  #   - path: /home\n  #     mount: true\n  export paths: []\n");
  EXPECT_EQ(ExampleKeys(text), (std::vector<ExampleKey>{{"Prose", false},
                                                        {"KS_INTERNAL", true},
                                                        {"comment", false},
                                                        {"kestrova", true},
                                                        {"kestrova.port", true},
                                                        {"kestrova.syslog", false},
                                                        {"nfs", true},
                                                        {"nfs.export paths", false},
                                                        {"nfs.export paths[].path", false},
                                                        {"nfs.export paths[].mount", false},
                                                        {"nfs.export paths", true}}));
}

// Changes field `f` of the record at `rec` to another value.
void Change(const yaml::Field& f, void* rec) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      *f.int_ref(rec) += 1;
      break;
    case yaml::FieldKind::kBool:
      *f.bool_ref(rec) = !*f.bool_ref(rec);
      break;
    case yaml::FieldKind::kText:
      yaml::SetTextValue(f, rec, std::string(yaml::TextValue(f, rec)) + "x");
      break;
    case yaml::FieldKind::kRecord:
      f.record_clear(rec);
      break;
    case yaml::FieldKind::kList:
      (void)f.list_append(rec, false, nullptr, 0);
      break;
  }
}

// Two records formed apart (so that they share no section) from one text.
ControllerConf Formed() {
  FormResult r = FormConfig("nfs:\n  export paths:\n  - path: /home\n");
  EXPECT_TRUE(r.err.ok());
  return r.conf;
}

TEST(TablesTest, EqualitySeesEveryFieldOfEveryTable) {
  ASSERT_TRUE(Formed() == Formed());
  for (const yaml::Field& f : ControllerConf::YamlSchema().fields) {
    SCOPED_TRACE(std::string(f.key));
    ControllerConf a = Formed(), b = Formed();
    Change(f, &b);
    EXPECT_FALSE(a == b);
    if (f.kind != yaml::FieldKind::kRecord) continue;
    for (const yaml::Field& g : f.schema().fields) {
      SCOPED_TRACE(std::string(g.key));
      ControllerConf c = Formed(), d = Formed();
      Change(g, f.record_get(&d));
      EXPECT_FALSE(c == d);
      if (g.kind != yaml::FieldKind::kList) continue;
      for (const yaml::Field& h : g.schema().fields) {
        SCOPED_TRACE(std::string(h.key));
        ControllerConf e = Formed(), x = Formed();
        Change(h, g.list_at(f.record_get(&x), 0));
        EXPECT_FALSE(e == x);
      }
    }
  }
}

}  // namespace
}  // namespace kestrovaconf
