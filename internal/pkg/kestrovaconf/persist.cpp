#include <cerrno>
#include <cstdlib>
#include <new>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/file/replace_file.hpp"

namespace kestrovaconf {

platform::Error ControllerConf::Persist() const {
  TextResult text;
  try {
    text = ConfigText(*this);
    if (text.err.ok()) text.text += '\n';
  } catch (const std::bad_alloc&) {
    // The text could not be made: a failure of the writer, so the file is
    // not touched and nothing is logged.
    return platform::Error("persist " + ConfigFile() + ": " + platform::SystemErrorText(ENOMEM));
  }
  if (!text.err.ok()) return text.err;
  platform::Error written = platform::file::ReplaceFileContents(ConfigFile(), text.text);
  if (written.ok()) return {};
  if (platform::file::OpenFailed(written)) {
    kslog::Error("%s", written.message());
    std::exit(1);
  }
  kslog::Error("Unable to write to kestrova.conf");
  return written;
}

}  // namespace kestrovaconf
