// Read()'s full front end: libyaml's parser, for every text the fast front
// end (block_form.hpp) declines; open to tests that compare the two.
#pragma once

#include <string_view>

#include "internal/platform/yaml/read_result.hpp"

namespace platform::yaml::detail {

// The full parser: libyaml's events, with Read()'s contract.
[[nodiscard]] ReadResult ReadWithLibyaml(std::string_view text);

}  // namespace platform::yaml::detail
