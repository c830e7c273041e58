// The fast front end with positions, for the check (see block_reader.inc).
#include "internal/platform/yaml/block_reader.inc"

namespace platform::yaml::detail {

bool block_form::ReadWithPositions(std::string_view text, Document& doc) { return Read<true>(text, doc); }

}  // namespace platform::yaml::detail
