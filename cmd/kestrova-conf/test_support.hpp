// Test support for the process-level tests of kestrova-conf: a temporary
// folder removed afterwards, and running the program.
#pragma once

#include <string>
#include <vector>

#include "cmd/print_mnts/run_process.hpp"

namespace kestrova_conf::testing {

// A fresh folder (mode 0755) under TMPDIR or /tmp, removed with everything in
// it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to the file `name` with exactly mode `mode` and returns its path.
  std::string Write(const std::string& name, const std::string& bytes, unsigned mode) const;

 private:
  std::string path_;
};

// Runs kestrova-conf with `args`.
print_mnts::testing::RunResult RunConf(const std::vector<std::string>& args);
// Runs kestrova-conf `command` `args`.
print_mnts::testing::RunResult RunConf(const std::string& command, const std::vector<std::string>& args);
// Runs kestrova-conf `command` `args` - with the file `input` on standard input.
print_mnts::testing::RunResult RunWithStdin(const std::string& input, const std::string& command,
                                            const std::vector<std::string>& args);

}  // namespace kestrova_conf::testing
