// What a reading of YAML gives, and the nesting bound, shared by Read() and
// its two front ends (block_form.hpp, libyaml_reader.hpp).
#pragma once

#include <cstdint>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/document.hpp"

namespace platform::yaml {

// Collections nested deeper than this are refused while reading.
inline constexpr std::uint32_t kMaxDepth = 1000;

struct ReadResult {
  Document doc;
  Error err;
};

}  // namespace platform::yaml
