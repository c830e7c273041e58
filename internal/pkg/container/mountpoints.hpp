// Mount-point records for node images: a host path made available at a path
// inside an image. The mount-list printer fills them and writes them as YAML;
// nothing reads them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/platform/yaml/schema.hpp"

namespace container {

// One mount: Source made available at Dest. Paths and options are carried
// unchanged. Keys, order and omission are in the field table (YamlSchema):
// "Dest" always written; "Source", "Readonly" (only when true) and "Options"
// left out while empty. The declared default of ReadOnly is false.
struct MntDetails {
  std::string Dest;
  std::string Source;
  bool ReadOnly = false;
  std::string Options;

  static const platform::yaml::Schema& YamlSchema();
  bool operator==(const MntDetails&) const = default;
};

// An ordered list of mounts under the key "Mount Points", always written
// ("[]" when empty). An entry that is null refers to no record ("- null").
struct MountPoints {
  std::vector<std::shared_ptr<MntDetails>> MountPnts;

  static const platform::yaml::Schema& YamlSchema();
};

}  // namespace container
