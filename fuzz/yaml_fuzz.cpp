// Fuzz target over the YAML reader and decoder: forms a configuration from
// arbitrary bytes, then writes the record and reads the text back, which must
// form without error and give the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/pkg/kestrovaconf/datastructure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrovaconf::FormResult formed = kestrovaconf::FormConfig(text);
  kestrovaconf::TextResult written = kestrovaconf::ConfigText(formed.conf);
  if (!written.err.ok()) return 0;
  kestrovaconf::FormResult back = kestrovaconf::FormConfig(written.text);
  if (!back.err.ok()) std::abort();
  if (kestrovaconf::ConfigText(back.conf).text != written.text) std::abort();
  return 0;
}
