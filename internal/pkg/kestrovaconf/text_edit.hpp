// Changing the values of a hand-written configuration text in place: only
// the bytes of the changed values change, and every comment, blank line,
// indentation, quoting and the order of keys stay as they were. A key the
// text lacks goes after the last key of its section, at that section's
// indentation; a missing section goes at the end.
//
// Every edit is verified before it is handed out: the new text is formed as
// the start-up forms it (FormConfig), and the record must equal the old one
// with exactly the requested changes. An edit that only replaces values on
// their own lines is proved from the new text's check instead (EditAndCheck),
// which then costs no second reading of the old text. A text that cannot be edited so (a
// flow mapping holding the key, anchors, a key given twice, ...) is refused
// with a message saying why; it is never rewritten in the writer's layout.
// The check of the new text (CheckText) is the caller's gate.
//
//   EditResult r = EditText(text, {SetChange(path, "9984")});
//   if (!r.err.ok()) return Refuse(r.err);
//   Write(r.text);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/key_paths.hpp"
#include "internal/pkg/kestrovaconf/record_changes.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/error.hpp"

namespace kestrovaconf {

struct EditResult {
  std::string text;
  // The record the start-up reads from `text`: the old one with the changes.
  ControllerConf conf;
  // Set when the text cannot be edited as asked; `text` is then empty.
  platform::Error err;
  // Set (with `err` empty) when a value does not fit its field: `text` holds
  // it quoted as text, so that the check of `text` names the problem.
  bool value_misfit = false;
};

// Applies `changes` to `text`, in order, as one edit, and verifies the result
// (see above). A value that does not fit its field (a port "abc") is written
// as quoted text and reported through `value_misfit`, unverified.
[[nodiscard]] EditResult EditText(std::string_view text, const std::vector<Change>& changes);

// EditText with the check of the new text as its verification: the text is
// formed once, by the check, and its record compared with the intended one
// (when the check finds no error). `check` is empty when the edit failed.
struct CheckedEdit {
  EditResult edit;
  CheckResult check;
  // True when the edit only replaced values in place and the check's reading
  // of the new text proved that nothing else changed, so that the old text
  // was not formed at all; false when it was formed to compare with.
  bool proved_in_place = false;
};
[[nodiscard]] CheckedEdit EditAndCheck(std::string_view text, const std::vector<Change>& changes);

// `value` as written after "key: " for a field of `kind`: plain where YAML
// 1.1 reads it back as the same value of that kind, quoted where not.
// `fits` is false when the value is no value of the kind (then quoted text).
[[nodiscard]] std::string ValueText(const platform::yaml::Field& field, std::string_view value, bool* fits);

}  // namespace kestrovaconf
