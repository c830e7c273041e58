// Writes to standard output the large configuration text the benchmarks read
// (bench/large_conf.hpp), so that whole-process measurements read the same
// file: `large_conf ENTRIES` in the writer's layout, `large_conf ENTRIES hand`
// as written by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/large_conf.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "hand") != 0)) {
    std::fputs("usage: large_conf ENTRIES [hand]\n", stderr);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long entries = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fputs("large_conf: ENTRIES is a whole number\n", stderr);
    return 2;
  }
  const std::string text = bench::LargeConfText(entries, argc == 3);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
