// Test support: a reference writer that drives the libyaml emitter with the
// events of a record, for comparing the program's writer against it.
#pragma once

#include "internal/platform/yaml/schema.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace platform::yaml {

// The text libyaml's emitter makes of the record, with Marshal's error rules,
// except for the writer's one deliberate difference: characters beyond the
// basic plane stand as they are, where the emitter would escape them.
[[nodiscard]] MarshalResult MarshalWithLibyaml(const Schema& schema, const void* record);

}  // namespace platform::yaml
