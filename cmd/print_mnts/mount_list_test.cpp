/*
 * Checks the default mount list in two forms: the records that DefaultMountPoints() builds, and
 * the text that DefaultMountListText() renders from them, compared byte for byte with the expected
 * text in testdata.
 */
#include "cmd/print_mnts/mount_list.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cmd/print_mnts/testing/testdata.hpp"

namespace print_mnts {
namespace {

const std::string kExpected = testdata::kMountList;

TEST(MountListTest, DefaultListHoldsThreeOwnRecordsInOrder) {
  container::MountPoints m = DefaultMountPoints();
  ASSERT_EQ(m.MountPnts.size(), 3u);
  const char* paths[] = {"/etc/resolv.conf", "etc/zypp/credentials.d/SCCcredentials", "/etc/SUSEConnect"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(m.MountPnts[i], nullptr);
    EXPECT_EQ(*m.MountPnts[i], (container::MntDetails{paths[i], paths[i], false, ""}));
  }
  EXPECT_NE(m.MountPnts[0].get(), m.MountPnts[2].get());
}

TEST(MountListTest, TextIsThe213Bytes) {
  // Checked first, so an accidental edit of the expected text shows up apart from a change in the
  // output.
  EXPECT_EQ(kExpected.size(), 213u);
  EXPECT_EQ(DefaultMountListText(), kExpected);
}

}  // namespace
}  // namespace print_mnts
