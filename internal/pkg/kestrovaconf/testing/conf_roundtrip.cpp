// conf_roundtrip FILE: forms a controller configuration from FILE's bytes
// (fresh record, defaults, decoding; no network, no cache, no logging) and
// writes the record to standard output as the configuration writer lays it
// out, without the extra line feed the file gets. When forming returns an
// error its text and a line feed go to standard error and the exit status is
// 2. A file that cannot be read, or is larger than the start-up load reads,
// gives a one-line message on standard error and status 1; a record the
// writer refuses gives its error and status 3.
#include <string>
#include <string_view>
#include <utility>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/file/read_file.hpp"
#include "internal/platform/file/write_all.hpp"

namespace {

// What cannot be written is not reported: the exit status still tells.
void Print(int fd, std::string_view text) { (void)platform::file::WriteAll(fd, text); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Print(2, "usage: conf_roundtrip FILE\n");
    return 1;
  }
  auto [text, read_err] = platform::file::ReadWholeFile(argv[1], kestrovaconf::kMaxConfigFileSize);
  if (!read_err.ok()) {
    Print(2, "conf_roundtrip: " + read_err.message() + "\n");
    return 1;
  }
  // The record takes the text over: its entries view their texts in it.
  kestrovaconf::FormResult formed = kestrovaconf::FormConfigTaking(std::move(text));
  // The text goes out in pieces as it is written, so that the record and one
  // piece are all that is held while it is written.
  const platform::Error out = kestrovaconf::ConfigTextInPieces(formed.conf, [](std::string_view piece) {
    Print(1, piece);
    return platform::Error();
  });
  if (!out.ok()) {
    Print(2, out.message() + "\n");
    return 3;
  }
  if (!formed.err.ok()) {
    Print(2, formed.err.message() + "\n");
    return 2;
  }
  return 0;
}
