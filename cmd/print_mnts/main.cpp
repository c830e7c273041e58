// print_mnts: prints the default mount list of node images as one YAML
// document on standard output, after the suite's shared packages have started
// up in their fixed order. Arguments are ignored; the exit status is 0.
#include <unistd.h>

#include "cmd/print_mnts/mount_list.hpp"
#include "internal/pkg/buildconfig/defaults.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/pkg/oci/defaults.hpp"
#include "internal/pkg/util/util.hpp"

int main() {
  kslog::Init();        // levels, current level INFO, output streams
  util::Init();         // process-slot limiter sized from the processor count
  buildconfig::Init();  // this build's directories, version and release
  kestrovaconf::Init(); // path settling, then the configuration load into the cache
  oci::Init();          // image cache location below the datastore
  print_mnts::PrintDefaultMountList(STDOUT_FILENO);
  return 0;
}
