#include "internal/pkg/oci/defaults.hpp"

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/platform/no_destructor.hpp"
#include "internal/platform/path/path.hpp"

namespace oci {

namespace {
std::string& defaultCachePath() {
  // Constructed on first use, so callers in other static initializers get a valid, still empty
  // string.
  static platform::NoDestructor<std::string> path;
  return *path;
}
}  // namespace

const std::string& DefaultCachePath() { return defaultCachePath(); }

std::string CachePathFor(std::string_view datastore) {
  return platform::path::Join(datastore, "/container-cache/oci/");
}

void Init() { defaultCachePath() = CachePathFor(kestrovaconf::DataStore()); }

}  // namespace oci
