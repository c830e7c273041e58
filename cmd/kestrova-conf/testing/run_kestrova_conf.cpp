/*
 * Runs the kestrova-conf binary as a separate process for the tests and hands back what it
 * printed. Both RunConf forms and RunWithStdin end in RunProcess with a limit of 60 seconds, the
 * latter through a shell that redirects the input. OnTerminal forks by itself, because the program
 * has to see a real terminal, and returns only the text received.
 */
#include "cmd/kestrova-conf/testing/run_kestrova_conf.hpp"

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <cstdlib>
#include <stdexcept>

namespace kestrova_conf::testing {

std::string TempDir::Write(const std::string& name, const std::string& bytes, unsigned mode) const {
  std::string p = Path(name);
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f) throw std::runtime_error("write " + p);
  }
  // The mode given at creation is subject to the umask; chmod sets it exactly.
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
  // "sh" becomes $0 and `input` $1; after the shift, "$@" is the program, command and options,
  // passed on without being split or expanded again.
  o.args = {"-c", "f=$1; shift; exec \"$@\" - < \"$f\"", "sh", input, KESTROVA_CONF_BIN, command};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.timeout_seconds = 60;
  return print_mnts::testing::RunProcess("/bin/sh", o);
}

std::string OnTerminal(const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::unsetenv("NO_COLOR");
    ::unsetenv("TERM");
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KESTROVA_CONF_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KESTROVA_CONF_BIN, argv.data());
    ::_exit(127);
  }
  std::string out;
  if (pid < 0) return out;
  char buf[4096];
  // Reading comes before waitpid, since a child facing a full terminal buffer would never exit. On
  // Linux the read fails once the child's side is closed, which ends the loop.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return out;
}

}  // namespace kestrova_conf::testing
