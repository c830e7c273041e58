// The administrator's check of a large configuration file against the
// start-up's load of the same file: `kestrova-conf check` should cost at most
// twice the load (reading with positions, the decoder's report, the value
// checks and the permissions of the file's folders included).
//   check_bench --benchmark_filter=100000
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/large_conf.hpp"
#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kslog/kslog.hpp"

namespace {

// A file of bench::LargeConfText(entries), made once for each size.
std::map<std::size_t, std::string>& Files() {
  static std::map<std::size_t, std::string> files;
  return files;
}

const std::string& File(std::size_t entries) {
  std::string& path = Files()[entries];
  if (!path.empty()) return path;
  const std::string t = bench::LargeConfText(entries);
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/check_bench.XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  path = dir + "/kestrova.conf";
  std::ofstream(path) << t;
  return path;
}

void BM_StartupLoad(benchmark::State& state) {
  const std::string& path = File(std::size_t(state.range(0)));
  for (auto _ : state) {
    kestrovaconf::NewResult r = kestrovaconf::LoadConfig(path, kestrovaconf::ProbeMode::kProbe);
    if (!r.err.ok()) state.SkipWithError(r.err.message().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_Check(benchmark::State& state) {
  const std::string& path = File(std::size_t(state.range(0)));
  for (auto _ : state) {
    kestrovaconf::FileCheck c = kestrovaconf::CheckFile(path);
    if (!c.failure.ok()) state.SkipWithError(c.failure.message().c_str());
    state.counters["diagnostics"] = double(c.result.diagnostics.size());
    benchmark::DoNotOptimize(c);
  }
}

BENCHMARK(BM_StartupLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kslog::Init();  // the start-up's log level: its DEBUG lines are dropped
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [entries, path] : Files()) {
    std::filesystem::path p(path);
    std::filesystem::remove(p);
    std::filesystem::remove(p.parent_path());
  }
  return 0;
}
