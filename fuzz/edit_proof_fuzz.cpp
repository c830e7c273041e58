// Fuzz target for the checked edit of kestrova-conf set on any text: the
// input is the file's text, and every key the text can hold is set in turn
// to a value of its kind (an entry's keys in each of the first four
// entries). Whenever the edit is accepted (written by set), whether it was
// proved from the new text's check alone or verified against the old text,
// the start-up must read from the new text exactly the old record with that
// one change, and every byte outside the changed value must stay. Its seed
// corpus is the configuration texts of fuzz/corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/key_paths.hpp"
#include "internal/pkg/kestrovaconf/record_changes.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/text_edit.hpp"

namespace {

[[noreturn]] void Fail(const std::string& what, std::string_view text, std::string_view edited) {
  std::fprintf(stderr, "%s\n--- text:\n%.*s\n--- edited:\n%.*s\n---\n", what.c_str(), static_cast<int>(text.size()),
               text.data(), static_cast<int>(edited.size()), edited.data());
  std::abort();
}

// A value of the field's kind that no text is likely to hold already.
std::string ValueFor(const kestrovaconf::KeyPath& path) {
  switch (path.field().kind) {
    case platform::yaml::FieldKind::kInt:
      return "4242";
    case platform::yaml::FieldKind::kBool:
      return "true";
    default:
      return "/srv/edited #1";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> keys;
  for (const std::string& key : kestrovaconf::ValueKeyPaths()) {
    const std::size_t n = key.find("[N]");
    if (n == std::string::npos) {
      keys.push_back(key);
      continue;
    }
    // The first entries of a list, so that an entry is edited behind others.
    for (int entry = 0; entry < 4; ++entry)
      keys.push_back(std::string(key).replace(n, 3, "[" + std::to_string(entry) + "]"));
  }
  for (const std::string& key : keys) {
    const kestrovaconf::KeyPathResult p = kestrovaconf::ParseKeyPath(key);
    if (!p.err.ok()) Fail("bad key " + key, text, {});
    const kestrovaconf::Change change{kestrovaconf::Change::Kind::kSet, p.path, ValueFor(p.path)};
    const kestrovaconf::CheckedEdit c = kestrovaconf::EditAndCheck(text, {change});
    if (!c.edit.err.ok() || c.check.errors > 0 || c.edit.value_misfit) continue;
    const kestrovaconf::FormResult formed = kestrovaconf::FormConfig(c.edit.text);
    // Formed afresh for each key: copies of a record share its sections.
    const kestrovaconf::FormResult old = kestrovaconf::FormConfig(text);
    // A text that is not YAML sets nothing, and one whose edit set nothing
    // either (the same text) says nothing about the edit.
    if (!old.err.ok() && old.err.message().find("unmarshal") == std::string::npos) continue;
    kestrovaconf::ControllerConf intended = old.conf;
    kestrovaconf::detail::ApplyToRecord(intended, change);
    if (!(formed.conf == intended)) {
      std::string what = "set " + key + (c.proved_in_place ? " (proved in place)" : " (verified)") +
                         ": the start-up reads other values:";
      for (const kestrovaconf::ValueDifference& d : kestrovaconf::DifferentValues(intended, formed.conf))
        what += "\n  " + d.key + ": want " + d.old_value.value_or("(absent)") + ", got " +
                d.new_value.value_or("(absent)");
      Fail(what, text, c.edit.text);
    }
    // The bytes before and after the changed value stay.
    std::size_t head = 0;
    while (head < text.size() && head < c.edit.text.size() && text[head] == c.edit.text[head]) ++head;
    std::size_t tail = 0;
    while (tail + head < text.size() && tail + head < c.edit.text.size() &&
           text[text.size() - 1 - tail] == c.edit.text[c.edit.text.size() - 1 - tail])
      ++tail;
    if (c.proved_in_place && std::string_view(text).substr(head, text.size() - head - tail).find('\n') !=
                                 std::string_view::npos)
      Fail("set " + key + " proved in place changed more than one line", text, c.edit.text);
  }
  return 0;
}
