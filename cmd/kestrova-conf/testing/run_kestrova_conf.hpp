// Test support for the process-level tests of kestrova-conf: files of a
// given mode in a temporary folder, and running the program (also on a
// pseudo-terminal).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cmd/print_mnts/testing/run_process.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace kestrova_conf::testing {

// The shared temporary folder (test_support::TempDir), with files of a given mode.
class TempDir : public test_support::TempDir {
 public:
  // Writes `bytes` to the file `name` with exactly mode `mode` and returns its path.
  std::string Write(const std::string& name, const std::string& bytes, unsigned mode) const;
};

// Runs kestrova-conf with `args`.
print_mnts::testing::RunResult RunConf(const std::vector<std::string>& args);
// Runs kestrova-conf `command` `args`.
print_mnts::testing::RunResult RunConf(const std::string& command, const std::vector<std::string>& args);
// Runs kestrova-conf `command` `args` - with the file `input` on standard input.
print_mnts::testing::RunResult RunWithStdin(const std::string& input, const std::string& command,
                                            const std::vector<std::string>& args);

// Runs kestrova-conf with `args` and standard output on a pseudo-terminal,
// with `env` set (an empty value sets it empty) and NO_COLOR and TERM
// otherwise unset; what the terminal received.
std::string OnTerminal(const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env);

}  // namespace kestrova_conf::testing
