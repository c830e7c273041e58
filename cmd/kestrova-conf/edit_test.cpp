// Process-level tests of kestrova-conf set, unset, get, diff, keys and
// explain: each edit changes exactly the bytes of the changed values, a file
// the editor cannot change in place or a value the check refuses leaves the
// file as it was, and set followed by get gives the value back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmd/kestrova-conf/testing/run_kestrova_conf.hpp"

namespace kestrova_conf::testing {
namespace {

using print_mnts::testing::RunResult;

using test_support::ReadFile;

// A hand-written file: comments above and after values, a blank line, four
// columns of indentation in one section, quoted values, the list indented
// under its key with a comment between entries, CR-less LF breaks.
const std::string kHand =
    "# controller\n"
    "ipaddr: 10.0.0.1   # the address\n"
    "netmask: 255.255.0.0\n"
    "kestrova:\n"
    "    port: 9983 # port\n"
    "    # data\n"
    "    datastore: '/var/lib/kestrova'\n"
    "\n"
    "nfs:\n"
    "  export paths:\n"
    "    - path: /home   # homes\n"
    "      mount: true\n"
    "    # second\n"
    "    - path: /opt\n"
    "  systemd name: nfs-server\n";

// `s` with `from` replaced by `to` once.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // Only the first occurrence is found, so `from` has to be long enough to be unique where the
  // match matters: `path: /opt` picks the second entry, while `path: ` alone would hit the first.
  std::size_t at = s.find(from);
  // An EXPECT rather than an ASSERT, since gtest's fatal assertions need a function returning
  // void. The mistyped `from` is reported as a test failure and the function goes on.
  EXPECT_NE(at, std::string::npos) << from;
  // std::string::replace throws std::out_of_range when given npos, so a missing `from` leaves the
  // text as it is.
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Expected texts are derived from kHand instead of written out, so each case names just the bytes
// that may differ, and a stray change anywhere else in the file fails the whole-text comparison.
std::string Hand(const std::string& from, const std::string& to) { return Replace(kHand, from, to); }

// Each case runs one command on its own copy of kHand and compares the whole file. For
// `kestrova.port=9984` the expected line is `    port: 9984 # port`: the indentation, the blank
// and the comment must survive, as must every other line. Several arguments go into one run,
// because ChangeFile applies them as one list of changes, which is how two pairs can fill the same
// new list entry.
TEST(EditTest, SetAndUnsetChangeOnlyTheValuesBytes) {
  struct {
    std::string label;
    std::string command;
    std::vector<std::string> args;
    std::string after;
  } cases[] = {
      {"a value: the comment after it stays", "set", {"kestrova.port=9984"}, Hand("port: 9983", "port: 9984")},
      {"a quoted value becomes plain", "set", {"kestrova.datastore=/srv/k"},
       Hand("'/var/lib/kestrova'", "/srv/k")},
      {"a missing key goes after the section's last key, at its indentation", "set", {"kestrova.syslog=true"},
       Hand("datastore: '/var/lib/kestrova'\n", "datastore: '/var/lib/kestrova'\n    syslog: true\n")},
      {"a text that YAML 1.1 reads as a truth value is quoted", "set", {"nfs.systemd name=yes"},
       Hand("nfs-server", "'yes'")},
      {"texts that plain would misread are quoted", "set", {"kestrova.datastore=#x"}, Hand("'/var/lib/kestrova'", "'#x'")},
      {"a colon and blank", "set", {"kestrova.datastore=a: b"}, Hand("'/var/lib/kestrova'", "'a: b'")},
      {"an empty text", "set", {"kestrova.datastore="}, Hand("'/var/lib/kestrova'", "''")},
      {"a leading blank", "set", {"kestrova.datastore= /x"}, Hand("'/var/lib/kestrova'", "' /x'")},
      {"a missing section goes at the end, at the file's indentation", "set", {"tftp.tftproot=/tftp"},
       kHand + "tftp:\n    tftproot: /tftp\n"},
      {"an entry's value", "set", {"nfs.export paths[1].path=/srv"}, Hand("path: /opt", "path: /srv")},
      {"N equal to the number of entries appends one", "set", {"nfs.export paths[2].path=/srv"},
       Hand("    - path: /opt\n", "    - path: /opt\n    - path: /srv\n")},
      {"pairs for one new entry", "set", {"nfs.export paths[2].path=/srv", "nfs.export paths[2].mount=true"},
       Hand("    - path: /opt\n", "    - path: /opt\n    - path: /srv\n      mount: true\n")},
      {"several pairs are one change", "set", {"kestrova.port=1", "ipaddr=10.0.0.2"},
       Replace(Hand("port: 9983", "port: 1"), "10.0.0.1", "10.0.0.2")},
      {"unset: the key's line and its comment go, the comment above stays", "unset", {"kestrova.port"},
       Hand("    port: 9983 # port\n", "")},
      {"unset an entry", "unset", {"nfs.export paths[1]"}, Hand("    - path: /opt\n", "")},
      {"unset the first key on an entry's line keeps the entry", "unset", {"nfs.export paths[0].path"},
       Hand("- path: /home   # homes\n", "-\n")},
      {"unset an absent key is no error", "unset", {"dhcp.template", "kestrova.secure"}, kHand},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The file is written anew for every case, as the previous one has changed it. Mode 0640
    // differs from the 0644 that a new file gets under the common umask 022, so a replacement that
    // forgot to carry the mode over would show.
    std::string file = dir.Write("hand.conf", kHand, 0640);
    std::vector<std::string> args{"-f", file};
    // The options go first: the `+` in the getopt string of set and unset ends option parsing at
    // the first operand, so a `-f` after a KEY=VALUE would be taken as another operand.
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunConf(c.command, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(ReadFile(file), c.after);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 07777 takes in the set-user-ID, set-group-ID and sticky bits besides the
    // permissions, so none of those may appear either.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode is kept";
  }
}

// The cases cover both ways a value gets into the file: `kestrova.port` and `kestrova.datastore`
// replace a value that kHand has, the others add a key, a section or a list entry. The texts are
// chosen to be awkward in YAML: written plain, `a: b # c` would lose its end to a comment, and the
// last one holds both kinds of quotes, so no quoting style can take it without escaping.
TEST(EditTest, SetThenGetGivesTheValueBack) {
  struct {
    std::string key;
    std::string value;
  } cases[] = {
      {"kestrova.port", "9984"},      {"kestrova.secure", "false"}, {"dhcp.template", "yes"},
      {"comment", "a: b # c"},        {"fqdn", ""},                {"nfs.export paths[0].export options", "ro"},
      {"nfs.export paths[2].path", "/srv"}, {"kestrova.datastore", "'quoted' \"twice\""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    std::string file = dir.Write("hand.conf", kHand, 0644);
    RunResult set = RunConf("set", {"-f", file, c.key + "=" + c.value});
    // Fatal, because after a failed set the get below would read the untouched file and report a
    // second, misleading failure.
    ASSERT_EQ(set.exit_status, 0) << set.err;
    RunResult get = RunConf("get", {"-f", file, c.key});
    EXPECT_EQ(get.exit_status, 0) << get.err;
    // get prints the value itself, without the quotes the file may need, and ends it with one line
    // break.
    EXPECT_EQ(get.out, c.value + "\n");
  }
}

// The status tells where the edit was stopped. It is 2 when an operand is refused or the text
// cannot be edited in place, and 1 when the edit worked but the check of the new text failed. With
// two pairs, both are applied in memory and checked together, so the good `kestrova.port=1` is not
// written when `kestrova.secure=maybe` fails.
TEST(EditTest, RefusedEditsLeaveTheFileAsItWas) {
  struct {
    std::string label;
    std::string text;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"a flow mapping holding the key", "kestrova: {port: 1}\n", {"kestrova.port=2"}, 2, "a flow mapping on line 1"},
      {"anchors and aliases", "base: &b 5\nkestrova:\n  port: *b\n", {"kestrova.port=2"}, 2,
       "line 1: an anchor, alias or tag"},
      {"a key given twice", "kestrova:\n  port: 1\n  port: 2\n", {"kestrova.port=3"}, 2, "given more than once"},
      {"a block scalar", "comment: |\n  two\n  lines\n", {"kestrova.port=3"}, 2, "line 1: a block scalar"},
      {"a flow list of entries", "nfs:\n  export paths: [{path: /a}]\n", {"nfs.export paths[0].path=/b"}, 2,
       "a flow list on line 2"},
      {"an entry past the end", kHand, {"nfs.export paths[5].path=/b"}, 2, "entry 5 of `export paths` does not exist"},
      {"a value of the wrong kind fails the check", kHand, {"kestrova.port=abc"}, 1, "[type-mismatch]"},
      {"one bad pair stops all", kHand, {"kestrova.port=1", "kestrova.secure=maybe"}, 1, "[type-mismatch]"},
      {"--strict refuses warnings", kHand, {"--strict", "kestrova.port=70000"}, 1, "[bad-port]"},
      {"an unknown key", kHand, {"kestrova.prot=1"}, 2, "did you mean `kestrova.port`?"},
      {"a section is no value", kHand, {"kestrova=1"}, 2, "names no value"},
      {"no KEY=VALUE", kHand, {"kestrova.port"}, 2, "is no KEY=VALUE"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = dir.Write("k.conf", c.text, 0644);
    std::vector<std::string> args{"-f", file};
    // `--strict` in a case's arguments still counts as an option here, since only `-f` and its
    // value stand before it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunConf("set", args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(file), c.text);
  }
}

// Another program that does not take the file's lock changes the file while
// edit runs the editor: edit writes nothing, says so and keeps the edited
// copy, and the file holds the other program's text. The editor here is a
// script that edits the copy and then plays the other program.
TEST(EditTest, EditWritesNothingOverAChangeMadeMeanwhile) {
  // All three rewrites must be noticed, each in its own way. The first keeps the inode and the
  // length (`2222` for `1111`), so only comparing the contents reveals it; the second keeps the
  // inode but makes the file longer; the third renames a new file over the path, so the path no
  // longer leads to the inode that edit holds open.
  const std::string original = "kestrova:\n  port: 1111\n";
  struct {
    std::string label;
    std::string other;  // what the other program does to the file "$1"
    std::string after;  // the file's text afterwards
  } cases[] = {
      {"rewritten in place, as long as before", "printf 'kestrova:\\n  port: 2222\\n' >\"$1\"",
       "kestrova:\n  port: 2222\n"},
      {"a line appended in place", "printf '# note\\n' >>\"$1\"", original + "# note\n"},
      {"replaced by a new file", "printf 'kestrova: {}\\n' >\"$1.new\" && mv \"$1.new\" \"$1\"",
       "kestrova: {}\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = dir.Write("k.conf", original, 0644);
    // The editor is given the file's path ($1) ahead of the copy ($2) that edit adds.
    const std::string editor = dir.Write(
        "editor.sh", "#!/bin/sh\nprintf 'kestrova:\\n  port: 3333\\n' >\"$2\" && " + c.other + "\n", 0755);
    // The outer shell gets the editor script as $1, the program as $2 and the file as $3, and sets
    // VISUAL to the script and the file. RunEditor then appends the copy as one more argument, so
    // the script sees the file as $1 and the copy as $2. VISUAL is split at blanks by the shell
    // that runs it, so neither path may contain one. `--no-terminal` skips the terminal check,
    // which would otherwise end edit before the editor starts.
    print_mnts::testing::RunOptions o;
    o.args = {
        "-c", "VISUAL=\"$1 $3\" exec \"$2\" edit --no-terminal -f \"$3\"", "sh", editor, KESTROVA_CONF_BIN,
        file};
    // edit waits for its editor without any limit of its own, so the limit has to be set here.
    o.timeout_seconds = 60;
    const RunResult r = print_mnts::testing::RunProcess("/bin/sh", o);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("was changed by another program while it was edited; nothing written"),
              std::string::npos)
        << r.err;
    // The file must hold the other program's text exactly, with no trace of port 3333 from the
    // edited copy.
    EXPECT_EQ(ReadFile(file), c.after);
    // The edited copy is kept, and named.
    const std::size_t named = r.err.find("the edited copy is ");
    // Fatal, as the position is used in the substr below, which needs a real match.
    ASSERT_NE(named, std::string::npos) << r.err;
    // 19 is the length of `the edited copy is `, so what remains begins with the path; the next
    // line cuts it at the end of the message's line.
    std::string copy = r.err.substr(named + 19);
    copy = copy.substr(0, copy.find('\n'));
    // The copy must hold the administrator's edit, which is the only place it survives once the
    // write is refused. edit does not remove the copy on this path, so the test does.
    EXPECT_EQ(ReadFile(copy), "kestrova:\n  port: 3333\n");
    ::unlink(copy.c_str());
  }
}

// With dry-run, ChangeFile returns after printing and before it compares or writes anything. The
// edit is still checked first, so a refused one would print no text on standard output.
TEST(EditTest, DryRunPrintsTheTextOrTheDiffAndWritesNothing) {
  TempDir dir;
  std::string file = dir.Write("k.conf", kHand, 0644);
  RunResult text = RunConf("set", {"-f", file, "--dry-run", "kestrova.port=1"});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(text.out, Hand("port: 9983", "port: 1"));
  // With both options the diff replaces the full text on standard output. `-n` is the short form
  // of `--dry-run`.
  RunResult diff = RunConf("set", {"-f", file, "-n", "--diff", "kestrova.port=1"});
  EXPECT_EQ(diff.exit_status, 0) << diff.err;
  EXPECT_EQ(diff.out, "--- " + file + "\n+++ " + file +
                          "\n@@ -2,7 +2,7 @@\n ipaddr: 10.0.0.1   # the address\n netmask: 255.255.0.0\n kestrova:\n"
                          "-    port: 9983 # port\n+    port: 1 # port\n     # data\n"
                          "     datastore: '/var/lib/kestrova'\n \n");
  // Read after both runs, so it covers the dry run with and without the diff.
  EXPECT_EQ(ReadFile(file), kHand);
}

// ReadForEdit treats a file that does not exist as empty text, not as an error, so set builds the
// section and the key from nothing, indented by two columns as there is no file to take a width
// from.
TEST(EditTest, SetCreatesAMissingFileAsTheUmaskSays) {
  TempDir dir;
  std::string file = dir.Path("new.conf");
  print_mnts::testing::RunOptions o;
  // The umask is set in a child shell, which leaves the test process's own umask alone. `sh` fills
  // $0, so "$@" begins with the program to run.
  o.args = {"-c", "umask 027; exec \"$@\"", "sh", KESTROVA_CONF_BIN, "set", "-f", file, "kestrova.port=1234"};
  RunResult r = print_mnts::testing::RunProcess("/bin/sh", o);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(ReadFile(file), "kestrova:\n  port: 1234\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 0666 without the bits of umask 027 is 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Status 1 means the key is known but there is no value to give, because the entry or section is
// not there or the file is refused; 2 means the key itself is unknown. Defaults count as values:
// `mount`, left out of the second entry, prints `false` with status 0.
TEST(EditTest, GetPrintsWhatTheStartUpWouldUse) {
  struct {
    std::string label;
    std::string text;
    std::string key;
    int status;
    std::string out;
  } cases[] = {
      {"a value of the file", kHand, "kestrova.port", 0, "9983\n"},
      {"a default", kHand, "kestrova.update interval", 0, "60\n"},
      {"an empty text", kHand, "comment", 0, "\n"},
      {"an entry's key the file leaves out", kHand, "nfs.export paths[1].mount", 0, "false\n"},
      {"an entry past the end", kHand, "nfs.export paths[2].path", 1, ""},
      {"an absent section", "dhcp:\n", "dhcp.template", 1, ""},
      {"a file the start-up refuses", "kestrova: [\n", "kestrova.port", 1, ""},
      {"an unknown key", kHand, "kestrova.prot", 2, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = dir.Write("k.conf", c.text, 0644);
    RunResult r = RunConf("get", {"-f", file, c.key});
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    // The output is compared whole, so a failing get must keep standard output empty and a script
    // capturing it never takes a message for a value.
    EXPECT_EQ(r.out, c.out);
  }
}

// The statuses follow the custom of diff(1): 0 for no difference, 1 for some, 2 for trouble.
TEST(EditTest, DiffComparesTheEffectiveSettings) {
  TempDir dir;
  std::string a = dir.Write("a.conf", "ipaddr: 10.0.0.1\nnetmask: 255.0.0.0\n", 0644);
  // Differs from the first file in its text only: 9983 is the default port, so writing it out
  // changes no setting.
  std::string same = dir.Write("same.conf", "# same, written out\nipaddr: 10.0.0.1\nnetmask: 255.0.0.0\n"
                                             "kestrova:\n  port: 9983\n", 0644);
  std::string b = dir.Write("b.conf", "ipaddr: 10.0.0.1\nnetmask: 255.0.0.0\nkestrova:\n  port: 1\n"
                                      "dhcp:\n  template: 'yes'\n", 0644);
  RunResult none = RunConf("diff", {a, same});
  EXPECT_EQ(none.exit_status, 0) << none.out;
  EXPECT_EQ(none.out, "");
  RunResult some = RunConf("diff", {a, b});
  EXPECT_EQ(some.exit_status, 1);
  // A key that the first file does not set shows as `default` when it has no value to print,
  // whereas the port shows its default 9983. The text form quotes `yes` as YAML would need it.
  EXPECT_EQ(some.out, "kestrova.port: 9983 -> 1\ndhcp.template: default -> 'yes'\n");
  RunResult json = RunConf("diff", {"--format=json", a, b});
  EXPECT_EQ(json.exit_status, 1);
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["differences"].size(), 2u);
  // Differences come in the same order as in the text form, so index 1 is `dhcp.template`; the
  // JSON value is the bare text, without the YAML quotes.
  EXPECT_EQ(j["differences"][1]["new"], "yes");
  RunResult missing = RunConf("diff", {a, dir.Write("bad.conf", "kestrova: [\n", 0644)});
  EXPECT_EQ(missing.exit_status, 2);
}

TEST(EditTest, CheckAndShowTakeTheFileThroughDashF) {
  TempDir dir;
  // The added key is unknown to the schema, which is a warning: check passes with status 0 and
  // fails with 1 only under `--strict`.
  std::string file = dir.Write("k.conf", kHand + "kestrova_extra: 1\n", 0644);
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"check", "-f", file}, 0, "unknown key `kestrova_extra`"},
      {{"check", "--file=" + file, "--strict"}, 1, "[unknown-key]"},
      {{"show", "-f", file, "--no-probe", "--changed"}, 0, "systemd name: nfs-server"},
      {{"check", "-f", file, file}, 0, "unknown key `kestrova_extra`"},
      {{"show", "-f", file, file}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // This form of RunConf takes the command as the first element of the arguments, so one table
    // can mix check and show.
    RunResult r = RunConf(c.args);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

TEST(EditTest, KeysAndExplainDescribeEveryKey) {
  RunResult keys = RunConf("keys", {"--format=json"});
  // Fatal, since parsing the output of a failed run would throw instead of giving a readable
  // failure.
  ASSERT_EQ(keys.exit_status, 0);
  nlohmann::json j = nlohmann::json::parse(keys.out);
  bool port = false;
  for (const auto& k : j) {
    EXPECT_FALSE(k["description"].get<std::string>().empty()) << k["key"];
    // Every key that keys lists, explain explains.
    std::string key = k["key"];
    // Keys inside a list are printed with the placeholder `[N]`; it becomes a concrete index, so a
    // key like `nfs.export paths[N].path` is asked for as `nfs.export paths[0].path`.
    std::size_t n = key.find("[N]");
    if (n != std::string::npos) key.replace(n, 3, "[0]");
    EXPECT_EQ(RunConf("explain", {key}).exit_status, 0) << key;
    // Stays true once one entry matches in all three fields. The default is compared as the text
    // `9983`, not as a number.
    port = port || (k["key"] == "kestrova.port" && k["default"] == "9983" && k["kind"] == "int");
  }
  // Fails when the port is missing from the list as well as when its kind or default is wrong.
  EXPECT_TRUE(port);
  RunResult explain = RunConf("explain", {"kestrova.port"});
  // The three checks take one part each of the explanation: the accepted range, the name of the
  // check's finding for a port outside it, and an example with the key nested under its section.
  EXPECT_NE(explain.out.find("bounds:      from 1 to 65535\n"), std::string::npos) << explain.out;
  EXPECT_NE(explain.out.find("bad-port"), std::string::npos);
  EXPECT_NE(explain.out.find("    kestrova:\n      port: 9983\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrova_conf::testing
