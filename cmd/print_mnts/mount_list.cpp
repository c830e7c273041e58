#include "cmd/print_mnts/mount_list.hpp"

#include <iterator>
#include <memory>
#include <string_view>

#include "internal/platform/file/write_all.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace print_mnts {

container::MountPoints DefaultMountPoints() {
  // The second entry's paths are relative on purpose: they have no leading "/".
  static constexpr std::string_view kPaths[] = {
      "/etc/resolv.conf",
      "etc/zypp/credentials.d/SCCcredentials",
      "/etc/SUSEConnect",
  };
  container::MountPoints mounts;
  mounts.MountPnts.reserve(std::size(kPaths));
  for (const std::string_view path : kPaths) {
    auto entry = std::make_shared<container::MntDetails>();
    entry->Dest = path;
    entry->Source = path;
    mounts.MountPnts.push_back(std::move(entry));
  }
  return mounts;
}

std::string DefaultMountListText() {
  // The writer cannot fail on this list: every field is valid UTF-8 text.
  std::string text = platform::yaml::Marshal(DefaultMountPoints()).text;
  text += '\n';
  return text;
}

void PrintDefaultMountList(int fd) {
  // A standard output that is a full non-blocking pipe for a moment is waited
  // for (WriteAll); a failed write is not reported: the exit status stays 0.
  (void)platform::file::WriteAll(fd, DefaultMountListText());
}

}  // namespace print_mnts
