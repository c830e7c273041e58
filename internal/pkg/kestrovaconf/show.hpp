// The text that shows a loaded configuration: the whole record as the writer
// lays it out (what Persist writes), or only the settings that differ from the
// declared defaults, in the same layout.
//
//   auto [text, err] = kestrovaconf::ShowText(conf, kestrovaconf::ShowKeys::kChanged);
#pragma once

#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrovaconf {

enum class ShowKeys { kAll, kChanged };

// kAll: ConfigText(conf) followed by the one "\n" that Persist adds, so the
// text equals what Persist writes for `conf`. kChanged: the same layout with
// only the keys whose values differ from the declared defaults (FreshConfig
// with FillConfigDefaults): a section that differs as a whole (absent where
// the defaults have it) is written whole as the writer writes it, a section
// that differs in some keys with those keys alone, the export list whole; "{}"
// when nothing differs. Never fails for these records.
[[nodiscard]] TextResult ShowText(const ControllerConf& conf, ShowKeys keys);

}  // namespace kestrovaconf
