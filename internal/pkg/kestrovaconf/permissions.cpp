// The check's look at who may change the configuration: the file, every
// folder on the way to it and every link followed there (CheckPermissions,
// check.hpp).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/pkg/kestrovaconf/check.hpp"

namespace kestrovaconf {

namespace {

std::string ModeText(const struct stat& st) {
  std::string octal(4, '0');
  unsigned bits = static_cast<unsigned>(st.st_mode & 07777);
  for (std::size_t i = 4; i-- > 0; bits >>= 3) octal[i] = static_cast<char>('0' + (bits & 7));
  return octal;
}

// The parent of the absolute, clean path `p` ("/" for "/x" and "/").
std::string Parent(const std::string& p) {
  const std::size_t slash = p.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
}

std::string Join(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// Splits `path` at its slashes onto the front of `parts`, in order.
void PushFront(std::vector<std::string>& parts, std::string_view path) {
  std::vector<std::string> mine;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t slash = std::min(path.find('/', i), path.size());
    if (slash > i) mine.emplace_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  // `parts` is kept reversed: its back is the next component.
  parts.insert(parts.end(), mine.rbegin(), mine.rend());
}

struct FolderSeen {
  std::string path;
  struct stat st {};
  std::string link;  // a link on the way that lies in this folder; empty when none
};

}  // namespace

std::vector<Diagnostic> CheckPermissions(std::string_view path) {
  std::vector<Diagnostic> out;
  std::string p(path);
  struct stat file {};
  if (p.empty() || ::stat(p.c_str(), &file) != 0) return out;
  auto warn = [&out](std::string message, std::string hint) {
    Diagnostic d;
    d.code = "unsafe-permissions";
    d.severity = SeverityOf("unsafe-permissions");
    d.message = std::move(message);
    d.hint = std::move(hint);
    out.push_back(std::move(d));
  };
  // The walk from "/" (or the working folder) to the file, as the system
  // resolves the path: each folder entered and each link followed, a link's
  // target taking its place.
  std::string current = "/";
  if (p.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return out;
    p = std::string(cwd.get()) + "/" + p;
  }
  std::vector<std::string> parts;
  PushFront(parts, p);
  std::vector<FolderSeen> folders;
  auto enter = [&folders](const std::string& folder) -> bool {
    for (const FolderSeen& f : folders)
      if (f.path == folder) return true;
    FolderSeen f{folder, {}, {}};
    if (::stat(folder.c_str(), &f.st) != 0) return false;
    folders.push_back(std::move(f));
    return true;
  };
  auto folder_of = [&folders](const std::string& folder) -> FolderSeen* {
    for (FolderSeen& f : folders)
      if (f.path == folder) return &f;
    return nullptr;
  };
  if (!enter(current)) return out;
  std::string at;  // the resolved file
  std::vector<std::string> foreign_links;
  constexpr int kMaxLinks = 40;  // as the system's own bound on links in one lookup
  int links = 0;
  while (!parts.empty()) {
    std::string c = std::move(parts.back());
    parts.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      current = Parent(current);
      if (!enter(current)) return out;
      continue;
    }
    const std::string next = Join(current, c);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) return out;
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return out;
      std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
      ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      if (n < 0) return out;
      target.resize(static_cast<std::size_t>(n));
      if (FolderSeen* f = folder_of(current); f && f->link.empty()) f->link = next;
      // The owner of a link can replace it even in a sticky folder.
      if (st.st_uid != 0 && st.st_uid != file.st_uid)
        foreign_links.push_back("the link " + next + " belongs to user " + std::to_string(st.st_uid) +
                                ", neither root nor the file's owner: that user can redirect it");
      if (!target.empty() && target.front() == '/') current = "/";
      PushFront(parts, target);
      continue;
    }
    if (parts.empty()) {
      at = next;
      break;
    }
    current = next;
    if (!enter(current)) return out;
  }
  if (at.empty()) return out;
  if (file.st_mode & (S_IWGRP | S_IWOTH))
    warn("the file " + at + " (mode " + ModeText(file) +
             ") is writable by users other than its owner: they can change the configuration",
         "chmod go-w " + at);
  // Deepest first, as the folders lie above the file.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    const struct stat& dir = it->st;
    const bool root_sticky = dir.st_uid == 0 && (dir.st_mode & S_ISVTX);
    const std::string what = it->link.empty() ? "replace the configuration file" : "redirect the link " + it->link;
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) && !root_sticky)
      warn("the folder " + it->path + " (mode " + ModeText(dir) +
               ") is writable by users other than its owner: they can " + what,
           "chmod go-w " + it->path);
    else if (dir.st_uid != 0 && dir.st_uid != file.st_uid)
      warn("the folder " + it->path + " belongs to user " + std::to_string(dir.st_uid) +
               ", neither root nor the file's owner: that user can " + what,
           "chown root " + it->path);
  }
  for (std::string& m : foreign_links)
    warn(std::move(m), "name the file by a path whose links belong to root or to the file's owner");
  return out;
}

}  // namespace kestrovaconf
