// A unified diff of two texts, as `diff -u` prints it, for showing what an
// edit of the configuration file changes.
#pragma once

#include <string>
#include <string_view>

namespace kestrova_conf {

// The unified diff of `old_text` and `new_text` under the names `old_name`
// and `new_name`, with three lines of context; "" when the texts are equal.
// Lines are split at LF. The unchanged lines at both ends are found first;
// between them the changed lines are matched by their longest common
// subsequence when both sides have at most 2,000 lines, and otherwise shown
// as one block removed and added.
[[nodiscard]] std::string UnifiedDiff(std::string_view old_name, std::string_view old_text,
                                      std::string_view new_name, std::string_view new_text);

}  // namespace kestrova_conf
