/*
 * Writes configuration files for the tests and runs the program under test with a time limit of 60
 * seconds. The overloads of RunConf meet in one call to RunProcess, while input from a file goes
 * through a shell.
 */
#include "cmd/kestrova-conf/testing/run_kestrova_conf.hpp"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace kestrova_conf::testing {

std::string TempDir::Write(const std::string& name, const std::string& bytes, unsigned mode) const {
  std::string p = Path(name);
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f) throw std::runtime_error("write " + p);
  }
  // Set explicitly because the mode of a newly created file depends on the umask.
  if (::chmod(p.c_str(), mode) != 0) throw std::runtime_error("chmod " + p);
  return p;
}

print_mnts::testing::RunResult RunConf(const std::vector<std::string>& args) {
  print_mnts::testing::RunOptions o;
  o.args = args;
  o.timeout_seconds = 60;
  return print_mnts::testing::RunProcess(KESTROVA_CONF_BIN, o);
}

print_mnts::testing::RunResult RunConf(const std::string& command, const std::vector<std::string>& args) {
  std::vector<std::string> all{command};
  all.insert(all.end(), args.begin(), args.end());
  return RunConf(all);
}

print_mnts::testing::RunResult RunWithStdin(const std::string& input, const std::string& command,
                                            const std::vector<std::string>& args) {
  print_mnts::testing::RunOptions o;
  // "sh" becomes $0 and `input` $1; after the shift, "$@" is the program, command and arguments.
  // Passing paths as arguments keeps spaces in them intact, and exec makes the program's exit the
  // shell's own.
  o.args = {"-c", "f=$1; shift; exec \"$@\" - < \"$f\"", "sh", input, KESTROVA_CONF_BIN, command};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.timeout_seconds = 60;
  return print_mnts::testing::RunProcess("/bin/sh", o);
}

}  // namespace kestrova_conf::testing
