// The field tables as the one place a setting is declared: the keys of the
// manual page kestrova.conf(5) are the tables' keys, every field has a
// description, and equality sees every field of every table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "internal/pkg/kestrovaconf/records.hpp"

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
    if (line == ".SH \"ROOT KEYS\"") record = "root";
    else if (line.starts_with(".SH")) record.clear();
    else if (line.starts_with(".SS \"Section ")) record = line.substr(13, line.size() - 14);
    else if (line == ".SS \"Export entries\"") record = "export entry";
    else if (!record.empty() && after_tp && line.starts_with(".B ")) keys[record].push_back(line.substr(3));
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

TEST(TablesTest, EveryFieldHasAOneLineDescription) {
  for (const yaml::Schema* s : {&ControllerConf::YamlSchema(), &KestrovaConf::YamlSchema(), &DhcpConf::YamlSchema(),
                                &TftpConf::YamlSchema(), &NfsConf::YamlSchema(), &NfsExportConf::YamlSchema()}) {
    for (const yaml::Field& f : s->fields) {
      SCOPED_TRACE(std::string(s->type_name) + " " + std::string(f.key));
      EXPECT_FALSE(yaml::Description(f).empty());
      EXPECT_EQ(yaml::Description(f).find('\n'), std::string_view::npos);
      EXPECT_TRUE(yaml::Description(f).ends_with("."));
    }
  }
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
      *f.text_ref(rec) += "x";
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
