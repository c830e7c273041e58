// print_mnts: prints the default mount list of node images as one YAML
// document on standard output, after the suite's shared packages have started
// up in their fixed order. Arguments are ignored; the exit status is 0.
#include <unistd.h>

#include "cmd/print_mnts/mount_list.hpp"

int main() {
  print_mnts::PrintDefaultMountList(STDOUT_FILENO);
  return 0;
}
