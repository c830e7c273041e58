// Fuzz target over the YAML reader and decoder: forms a configuration from
// arbitrary bytes, then writes the record and reads the text back, which must
// form without error and give the same text again. Whenever the reader's fast
// front end accepts a text, the full parser must read the same tree from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/pkg/kestrovaconf/datastructure.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/tree_diff.hpp"

namespace {

void CheckFrontEndsAgree(std::string_view text) {
  platform::yaml::Document fast;
  if (!platform::yaml::detail::ReadBlockForm(text, fast)) return;
  platform::yaml::ReadResult full = platform::yaml::detail::ReadWithLibyaml(text);
  if (!full.err.ok() || !platform::yaml::TreeDifference(fast, full.doc).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckFrontEndsAgree(text);
  kestrovaconf::FormResult formed = kestrovaconf::FormConfig(text);
  kestrovaconf::TextResult written = kestrovaconf::ConfigText(formed.conf);
  if (!written.err.ok()) return 0;
  CheckFrontEndsAgree(written.text);
  kestrovaconf::FormResult back = kestrovaconf::FormConfig(written.text);
  if (!back.err.ok()) std::abort();
  if (kestrovaconf::ConfigText(back.conf).text != written.text) std::abort();
  return 0;
}
