/*
 * Checks the textual rules of Join and Clean against tables of expected paths, without touching
 * the file system. The first two tests use the two-text Join with the suffixes its callers append,
 * the third uses the Join that takes a vector, and the rest call Clean directly.
 */
#include "internal/platform/path/path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::path {
namespace {

// The suffix begins and ends with "/", so the joined text has a doubled slash or a trailing one to
// clean away. An empty datastore is skipped, which leaves the suffix rooted. "a/../.." cancels "a"
// and keeps one "..", giving "../container-cache/oci".
TEST(PathTest, JoinWithImageCacheSuffix) {
  struct {
    std::string datastore;
    std::string want;
  } cases[] = {
      {"/var/lib/kestrova", "/var/lib/kestrova/container-cache/oci"},
      {"/srv/images/", "/srv/images/container-cache/oci"},
      {"", "/container-cache/oci"},
      {"/", "/container-cache/oci"},
      {"data", "data/container-cache/oci"},
      {"./data/", "data/container-cache/oci"},
      {"/var/lib/kestrova/../images", "/var/lib/images/container-cache/oci"},
      {"/..", "/container-cache/oci"},
      {"..", "../container-cache/oci"},
      {"a/../..", "../container-cache/oci"},
      {"//srv//./images", "/srv/images/container-cache/oci"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("datastore \"" + c.datastore + "\"");
    EXPECT_EQ(Join(c.datastore, "/container-cache/oci/"), c.want);
  }
}

// This suffix has no leading "/", so an empty directory gives a relative path, unlike in the test
// above.
TEST(PathTest, JoinWithConfigurationFile) {
  struct {
    std::string dir;
    std::string want;
  } cases[] = {
      {"/usr/local/etc", "/usr/local/etc/kestrova/kestrova.conf"},
      {"/etc/", "/etc/kestrova/kestrova.conf"},
      {"", "kestrova/kestrova.conf"},
      {".", "kestrova/kestrova.conf"},
      {"/", "/kestrova/kestrova.conf"},
      {"../etc", "../etc/kestrova/kestrova.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("dir \"" + c.dir + "\"");
    EXPECT_EQ(Join(c.dir, "kestrova/kestrova.conf"), c.want);
  }
}

// Empty elements alone return "" before any cleaning, while {".", "."} joins to "./." and cleans
// to ".".
TEST(PathTest, JoinSkipsEmptyElementsAndYieldsEmptyWhenAllAreEmpty) {
  struct {
    std::vector<std::string_view> in;
    std::string want;
    const char* label;
  } cases[] = {
      {{}, "", "no elements"},
      {{"", ""}, "", "only empty elements"},
      {{"", "", "a"}, "a", "first non-empty is the start"},
      {{"a", "", "b"}, "a/b", "empty element in the middle adds no slash"},
      {{"", "/a"}, "/a", "leading empty keeps a rooted second part rooted"},
      {{"a", "b", "../c"}, "a/c", "three parts"},
      {{".", "."}, ".", "non-empty parts that clean to nothing"},
      {{"a", ".."}, ".", "parts that cancel out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Join(c.in), c.want);
  }
}

// In "../a/../.." the second ".." removes "a", but the third finds only a leading ".." before it,
// which must stay, so the result is "../..". In "/a/../bcdefgh/./ijklmn/../opq" the seven letters
// of "bcdefgh" move down five places, so source and target overlap in the shared buffer.
TEST(PathTest, Clean) {
  struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"//", "/"},
      {"/./", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b///c", "a/b/c"},
      {"a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/b/../..", "."},
      {"a/b/../../..", ".."},
      {"../../a", "../../a"},
      {"../a/../..", "../.."},
      {"/../..", "/"},
      {"/../a/..", "/"},
      {"/a/b/../../../c", "/c"},
      {"..a/b..", "..a/b.."},
      {".hidden/./x", ".hidden/x"},
      {"./etc/kestrova.conf", "etc/kestrova.conf"},
      // Elements kept after removed ones move down over what was removed,
      // each longer than the gap before it.
      {"a/b/../cdefgh/ij", "a/cdefgh/ij"},
      {"./././longer-element/x", "longer-element/x"},
      {"x//////abcdefghij", "x/abcdefghij"},
      {"/a/../bcdefgh/./ijklmn/../opq", "/bcdefgh/opq"},
      {"ab/cd/../../efgh/ijkl/../mnop", "efgh/mnop"},
      {"../../x/../yz", "../../yz"},
      {"/../../abc//def/", "/abc/def"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.in + "\"");
    EXPECT_EQ(Clean(c.in), c.want);
  }
}

// Each output is fed back in, so no expected text is needed: a cleaned path, "." and leading ".."
// included, must come back unchanged.
TEST(PathTest, CleanIsIdempotent) {
  const std::string inputs[] = {"", "a/../..", "/../x/./y//", "../a/b/../c/", "x/..//.."};
  for (const auto& in : inputs) {
    SCOPED_TRACE("\"" + in + "\"");
    const std::string once = Clean(in);
    EXPECT_EQ(Clean(once), once);
  }
}

}  // namespace
}  // namespace platform::path
