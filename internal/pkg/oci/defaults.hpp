// The image cache location: the default directory of the cache of container
// images in the OCI image format, below the controller's datastore directory.
#pragma once

#include <string>
#include <string_view>

namespace oci {

// The default cache directory: empty until Init() sets it, never changed after.
const std::string& DefaultCachePath();

// The cache directory for a datastore directory: `datastore` joined with
// "/container-cache/oci/" and cleaned lexically (no trailing "/").
[[nodiscard]] std::string CachePathFor(std::string_view datastore);

// Start-up: sets the default cache path from the cached configuration's
// datastore directory (kestrovaconf::DataStore()). Logs nothing, cannot fail.
void Init();

}  // namespace oci
