/*
 * Serializes a ControllerConf and replaces the configuration file's contents with the result. A
 * text that cannot be made returns its error before the file is touched; a file that cannot be
 * opened ends the process, while a failed write is logged and returned.
 */
#include <cstdlib>

#include "internal/pkg/kestrovaconf/constructors.hpp"
#include "internal/pkg/kestrovaconf/datastructure.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/file/replace_file.hpp"

namespace kestrovaconf {

platform::Error ControllerConf::Persist() const {
  TextResult text = ConfigText(*this);
  if (!text.err.ok()) return text.err;
  text.text += '\n';
  platform::file::ReplaceResult written = platform::file::ReplaceFileContents(ConfigFile(), text.text);
  switch (written.status) {
    case platform::file::ReplaceStatus::kOk: return {};
    case platform::file::ReplaceStatus::kOpenFailed:
      kslog::Error("%s", written.err.message());
      std::exit(1);
    case platform::file::ReplaceStatus::kWriteFailed:
      kslog::Error("Unable to write to kestrova.conf");
      return written.err;
  }
  return written.err;
}

}  // namespace kestrovaconf
