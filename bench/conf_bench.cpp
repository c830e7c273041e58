// Forming a configuration from a text with many export entries, beside a bare
// libyaml event parse of the same text and the reader alone; forming and
// writing the text back, beside libyaml's parse handed to its emitter. Each
// runs over two layouts of the same entries (the second argument): the
// writer's own (0), and the list indented under its key with a comment
// before each entry (1), as administrators and editors write it.
//
// Besides time, each benchmark reports the peak heap it used over the heap in
// use before it started, as a multiple of the text's size ("peak_x_text").
// The heap is measured by wrapping the C allocator of this executable, which
// sees libyaml's allocations as well as ours.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <yaml.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "bench/large_conf.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/yaml/reader.hpp"

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void Added(void* p) {
  if (!p) return;
  std::size_t now =
      g_in_use.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
void Removed(void* p) {
  if (p) g_in_use.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  Added(p);
  return p;
}
void free(void* p) {
  Removed(p);
  __libc_free(p);
}
void* calloc(std::size_t n, std::size_t m) {
  void* p = __libc_calloc(n, m);
  Added(p);
  return p;
}
void* realloc(void* old, std::size_t n) {
  Removed(old);
  void* p = __libc_realloc(old, n);
  // A failed realloc leaves the old block in place.
  Added(p ? p : (n ? old : nullptr));
  return p;
}
void* memalign(std::size_t a, std::size_t n) {
  void* p = __libc_memalign(a, n);
  Added(p);
  return p;
}
void* aligned_alloc(std::size_t a, std::size_t n) { return memalign(a, n); }
int posix_memalign(void** out, std::size_t a, std::size_t n) {
  void* p = memalign(a, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

namespace {

// bench::LargeConfText, made once for each size and layout.
const std::string& Text(std::size_t entries, bool hand = false) {
  static std::map<std::pair<std::size_t, bool>, std::string> texts;
  std::string& t = texts[{entries, hand}];
  if (t.empty()) t = bench::LargeConfText(entries, hand);
  return t;
}

// Runs `work` once outside the timed loop and reports its peak heap.
template <class F>
void ReportPeak(benchmark::State& state, const std::string& text, F work) {
  std::size_t base = g_in_use.load();
  g_peak.store(base);
  work();
  state.counters["peak_x_text"] = double(g_peak.load() - base) / double(text.size());
  state.counters["text_MB"] = double(text.size()) / 1e6;
}

void BareParse(const std::string& text) {
  yaml_parser_t p;
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_event_t ev;
  std::size_t events = 0;
  for (;;) {
    if (!yaml_parser_parse(&p, &ev)) break;
    bool end = ev.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&ev);
    ++events;
    if (end) break;
  }
  yaml_parser_delete(&p);
  benchmark::DoNotOptimize(events);
}

// One plain pass over the bytes, the floor the round trip is held to: each
// byte of the text read once, told apart as a line end or not, and appended
// to an output string made for the text's size, as the simplest program that
// reads a text and writes it back does.
void BytePass(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t lines = 0;
  for (const char c : text) {
    if (c == '\n') ++lines;
    out.push_back(c);
  }
  benchmark::DoNotOptimize(lines);
  benchmark::DoNotOptimize(out.data());
}

void BM_BytePass(benchmark::State& state) {
  const std::string& text = Text(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) BytePass(text);
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
  ReportPeak(state, text, [&] { BytePass(text); });
}

void BM_BareLibyamlParse(benchmark::State& state) {
  const std::string& text = Text(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) BareParse(text);
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
  ReportPeak(state, text, [&] { BareParse(text); });
}

void BM_ReadTree(benchmark::State& state) {
  const std::string& text = Text(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    platform::yaml::ReadResult r = platform::yaml::Read(text);
    benchmark::DoNotOptimize(r.doc.size());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
  ReportPeak(state, text, [&] { benchmark::DoNotOptimize(platform::yaml::Read(text).doc.size()); });
}

void BM_FormConfig(benchmark::State& state) {
  const std::string& text = Text(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    kestrovaconf::FormResult r = kestrovaconf::FormConfig(text);
    if (!r.err.ok()) state.SkipWithError(r.err.message().c_str());
    benchmark::DoNotOptimize(r.conf.Nfs);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
  ReportPeak(state, text, [&] { benchmark::DoNotOptimize(kestrovaconf::FormConfig(text).conf.Nfs); });
}

// libyaml alone reading the text and writing it back: every event of its
// parse handed to its emitter, which writes the text into memory.
void BareParseEmit(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  yaml_parser_t p;
  yaml_emitter_t e;
  yaml_parser_initialize(&p);
  yaml_emitter_initialize(&e);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_emitter_set_output(
      &e,
      [](void* data, unsigned char* buffer, std::size_t size) {
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return 1;
      },
      &out);
  yaml_emitter_set_unicode(&e, 1);
  yaml_event_t ev;
  for (;;) {
    if (!yaml_parser_parse(&p, &ev)) break;
    const bool end = ev.type == YAML_STREAM_END_EVENT;
    // The emitter takes the event over, also when it fails.
    if (!yaml_emitter_emit(&e, &ev) || end) break;
  }
  yaml_emitter_delete(&e);
  yaml_parser_delete(&p);
  benchmark::DoNotOptimize(out.size());
}

void BM_BareLibyamlParseEmit(benchmark::State& state) {
  const std::string& text = Text(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) BareParseEmit(text);
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
  ReportPeak(state, text, [&] { BareParseEmit(text); });
}

// Forming the configuration and writing it back as text.
void FormAndWrite(const std::string& text, benchmark::State& state) {
  kestrovaconf::FormResult r = kestrovaconf::FormConfig(text);
  if (!r.err.ok()) state.SkipWithError(r.err.message().c_str());
  kestrovaconf::TextResult w = kestrovaconf::ConfigText(r.conf, text.size());
  benchmark::DoNotOptimize(w.text.size());
}

void BM_FormAndWriteBack(benchmark::State& state) {
  const std::string& text = Text(std::size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) FormAndWrite(text, state);
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
  ReportPeak(state, text, [&] { FormAndWrite(text, state); });
}

// Entries and layout: the writer's (0) or the hand-written one (1).
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "hand"});
  for (std::int64_t hand : {0, 1})
    for (std::int64_t entries : {10000, 100000}) b->Args({entries, hand});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BytePass)->Apply(Sizes);
BENCHMARK(BM_BareLibyamlParse)->Apply(Sizes);
BENCHMARK(BM_BareLibyamlParseEmit)->Apply(Sizes);
BENCHMARK(BM_FormAndWriteBack)->Apply(Sizes);
BENCHMARK(BM_ReadTree)->Apply(Sizes);
BENCHMARK(BM_FormConfig)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
