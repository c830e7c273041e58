// Cost of a log call: dropped below the current level (one comparison) and,
// for contrast, written in full to /dev/null.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKS_BUILD_BENCH=ON
//   cmake --build build-bench --target kslog_bench && ./build-bench/bench/kslog_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "internal/pkg/kslog/kslog.hpp"

namespace {

const std::string kPath = "/var/lib/kestrova/container-cache/oci";
const std::string kOther = "./etc/kestrova.conf";

void BM_DroppedDebugTwoStrings(benchmark::State& state) {
  kslog::Init();
  for (auto _ : state) {
    kslog::Debug("Checking %s against %s", kPath, kOther);
    // Makes the compiler reload the current level on every pass, as it must
    // in real code where other work sits between log calls.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DroppedDebugTwoStrings);

void BM_WrittenWarnTwoStringsToDevNull(benchmark::State& state) {
  kslog::Init();
  const int null = open("/dev/null", O_WRONLY);
  kslog::logOut = null;
  for (auto _ : state) {
    kslog::Warn("Checking %s against %s", kPath, kOther);
    benchmark::ClobberMemory();
  }
  kslog::logOut = STDOUT_FILENO;
  close(null);
}
BENCHMARK(BM_WrittenWarnTwoStringsToDevNull);

}  // namespace

BENCHMARK_MAIN();
