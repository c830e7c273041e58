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

namespace {

bool SameTree(const platform::yaml::Document& a, const platform::yaml::Document& b) {
  if (a.size() != b.size()) return false;
  for (std::uint32_t i = 0; i < a.size(); ++i) {
    const platform::yaml::Node& x = a.node(i);
    const platform::yaml::Node& y = b.node(i);
    if (x.kind() != y.kind() || x.is(platform::yaml::Node::kPlain) != y.is(platform::yaml::Node::kPlain) ||
        a.Line(i) != b.Line(i) || a.Tag(i) != b.Tag(i))
      return false;
    if (x.kind() == platform::yaml::NodeKind::kScalar ? a.Value(i) != b.Value(i)
                                                      : (x.end() != y.end() || x.children() != y.children()))
      return false;
  }
  return true;
}

void CheckFrontEndsAgree(std::string_view text) {
  platform::yaml::Document fast;
  if (!platform::yaml::detail::ReadBlockForm(text, fast)) return;
  platform::yaml::ReadResult full = platform::yaml::detail::ReadWithLibyaml(text);
  if (!full.err.ok() || !SameTree(fast, full.doc)) std::abort();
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
