/*
 * Maps mount records to YAML keys through field tables, whose order is the order of the keys in
 * the written text.
 */
#include "internal/pkg/container/mountpoints.hpp"

namespace container {

namespace yaml = platform::yaml;

// Both tables are static, so the returned reference stays valid after the call; the member
// pointers tie each key to its field at compile time.
const yaml::Schema& MntDetails::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::TextField<&MntDetails::Dest>("Dest", yaml::kKeep),
      yaml::TextField<&MntDetails::Source>("Source", yaml::kOmitEmpty),
      yaml::BoolField<&MntDetails::ReadOnly>("Readonly", yaml::kOmitEmpty, yaml::DefaultBool(false)),
      yaml::TextField<&MntDetails::Options>("Options", yaml::kOmitEmpty),
  };
  static constexpr yaml::Schema kSchema{"container.MntDetails", kFields};
  return kSchema;
}

const yaml::Schema& MountPoints::YamlSchema() {
  static constexpr yaml::Field kFields[] = {
      yaml::ListField<&MountPoints::MountPnts>("Mount Points", yaml::kKeep),
  };
  static constexpr yaml::Schema kSchema{"container.MountPoints", kFields};
  return kSchema;
}

}  // namespace container
