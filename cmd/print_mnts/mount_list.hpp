// The default mount list of node images and its printing.
#pragma once

#include <string>

#include "internal/pkg/container/mountpoints.hpp"

namespace print_mnts {

// The fixed default list: the host's resolver configuration and its
// system-registration files, each mounted at the same path it comes from.
container::MountPoints DefaultMountPoints();

// The YAML text of the default list followed by one line feed.
std::string DefaultMountListText();

// Writes DefaultMountListText() to `fd`. A failed write is not reported.
void PrintDefaultMountList(int fd);

}  // namespace print_mnts
