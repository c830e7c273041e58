/*
 * Checks how the container cache path is built from a datastore directory, for given directories
 * and for the default one. The second test relies on a process in which Init() has not run before.
 */
#include "internal/pkg/oci/defaults.hpp"

#include <gtest/gtest.h>

#include <string>

namespace oci {
namespace {

TEST(OciTest, CachePathBelowTheDatastore) {
  struct {
    std::string datastore, path;
  } cases[] = {
      {"/var/lib/kestrova", "/var/lib/kestrova/container-cache/oci"},
      {"/srv/images/", "/srv/images/container-cache/oci"},
      {"", "/container-cache/oci"},
      {"/", "/container-cache/oci"},
      {"data", "data/container-cache/oci"},
      {"/var/lib/kestrova/../images", "/var/lib/images/container-cache/oci"},
      {"./data//x/.", "data/x/container-cache/oci"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datastore);
    // The result is normalised: "./data//x/." loses its dots and its doubled slash and gives
    // "data/x/container-cache/oci".
    EXPECT_EQ(CachePathFor(c.datastore), c.path);
  }
}

TEST(OciTest, InitUsesTheDefaultDatastoreWithoutAConfiguration) {
  // Nothing has been loaded in this process, so the datastore is the default one.
  EXPECT_EQ(DefaultCachePath(), "");
  Init();
  EXPECT_EQ(DefaultCachePath(), "/var/lib/kestrova/container-cache/oci");
}

}  // namespace
}  // namespace oci
