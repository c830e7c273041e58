// A test of the start-up load: the configuration path set to a file in a
// temporary folder, an empty cache, the probe aimed at 127.0.0.1 and the log
// at INFO, all put back afterwards, so each case starts as a new process does.
#pragma once

#include <string>

#include "internal/pkg/buildconfig/defaults.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/net/probe.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace kestrovaconf::fixtures {

class LoadFixture : public test_support::TempDirTest {
 protected:
  static void SetUpTestSuite() {
    kslog::Init();
    buildconfig::Init();
  }
  void SetUp() override {
    saved_path_ = ConfigFile();
    ConfigFile() = Path("kestrova.conf");
    detail::ResetCache();
    platform::net::SetProbeTarget({{127, 0, 0, 1}, 80});
    kslog::logLevel = kslog::INFO;
  }
  void TearDown() override {
    ConfigFile() = saved_path_;
    detail::ResetCache();
    platform::net::SetProbeTarget(platform::net::kDefaultProbeTarget);
    kslog::logLevel = kslog::INFO;
  }
  // Makes the configuration file hold exactly `text`.
  void Write(const std::string& text) const { test_support::WriteFile(ConfigFile(), text); }

 private:
  std::string saved_path_;
};

}  // namespace kestrovaconf::fixtures
