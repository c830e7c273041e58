/*
 * Forms configurations from small texts and compares both the resulting record and the exact error
 * message with what each text should give. Most tests are tables of cases run through one checker,
 * which starts from the declared defaults, applies the case's change and forms the text twice,
 * once looked at and once handed over. The tables cover null values, sections, export lists, merge
 * keys, aliases, tags and each plain form in each scalar field type. Three outcomes are kept
 * apart: a mismatch skips one value and decoding goes on, a refusal stops decoding but keeps what
 * was applied, and malformed text changes nothing.
 */
#include "internal/pkg/kestrovaconf/records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "internal/pkg/kestrovaconf/testing/testdata.hpp"
#include "internal/platform/yaml/resolve.hpp"
#include "internal/platform/yaml/testing/plain_forms.hpp"

namespace kestrovaconf {
namespace {

namespace yaml = platform::yaml;

using testdata::Defaults;
using testdata::Entry;

// A plain ControllerConf has null sections, unlike FreshConfig, whose four sections are present. A
// null root is expected to give this record, so nothing may be read through its section pointers.
ControllerConf Emptied() { return ControllerConf(); }

// One text, the change it makes to the defaults, and the error it gives.
struct Case {
  // Not owned: a name built at run time must stay in a named string until Check returns.
  const char* name;
  std::string text;
  // Applied to a fresh copy of the defaults, so it names only the differences. A null function
  // means that the text must leave the defaults as they are.
  std::function<void(ControllerConf&)> change;
  // The whole message, compared exactly; empty where forming must succeed.
  std::string err;
};

// Each case is formed from the text looked at and from a copy handed over
// (FormConfigTaking), whose entries view it: both must give the same record.
void Check(const Case& c) {
  // Puts the case name into each failure message, since all cases of a table fail at the same
  // lines below.
  SCOPED_TRACE(c.name);
  ControllerConf want = Defaults();
  if (c.change) c.change(want);
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "text handed over" : "text looked at");
    // FormConfigTaking moves from its argument, so it gets a copy of its own; the case is const
    // and its text stays intact.
    FormResult got = taken ? FormConfigTaking(std::string(c.text)) : FormConfig(c.text);
    // EXPECT rather than ASSERT, so a wrong message still lets the record be compared and the
    // second way of forming run.
    EXPECT_EQ(got.err.message(), c.err);
    // The texts are printed only to make a failure readable. Equality also covers `current`, which
    // is never written to the text, so a difference in that flag alone would print two equal
    // texts.
    EXPECT_TRUE(got.conf == want) << "got:\n"
                                  << ConfigText(got.conf).text << "want:\n"
                                  << ConfigText(want).text;
  }
}

// The head of each mismatch report. The first mismatch follows it directly; further ones are
// joined with a line feed and two spaces, which the cases spell out. It is a std::string so that
// literals can be appended with +.
const std::string kUnmarshal = "yaml: unmarshal errors:\n  ";

// Spells out the declared defaults as literals, where the other tests take them from Defaults(). A
// default changed in settings.def must be changed here too.
TEST(FormConfigTest, EmptyTextGivesTheDeclaredDefaults) {
  FormResult r = FormConfig("");
  // Stops the test on an error, because the lines below read through the section pointers without
  // checking them.
  ASSERT_TRUE(r.err.ok());
  const ControllerConf& c = r.conf;
  EXPECT_EQ(c.KSInternal, 0);
  EXPECT_EQ(c.Ipaddr, "");
  EXPECT_EQ(c.Kestrova->Port, 9983);
  EXPECT_TRUE(c.Kestrova->Secure);
  EXPECT_EQ(c.Kestrova->UpdateInterval, 60);
  EXPECT_TRUE(c.Kestrova->AutobuildOverlays);
  EXPECT_TRUE(c.Kestrova->EnableHostOverlay);
  EXPECT_FALSE(c.Kestrova->Syslog);
  EXPECT_EQ(c.Kestrova->DataStore, "/var/lib/kestrova");
  EXPECT_EQ(c.Dhcp->Template, "default");
  EXPECT_EQ(c.Dhcp->SystemdName, "dhcpd");
  EXPECT_EQ(c.Tftp->TftpRoot, "/var/lib/tftpboot");
  EXPECT_EQ(c.Tftp->SystemdName, "tftp");
  // Must come before the list is read: an absent list is nullopt, and the default filler is what
  // makes it present and empty.
  ASSERT_TRUE(c.Nfs->ExportsExtended.has_value());
  EXPECT_TRUE(c.Nfs->ExportsExtended->empty());
  EXPECT_EQ(c.Nfs->SystemdName, "nfsd");
  EXPECT_FALSE(detail::Current(c));
  // Ties the helper to the real defaults. Each case run through Check starts from Defaults(), so
  // if this fails, the failures of the other tests say little.
  EXPECT_TRUE(c == Defaults());
}

TEST(FormConfigTest, WhatTheTextHolds) {
  // Absent and null differ at the root: a text of blank lines and comments leaves the defaults,
  // while a lone "---" is a document whose root is null and empties the record, sections included.
  // Only the first document counts, so even the unclosed "[" after the third marker gives no
  // error.
  const Case cases[] = {
      {"blank lines and comments", "\n\n# a comment\n   # another\n", nullptr, ""},
      {"only the first document is read", "kestrova:\n  port: 1\n---\nkestrova:\n  port: 2\n--- [\n",
       [](ControllerConf& c) { c.Kestrova->Port = 1; }, ""},
      {"a lone document marker empties everything", "---\n", [](ControllerConf& c) { c = Emptied(); }, ""},
      {"root ~", "~\n", [](ControllerConf& c) { c = Emptied(); }, ""},
      {"root null", "--- null\n", [](ControllerConf& c) { c = Emptied(); }, ""},
      {"root Null", "Null", [](ControllerConf& c) { c = Emptied(); }, ""},
      {"root NULL", "NULL\n", [](ControllerConf& c) { c = Emptied(); }, ""},
      {"root mapping in text order", "ipaddr: 10.0.0.1\nnetmask: 255.0.0.0\nKS_INTERNAL: 7\nfqdn: a.b\n",
       [](ControllerConf& c) {
         // The keys come in another order than the members, and the four sections, which the text
         // does not name, keep their defaults.
         c.Ipaddr = "10.0.0.1";
         c.Netmask = "255.0.0.0";
         c.KSInternal = 7;
         c.Fqdn = "a.b";
       },
       ""},
      {"root sequence", "- a\n- b\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!seq into kestrovaconf.ControllerConf"},
      {"root scalar", "\n\nhello\n", nullptr,
       kUnmarshal + "line 3: cannot unmarshal !!str `hello` into kestrovaconf.ControllerConf"},
      {"root quoted null", "\"null\"", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `null` into kestrovaconf.ControllerConf"},
      {"unknown keys are ignored, their values never read",
       "Port: 1\nIPADDR: x\nkestrova:\n  Port: 5\n  bogus: {a: [1, 2]}\nnfs:\n  export paths:\n  - Path: /x\n"
       "? [complex, key]\n: value\n",
       [](ControllerConf& c) { c.Nfs->ExportsExtended->push_back(Entry("")); }, ""},
      {"a key given twice: the last value stays", "ipaddr: a\nipaddr: b\n",
       [](ControllerConf& c) { c.Ipaddr = "b"; }, ""},
      {"a section given twice is applied twice", "kestrova:\n  port: 1\nkestrova:\n  secure: false\n",
       [](ControllerConf& c) {
         // The second mapping is decoded over the section the first one left, so port 1 survives
         // beside secure false. In the next case the first "tftp:" makes the section null, so the
         // second has to start a new one: its root directory and unit name are empty, not the
         // defaults.
         c.Kestrova->Port = 1;
         c.Kestrova->Secure = false;
       },
       ""},
      {"absent then given again starts from empty fields", "tftp:\ntftp:\n  enabled: true\n",
       [](ControllerConf& c) {
         *c.Tftp = {true, "", ""};
       },
       ""},
      {"empty and null values give empty values, not defaults",
       "ipaddr:\nkestrova:\n  port:\n  secure: ~\n  datastore: null\n  update interval: Null\n"
       "  host overlay: NULL\n",
       [](ControllerConf& c) {
         // A key that is present but has no value still overrides the default: the port goes from
         // 9983 to 0 and Secure from true to false. Only leaving the key out keeps a default.
         c.Kestrova->Port = 0;
         c.Kestrova->Secure = false;
         c.Kestrova->DataStore = "";
         c.Kestrova->UpdateInterval = 0;
         c.Kestrova->EnableHostOverlay = false;
       },
       ""},
      {"section with no value becomes absent", "nfs:\n", [](ControllerConf& c) { c.Nfs = nullptr; }, ""},
      {"section ~", "dhcp: ~\n", [](ControllerConf& c) { c.Dhcp = nullptr; }, ""},
      {"section null", "kestrova: null\n", [](ControllerConf& c) { c.Kestrova = nullptr; }, ""},
      {"section Null stays present and empty", "tftp: Null\n", [](ControllerConf& c) { *c.Tftp = {}; }, ""},
      {"section NULL: no export list, empty unit name", "nfs: NULL\n", [](ControllerConf& c) { *c.Nfs = {}; },
       ""},
      {"section mapping keeps what it lacks", "kestrova:\n  port: 8080\n",
       [](ControllerConf& c) { c.Kestrova->Port = 8080; }, ""},
      {"export list replaced, entries take only the item's keys",
       "nfs:\n  export paths:\n  - path: /home\n  - path: /srv\n    mount: yes\n    export options: ro\n",
       [](ControllerConf& c) {
         // Defaults are filled before the text is decoded, when the list is still empty, so
         // decoded entries never receive them: "/home" has empty options and Mount false.
         c.Nfs->ExportsExtended = {{Entry("/home"), Entry("/srv", "ro", "", true)}};
       },
       ""},
      {"absent items", "nfs:\n  export paths:\n  -\n  - ~\n  - null\n  - path: /a\n",
       [](ControllerConf& c) {
         // Items that are empty, "~" or "null" keep their place as null pointers, so code that
         // walks the list must check each entry before reading it.
         c.Nfs->ExportsExtended = {{nullptr, nullptr, nullptr, Entry("/a")}};
       },
       ""},
      {"Null and NULL items are empty entries", "nfs:\n  export paths: [Null, NULL]\n",
       [](ControllerConf& c) {
         // "Null" and "NULL" give a present entry with empty fields, not a null pointer. Sections
         // behave the same way, whereas the list itself becomes absent for "NULL". In the next
         // case items of a wrong type leave no placeholder: six items give one entry and five
         // mismatches.
         c.Nfs->ExportsExtended = {{Entry(""), Entry("")}};
       },
       ""},
      {"items that are not mappings are dropped",
       "nfs:\n  export paths:\n  - text\n  - 5\n  - [a]\n  - \"null\"\n  - '~'\n  - path: /kept\n",
       [](ControllerConf& c) { c.Nfs->ExportsExtended = {{Entry("/kept")}}; },
       kUnmarshal + "line 3: cannot unmarshal !!str `text` into kestrovaconf.NfsExportConf\n"
                    "  line 4: cannot unmarshal !!int `5` into kestrovaconf.NfsExportConf\n"
                    "  line 5: cannot unmarshal !!seq into kestrovaconf.NfsExportConf\n"
                    "  line 6: cannot unmarshal !!str `null` into *kestrovaconf.NfsExportConf\n"
                    "  line 7: cannot unmarshal !!str `~` into *kestrovaconf.NfsExportConf"},
      {"export list as an empty flow sequence stays present", "nfs:\n  export paths: []\n", nullptr, ""},
      {"export list with no value becomes absent", "nfs:\n  export paths:\n",
       [](ControllerConf& c) { c.Nfs->ExportsExtended.reset(); }, ""},
      {"export list NULL becomes absent", "nfs:\n  export paths: NULL\n",
       [](ControllerConf& c) { c.Nfs->ExportsExtended.reset(); }, ""},
      {"export list given twice is replaced again",
       "nfs:\n  export paths: [{path: /a}, {path: /b}]\n  export paths: [{path: /c}]\n",
       [](ControllerConf& c) { c.Nfs->ExportsExtended = {{Entry("/c")}}; }, ""},
      {"merge key applies the mapping in its place",
       "base: &b {port: 1, syslog: true}\nkestrova:\n  port: 2\n  <<: *b\n  datastore: /d\n",
       [](ControllerConf& c) {
         // The merge acts where it stands: port is first 2, then the merged mapping sets it to 1.
         // The next case has the merge first, so its own port 2 stays. The key "base" belongs to
         // no field and is ignored, yet its anchor can be used.
         c.Kestrova->Port = 1;
         c.Kestrova->Syslog = true;
         c.Kestrova->DataStore = "/d";
       },
       ""},
      {"keys after a merge override it", "base: &b {port: 1}\nkestrova:\n  <<: *b\n  port: 2\n",
       [](ControllerConf& c) { c.Kestrova->Port = 2; }, ""},
      {"merge of a sequence: the first mapping wins",
       "a: &a {port: 1}\nb: &b {port: 2, secure: false}\nkestrova:\n  <<: [*a, *b]\n",
       [](ControllerConf& c) {
         // Port comes from the first mapping and Secure from the second, the only one that has it.
         // The sequence is applied from its last item to its first, so port is 2 and then 1.
         c.Kestrova->Port = 1;
         c.Kestrova->Secure = false;
       },
       ""},
      {"merge into export entries",
       "d: &d {export options: ro, mount: true}\nnfs:\n  export paths:\n  - {<<: *d, path: /a}\n  - <<: *d\n",
       [](ControllerConf& c) {
         // The second item consists of the merge alone, so its path stays empty.
         c.Nfs->ExportsExtended = {{Entry("/a", "ro", "", true), Entry("", "ro", "", true)}};
       },
       ""},
      {"an alias stands for its anchor's node",
       "ipaddr: &ip 10.1.1.1\nnetmask: *ip\nkestrova: &k\n  port: 5\ndhcp: {template: *ip}\n",
       [](ControllerConf& c) {
         // One anchored text reaches three fields, one of them inside a section. The anchor on the
         // kestrova mapping itself has no effect on how it is decoded.
         c.Ipaddr = c.Netmask = c.Dhcp->Template = "10.1.1.1";
         c.Kestrova->Port = 5;
       },
       ""},
      {"an alias to a null section makes it absent", "n: &n ~\nnfs: *n\n",
       [](ControllerConf& c) { c.Nfs = nullptr; }, ""},
  };
  for (const Case& c : cases) Check(c);
}

TEST(FormConfigTest, AcceptedValuesByFieldType) {
  // These helpers capture their argument by value, because the function they return runs later,
  // inside Check, when the argument is gone.
  auto port = [](std::int64_t v) { return [v](ControllerConf& c) { c.Kestrova->Port = v; }; };
  auto secure = [](bool v) { return [v](ControllerConf& c) { c.Kestrova->Secure = v; }; };
  auto comment = [](std::string v) { return [v](ControllerConf& c) { c.Comment = v; }; };
  auto portMismatch = [](const std::string& shown) {
    return kUnmarshal + "line 2: cannot unmarshal " + shown + " into int";
  };
  // Quoting makes a number a string, which an integer field refuses. An explicit !!int on the
  // quoted "5" turns it back into a number, while !!str on a plain 5 makes it a mismatch.
  const Case cases[] = {
      {"quoted number", "kestrova:\n  port: \"9983\"\n", nullptr, portMismatch("!!str `9983`")},
      {"single-quoted number", "kestrova:\n  port: '1'\n", nullptr, portMismatch("!!str `1`")},
      {"mapping", "kestrova:\n  port: {a: 1}\n", nullptr, portMismatch("!!map")},
      {"sequence", "kestrova:\n  port:\n  - 1\n", nullptr,
       kUnmarshal + "line 3: cannot unmarshal !!seq into int"},
      {"explicit str tag", "kestrova:\n  port: !!str 5\n", nullptr, portMismatch("!!str `5`")},
      {"explicit int tag on a quoted number", "kestrova:\n  port: !!int \"5\"\n", port(5), ""},
      {"non-specific tag", "kestrova:\n  port: ! 5\n", nullptr, portMismatch("! `5`")},
  };
  for (const Case& c : cases) Check(c);

  // Secure is true by default, so the text sets it to false first; otherwise the case would pass
  // even if "true" were never read.
  const Case bools[] = {
      {"true words", "kestrova:\n  secure: false\n  secure: true\n", secure(true), ""},
      {"quoted word", "kestrova:\n  secure: \"true\"\n", nullptr,
       kUnmarshal + "line 2: cannot unmarshal !!str `true` into bool"},
  };
  for (const Case& c : bools) Check(c);

  // A text field takes any scalar and refuses only mappings and sequences. The literal block keeps
  // both line feeds, the folded one with "-" joins its lines by a space and drops the last line
  // feed, and the !!binary value "aGk=" is decoded to "hi".
  const Case texts[] = {
      {"quoted null is the four letters", "comment: \"null\"\n", comment("null"), ""},
      {"single quotes", "comment: 'it''s'\n", comment("it's"), ""},
      {"double-quote escapes", "comment: \"a\\tb\\n\\u00e9\"\n", comment("a\tb\n\xc3\xa9"), ""},
      {"literal block", "comment: |\n  one\n  two\n", comment("one\ntwo\n"), ""},
      {"folded block", "comment: >-\n  one\n  two\n", comment("one two"), ""},
      {"plain over two lines", "comment: one\n  two\n", comment("one two"), ""},
      {"non-ASCII after non-ASCII", "fqdn: \xc3\xa9\xc3\xa9\ncomment: \xe2\x82\xac x\n",
       [](ControllerConf& c) {
         // The expected values are the UTF-8 bytes of the text unchanged: two characters of two
         // bytes each, then one of three bytes.
         c.Fqdn = "\xc3\xa9\xc3\xa9";
         c.Comment = "\xe2\x82\xac x";
       },
       ""},
      {"binary", "comment: !!binary aGk=\n", comment("hi"), ""},
      {"int tag that fits", "comment: !!int 5\n", comment("5"), ""},
      {"custom tag", "comment: !mine x\n", comment("x"), ""},
      {"mapping", "comment: {a: b}\n", nullptr, kUnmarshal + "line 1: cannot unmarshal !!map into string"},
      {"sequence", "comment: [a]\n", nullptr, kUnmarshal + "line 1: cannot unmarshal !!seq into string"},
  };
  for (const Case& c : texts) Check(c);

  // The type in the message depends on the text. A quoted "null" or "~" is refused with the
  // pointer type, shown with a "*", while other texts, the quoted "Null" and the empty one among
  // them, name the record. In each case the section or list keeps its defaults.
  const Case sections[] = {
      {"text", "nfs: foo\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `foo` into kestrovaconf.NfsConf"},
      {"number", "kestrova: 5\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!int `5` into kestrovaconf.KestrovaConf"},
      {"sequence", "dhcp: [a]\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!seq into kestrovaconf.DhcpConf"},
      {"quoted null", "nfs: \"null\"\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `null` into *kestrovaconf.NfsConf"},
      {"quoted ~", "tftp: '~'\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `~` into *kestrovaconf.TftpConf"},
      {"quoted Null", "tftp: \"Null\"\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `Null` into kestrovaconf.TftpConf"},
      {"quoted empty", "tftp: \"\"\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `` into kestrovaconf.TftpConf"},
      {"export list as mapping", "nfs:\n  export paths: {path: /a}\n", nullptr,
       kUnmarshal + "line 2: cannot unmarshal !!map into []*kestrovaconf.NfsExportConf"},
      {"export list as text", "nfs:\n  export paths: /a\n", nullptr,
       kUnmarshal + "line 2: cannot unmarshal !!str `/a` into []*kestrovaconf.NfsExportConf"},
      {"export list as quoted null", "nfs:\n  export paths: 'null'\n", nullptr,
       kUnmarshal + "line 2: cannot unmarshal !!str `null` into []*kestrovaconf.NfsExportConf"},
  };
  for (const Case& c : sections) Check(c);
}

// Every text of the resolution table, plain, in a field of each type: an
// integer field takes integers and floats' whole parts that fit in 64 bits,
// a truth field the truth words, a text field every text as it is written;
// null leaves the field empty; everything else is a mismatch that names the
// text's tag and shows at most its first seven bytes of more than ten.
TEST(FormConfigTest, EveryPlainFormInEveryFieldType) {
  for (const yaml::testdata::PlainForm& form : yaml::testdata::kPlainForms) {
    const std::string text(form.text);
    if (text == "-") continue;  // after "key: " a sequence entry, not a text
    // The tag comes from the table, so a mismatch also checks how the text was resolved, not just
    // that it was refused.
    const std::string shown = "!!" + std::string(yaml::TagName(form.tag)) + " `" +
                              (text.size() > 10 ? text.substr(0, 7) + "..." : text) + "`";
    const bool null = form.tag == yaml::Tag::kNull;
    // A number for which the table holds no value does not fit the field, so it goes to the
    // mismatch branch below although its tag is numeric.
    const bool number = (form.tag == yaml::Tag::kInt || form.tag == yaml::Tag::kFloat) && form.value;
    // Held in a variable because the case keeps only a pointer to the name; a temporary made
    // inside the braces would be easy to break when this is rearranged.
    const std::string port_name = "port: " + text;
    if (number || null) {
      // Null gives 0, not the default port 9983.
      const std::int64_t port = number ? *form.value : 0;
      Check({port_name.c_str(), "kestrova:\n  port: " + text + "\n",
             [port](ControllerConf& c) { c.Kestrova->Port = port; }, ""});
    } else {
      Check({port_name.c_str(), "kestrova:\n  port: " + text + "\n", nullptr,
             kUnmarshal + "line 2: cannot unmarshal " + shown + " into int"});
    }
    const bool truth = form.tag == yaml::Tag::kBool;
    const std::string secure_name = "secure: " + text;
    if (truth || null) {
      // The order matters: the value is read only for a truth word, since a null form need not
      // hold one. Null therefore gives false, although the default is true.
      const bool on = truth && *form.value == 1;
      Check({secure_name.c_str(), "kestrova:\n  secure: " + text + "\n",
             [on](ControllerConf& c) { c.Kestrova->Secure = on; }, ""});
    } else {
      Check({secure_name.c_str(), "kestrova:\n  secure: " + text + "\n", nullptr,
             kUnmarshal + "line 2: cannot unmarshal " + shown + " into bool"});
    }
    // Numbers and truth words keep their spelling in a text field; only null turns into the empty
    // text.
    const std::string kept = null ? "" : text;
    const std::string comment_name = "comment: " + text;
    Check({comment_name.c_str(), "comment: " + text + "\n", [kept](ControllerConf& c) { c.Comment = kept; },
           ""});
  }
}

TEST(FormConfigTest, MismatchFormats) {
  // Ten bytes are shown whole and eleven are cut to seven. Six two-byte characters make twelve
  // bytes, so the cut falls inside the fourth character and leaves its first byte, \xc3, before
  // the dots.
  const Case cases[] = {
      {"the example", "kestrova:\n  port: 1\n  secure: 1\n", [](ControllerConf& c) { c.Kestrova->Port = 1; },
       "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!int `1` into bool"},
      {"ten bytes shown whole", "kestrova:\n  port: abcdefghij\n", nullptr,
       kUnmarshal + "line 2: cannot unmarshal !!str `abcdefghij` into int"},
      {"eleven bytes cut to seven", "kestrova:\n  port: elevenchars\n", nullptr,
       kUnmarshal + "line 2: cannot unmarshal !!str `elevenc...` into int"},
      {"the cut counts bytes",
       "comment: x\nkestrova:\n  port: \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n",
       [](ControllerConf& c) { c.Comment = "x"; },
       kUnmarshal + "line 3: cannot unmarshal !!str `\xc3\xa9\xc3\xa9\xc3\xa9\xc3...` into int"},
      {"two mismatches in text order, the rest applied",
       "ipaddr: 1.2.3.4\nkestrova:\n  secure: 2\n  port: 7\ndhcp:\n  enabled: [x]\n  template: t\n",
       [](ControllerConf& c) {
         // Both bad values stand before good ones in their sections, which shows that a mismatch
         // skips only its own field: Secure and Enabled keep their defaults, while port 7 and
         // template "t" are applied.
         c.Ipaddr = "1.2.3.4";
         c.Kestrova->Port = 7;
         c.Dhcp->Template = "t";
       },
       kUnmarshal +
           "line 3: cannot unmarshal !!int `2` into bool\n  line 6: cannot unmarshal !!seq into bool"},
      {"the line is where the value begins", "kestrova:\n  port:\n\n    abc\n", nullptr,
       kUnmarshal + "line 4: cannot unmarshal !!str `abc` into int"},
      {"an alias reports its anchor's line", "x: &x nope\nkestrova:\n  port: *x\n", nullptr,
       kUnmarshal + "line 1: cannot unmarshal !!str `nope` into int"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(FormConfigTest, MalformedTextIsRefusedAsAWhole) {
  // No change is listed, because each of these texts must leave exactly the defaults.
  struct {
    const char* name;
    std::string text;
    std::string err;
  } cases[] = {
      {"unclosed quote", "ipaddr: 1.2.3.4\ncomment: \"open\n",
       "yaml: line 3: found unexpected end of stream"},
      {"tab indentation", "kestrova:\n\tport: 1\n",
       "yaml: line 2: found character that cannot start any token"},
      {"unknown alias", "ipaddr: 1.2.3.4\nnetmask: *nowhere\n",
       "yaml: line 2: unknown anchor 'nowhere' referenced"},
      {"bad indentation", "kestrova:\n  port: 1\n secure: true\n", "yaml: line 3: did not find expected key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormResult r = FormConfig(c.text);
    EXPECT_EQ(r.err.message(), c.err);
    EXPECT_TRUE(r.conf == Defaults());
  }
}

TEST(FormConfigTest, RefusalsStopWhereTheyOccur) {
  // These texts are well-formed, so decoding starts and stops at the refused value. Keys before it
  // stay applied, and those after it are never reached.
  const Case cases[] = {
      {"merge of a scalar", "ipaddr: a\nkestrova:\n  port: 1\n  <<: 5\n  secure: false\nnetmask: b\n",
       [](ControllerConf& c) {
         // Secure and Netmask are not listed: their keys follow the refused merge, so they keep
         // the default true and the empty text.
         c.Ipaddr = "a";
         c.Kestrova->Port = 1;
       },
       "yaml: map merge requires map or sequence of maps as the value"},
      {"merge of a sequence holding a scalar, later mappings applied first",
       "m: &m {port: 3}\nkestrova:\n  <<: [5, *m]\n", [](ControllerConf& c) { c.Kestrova->Port = 3; },
       "yaml: map merge requires map or sequence of maps as the value"},
      {"an anchor containing its own alias", "ipaddr: a\nkestrova: &k\n  port: 4\n  <<: *k\n",
       [](ControllerConf& c) {
         // Port 4 is applied before the merge reaches the alias to the mapping it stands in, which
         // would otherwise never end.
         c.Ipaddr = "a";
         c.Kestrova->Port = 4;
       },
       "yaml: anchor 'k' value contains itself"},
  };
  for (const Case& c : cases) Check(c);

  // A core tag that its text does not fit, between two keys.
  const struct {
    const char* line;
    // Unlike mismatches, these messages have no common head and no line number. The base64 text is
    // refused because its seven characters lack the padding to a multiple of four.
    const char* err;
  } tags[] = {
      {"fqdn: !!int x", "yaml: cannot decode !!str `x` as a !!int"},
      {"kestrova: {port: !!bool maybe}", "yaml: cannot decode !!str `maybe` as a !!bool"},
      {"comment: !!float abc", "yaml: cannot decode !!str `abc` as a !!float"},
      {"comment: !!null foo", "yaml: cannot decode !!str `foo` as a !!null"},
      {"comment: !!binary aGVsbG8", "yaml: !!binary value contains invalid base64 data"},
  };
  for (const auto& t : tags) {
    // The line serves as both name and text. It stands between two good keys, so ipaddr must be
    // set and netmask must stay empty.
    Check({t.line, std::string("ipaddr: a\n") + t.line + "\nnetmask: b\n",
           [](ControllerConf& c) { c.Ipaddr = "a"; }, t.err});
  }
}

}  // namespace
}  // namespace kestrovaconf
