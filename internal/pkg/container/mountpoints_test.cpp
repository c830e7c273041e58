/*
 * Pins the exact YAML text written for mount lists, and the empty state of new records. Cases
 * build their records through one helper and run through a single table, comparing whole strings
 * so that key order, quoting and line breaks all count.
 */
#include "internal/pkg/container/mountpoints.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/platform/yaml/writer.hpp"

namespace container {
namespace {

// The defaults leave out what a case does not set, so Mount("/a") has only a Dest.
std::shared_ptr<MntDetails> Mount(std::string dest, std::string source = "", bool ro = false,
                                  std::string options = "") {
  return std::make_shared<MntDetails>(MntDetails{std::move(dest), std::move(source), ro, std::move(options)});
}

TEST(MountPointsTest, TextOfMountLists) {
  struct {
    const char* label;
    MountPoints mounts;
    // The whole expected text, final line feed included.
    std::string out;
  } cases[] = {
      {"empty list is one line", {}, "Mount Points: []\n"},
      {"only Dest", {{Mount("/srv/data")}}, "Mount Points:\n- Dest: /srv/data\n"},
      {"empty Dest is still written", {{Mount("")}}, "Mount Points:\n- Dest: \"\"\n"},
      {"all four fields in order",
       {{Mount("/srv/data", "/export/data", true, "nodev")}},
       "Mount Points:\n- Dest: /srv/data\n  Source: /export/data\n  Readonly: true\n  Options: nodev\n"},
      {"Readonly false is left out", {{Mount("/a", "/b", false, "ro,nodev")}},
       "Mount Points:\n- Dest: /a\n  Source: /b\n  Options: ro,nodev\n"},
      {"option words that read as other types are quoted",
       {{Mount("/a", "", false, "yes"), Mount("/b", "", false, "on"), Mount("/c", "", false, "1")}},
       "Mount Points:\n- Dest: /a\n  Options: \"yes\"\n- Dest: /b\n  Options: \"on\"\n- Dest: /c\n"
       "  Options: \"1\"\n"},
      {"entry without record is null, later entries as usual",
       {{Mount("/a"), nullptr, Mount("/c", "/d")}},
       "Mount Points:\n- Dest: /a\n- null\n- Dest: /c\n  Source: /d\n"},
      {"paths are carried unchanged", {{Mount("rel/./path//x", "../up")}},
       "Mount Points:\n- Dest: rel/./path//x\n  Source: ../up\n"},
  };
  for (const auto& c : cases) {
    // Names the failing case, since all of them share the expectations below.
    SCOPED_TRACE(c.label);
    platform::yaml::MarshalResult r = platform::yaml::Marshal(c.mounts);
    EXPECT_TRUE(r.err.ok());
    EXPECT_EQ(r.text, c.out);
  }
}

// Compares whole records through the defaulted operator==. A field added after Options would take
// its own default on both sides, so this test would not notice it.
TEST(MountPointsTest, NewRecordsAreEmpty) {
  MntDetails d;
  EXPECT_EQ(d, (MntDetails{"", "", false, ""}));
  EXPECT_TRUE(MountPoints{}.MountPnts.empty());
}

}  // namespace
}  // namespace container
