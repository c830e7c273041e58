#include "internal/platform/testing/temp_dir.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "internal/platform/error.hpp"

namespace test_support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ks-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    const std::string reason = platform::SystemErrorText(errno);
    (void)std::fprintf(stderr, "mkdtemp %s: %s\n", pattern.c_str(), reason.c_str());
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Directories left without write or search permission are opened up again
  // first, so that their entries can be removed.
  std::error_code ec;
  chmod(path_.c_str(), 0700);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Path(std::string_view name) const { return path_ + "/" + std::string(name); }

void TempDirTest::WriteFile(std::string_view name, std::string_view bytes, mode_t mode) const {
  const std::string path = Path(name);
  test_support::WriteFile(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::string TempDirTest::Contents(const std::string& path) { return ReadFile(path); }

std::vector<std::string> TempDirTest::Names(const std::string& dir) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? dir_.path() : dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  EXPECT_TRUE(out.good()) << "writing " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "reading " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test_support
