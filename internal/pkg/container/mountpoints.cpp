#include "internal/pkg/container/mountpoints.hpp"

namespace container {

namespace yaml = platform::yaml;

const yaml::Schema& MntDetails::YamlSchema() {
  static constexpr yaml::Schema schema{
      "container.MntDetails",
      {
          yaml::TextField<&MntDetails::Dest>("Dest", yaml::kKeep),
          yaml::TextField<&MntDetails::Source>("Source", yaml::kOmitEmpty),
          yaml::BoolField<&MntDetails::ReadOnly>("Readonly", yaml::kOmitEmpty, yaml::DefaultBool(false)),
          yaml::TextField<&MntDetails::Options>("Options", yaml::kOmitEmpty),
      }};
  return schema;
}

const yaml::Schema& MountPoints::YamlSchema() {
  static constexpr yaml::Schema schema{
      "container.MountPoints",
      {yaml::ListField<&MountPoints::MountPnts>("Mount Points", yaml::kKeep)}};
  return schema;
}

}  // namespace container
