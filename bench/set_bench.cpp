// kestrova-conf set of one key in a large configuration file against the
// check of the same file plus its write: a set reads the file, edits its
// text in place, checks the new text, verifies the edit by that check's
// reading (a value replaced on its own line needs no second reading of the
// old text) and writes it through the file layer (what kestrova-conf set
// does, in process).
//   set_bench --benchmark_filter=100000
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
#include "internal/pkg/kestrovaconf/text_edit.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/file/replace_file.hpp"

namespace {

std::string& Dir() {
  static std::string dir;
  if (dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    dir = std::string(base && *base ? base : "/tmp") + "/set_bench.XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
  }
  return dir;
}

// A file of bench::LargeConfText(entries, hand) written afresh.
std::string File(std::size_t entries, bool hand) {
  std::string path = Dir() + "/kestrova.conf";
  std::ofstream(path) << bench::LargeConfText(entries, hand);
  return path;
}

// The check of the file, then the write of its text.
void BM_CheckAndWrite(benchmark::State& state) {
  std::string path = File(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    kestrovaconf::FileCheck c = kestrovaconf::CheckFile(path);
    if (!c.failure.ok() || c.result.errors > 0) state.SkipWithError("check failed");
    const platform::Error w = platform::file::ReplaceFileContents(path, c.text);
    if (!w.ok()) state.SkipWithError(w.message().c_str());
  }
}

// What kestrova-conf set does for one key, in process: the port near the
// text's start (key 0), or the path of the last export entry (key 1), which
// the edit finds past every other entry.
void BM_Set(benchmark::State& state) {
  const auto entries = std::size_t(state.range(0));
  std::string path = File(entries, state.range(1) != 0);
  const bool last_entry = state.range(2) != 0;
  const std::string name = last_entry ? "nfs.export paths[" + std::to_string(entries - 1) + "].path"
                                      : std::string("kestrova.port");
  kestrovaconf::KeyPath key = kestrovaconf::ParseKeyPath(name).path;
  int round = 0;
  for (auto _ : state) {
    platform::file::ReadResult read = kestrovaconf::ReadConfigFile(path);
    if (!read.err.ok()) state.SkipWithError("read failed");
    const int n = round++ % 100;
    std::string value = last_entry ? "/srv/last" + std::to_string(n) : std::to_string(9000 + n);
    kestrovaconf::CheckedEdit e =
        kestrovaconf::EditAndCheck(read.data, {{kestrovaconf::Change::Kind::kSet, key, value}});
    if (!e.proved_in_place) state.SkipWithError("the edit was not proved in place");
    if (!e.edit.err.ok()) state.SkipWithError(e.edit.err.message().c_str());
    if (e.check.errors > 0) state.SkipWithError("check failed");
    const platform::Error w = platform::file::ReplaceFileContents(path, e.edit.text);
    if (!w.ok()) state.SkipWithError(w.message().c_str());
  }
}

// The writer's layout and the hand-written one (args: entries, hand; for the
// set also the key).
BENCHMARK(BM_CheckAndWrite)->Args({10000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Set)
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kslog::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Dir());
  return 0;
}
