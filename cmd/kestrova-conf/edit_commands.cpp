// kestrova-conf set, unset and edit: changes of the file's text that keep
// every other byte, checked before anything is written, and written through
// the file layer (its lock, atomic replace, owner, mode, ACL and attributes).
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cmd/kestrova-conf/commands.hpp"
#include "cmd/kestrova-conf/report.hpp"
#include "cmd/kestrova-conf/unified_diff.hpp"
#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/text_edit.hpp"
#include "internal/platform/file/read_file.hpp"
#include "internal/platform/file/replace_file.hpp"

namespace kestrova_conf {

namespace {

struct EditOptions {
  std::string file;
  bool dry_run = false;
  bool diff = false;
  bool strict = false;
  bool no_terminal = false;
  bool done = false;
  int status = kFine;
};

EditOptions ParseOptions(int argc, char** argv, std::string_view name) {
  static const option kOptions[] = {{"file", required_argument, nullptr, 'f'},
                                    {"dry-run", no_argument, nullptr, 'n'},
                                    {"diff", no_argument, nullptr, 'd'},
                                    {"strict", no_argument, nullptr, 's'},
                                    {"no-terminal", no_argument, nullptr, 't'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  EditOptions o;
  o.file = kestrovaconf::ConfigFile();
  bool edit = name == "edit";
  for (int opt; (opt = getopt_long(argc, argv, "+f:n", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case 'f':
        o.file = optarg;
        break;
      case 'n':
        o.dry_run = true;
        break;
      case 'd':
        o.diff = true;
        break;
      case 's':
        o.strict = true;
        break;
      case 't':
        o.no_terminal = true;
        break;
      case 'h':
        o.done = true;
        o.status = PrintCommandHelp(name);
        return o;
      default:
        o.done = true;
        o.status = kCannotRun;
        (void)PrintUsageError(std::string(name) + ": unknown option");
        return o;
    }
    if ((edit && (opt == 'n' || opt == 'd')) || (!edit && opt == 't')) {
      o.done = true;
      o.status = PrintUsageError(std::string(name) + ": unknown option");
      return o;
    }
  }
  return o;
}

// The file's text, or none when it does not exist; `err` when it cannot be read.
struct FileText {
  std::string text;
  bool exists = false;
  platform::Error err;
};

// An open-file-description lock on the whole file, the one the file layer's
// writers take, held while a command reads, edits and checks the file, so
// that two kestrova-conf writers take turns. Released before the write,
// which takes it again. No lock where the file is missing or cannot be
// opened for reading and writing (the write then reports why). While it is
// held, the file is read through its descriptor: a read by path takes a
// reader's lock, which this writer's own lock would refuse.
class SessionLock {
 public:
  // Waits for the lock when `wait`; `busy` is set when it did not wait and
  // another writer holds it.
  SessionLock(const std::string& file, bool wait, bool* busy) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (!wait && (errno == EAGAIN || errno == EACCES) && busy) *busy = true;
      Release();
      return;
    }
  }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  ~SessionLock() { Release(); }
  // The locked file's descriptor; -1 when no lock is held.
  [[nodiscard]] int fd() const { return fd_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Whether `file` still names the file locked as `fd` (another program may
// have renamed a new one over it).
bool NamesHeldFile(const std::string& file, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino && S_ISREG(held.st_mode);
}

// The locked file's text, read through the lock's descriptor; nullopt when
// `file` no longer names that file.
std::optional<FileText> ReadLocked(const std::string& file, int fd) {
  if (!NamesHeldFile(file, fd)) return std::nullopt;
  platform::file::ReadResult read = platform::file::ReadHeldFile(fd, file, kestrovaconf::kMaxConfigFileSize);
  FileText f;
  f.exists = true;
  f.text = std::move(read.data);
  f.err = std::move(read.err);
  return f;
}

// The file's text as the start-up reads it; through `lock`'s descriptor
// while it holds the file (and, should the path no longer lead to that file,
// an error that says so).
FileText ReadForEdit(const std::string& file, const SessionLock* lock = nullptr) {
  if (lock && lock->fd() >= 0) {
    if (std::optional<FileText> held = ReadLocked(file, lock->fd())) return std::move(*held);
    FileText moved;
    moved.err = platform::Error(file + ": the path no longer leads to the locked file (another program replaced it)");
    return moved;
  }
  FileText f;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    f.err = platform::Error(file + ": not a regular file");
    return f;
  }
  platform::file::ReadResult read = kestrovaconf::ReadConfigFile(file);
  if (read.err.ok()) {
    f.text = std::move(read.data);
    f.exists = true;
  } else if (read.err.step() != "open" || read.err.errnum() != ENOENT) {
    f.err = std::move(read.err);
  }
  return f;
}

// Whether the file still holds `before`, as read at the start of the edit:
// the locked file, compared piece by piece, while the lock is held, else the
// file read again by path.
bool StillHolds(const std::string& file, const SessionLock& lock, const FileText& before) {
  if (lock.fd() >= 0 && before.exists)
    return NamesHeldFile(file, lock.fd()) && platform::file::HoldsText(lock.fd(), before.text);
  FileText now = ReadForEdit(file, &lock);
  return now.err.ok() && now.exists == before.exists && now.text == before.text;
}

// Colour on a terminal that shows it, as check's --color=auto: not for
// TERM=dumb, nor where NO_COLOR is set to a non-empty value.
bool Colour() {
  // NOLINTBEGIN(concurrency-mt-unsafe): one thread
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // NOLINTEND(concurrency-mt-unsafe)
  if (no_color != nullptr && *no_color != '\0') return false;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(STDERR_FILENO) == 1;
}

// The check of the new text as the gate of a write: its errors and warnings
// on standard error (notes left out); true when the text may be written.
bool PassesCheck(const std::string& file, const std::string& text, kestrovaconf::CheckResult result, bool strict) {
  std::erase_if(result.diagnostics, [](const kestrovaconf::Diagnostic& d) {
    return d.severity == kestrovaconf::Severity::kNote;
  });
  const bool passes = result.errors == 0 && (!strict || result.warnings == 0);
  if (!result.diagnostics.empty()) {
    // The report quotes the lines it names, so it is given the text.
    kestrovaconf::FileCheck c;
    c.text = text;
    c.result = std::move(result);
    WriteText(STDERR_FILENO, TextReport(file, c, TextOptions{Colour()}));
  }
  return passes;
}

// Writes `text` through the file layer; the exit status.
int WriteFile(const std::string& file, const std::string& text) {
  const platform::Error err = platform::file::ReplaceFileContents(file, text);
  if (!err.ok()) return Fail(kCannotRun, err.message());
  return kFine;
}

// set and unset: the changes applied to the file's text, checked, then shown
// or written. The file is read again before the write: when another writer
// that does not take the lock changed it meanwhile, the edit starts again
// from its new text.
int ChangeFile(const EditOptions& o, const std::vector<kestrovaconf::Change>& changes) {
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SessionLock lock(o.file, true, nullptr);
    FileText before = ReadForEdit(o.file, &lock);
    if (!before.err.ok()) return Fail(kCannotRun, before.err.message());
    kestrovaconf::CheckedEdit checked = kestrovaconf::EditAndCheck(before.text, changes);
    const kestrovaconf::EditResult& edit = checked.edit;
    if (!edit.err.ok()) return Fail(kCannotRun, o.file + ": " + edit.err.message());
    if (!PassesCheck(o.file, edit.text, std::move(checked.check), o.strict)) {
      return Fail(kProblems, o.file + ": the start-up would not use the changed file as meant; nothing written");
    }
    if (edit.value_misfit) return Fail(kProblems, o.file + ": a value does not fit its key; nothing written");
    if (o.dry_run || o.diff) {
      WriteText(STDOUT_FILENO, o.diff ? UnifiedDiff(o.file, before.text, o.file, edit.text) : edit.text);
      if (o.dry_run) return kFine;
    }
    if (before.exists && edit.text == before.text) return kFine;
    if (!StillHolds(o.file, lock, before)) continue;
    lock.Release();
    return WriteFile(o.file, edit.text);
  }
  return Fail(kCannotRun, o.file + ": the file kept changing while it was edited; nothing written");
}

// The editor the administrator chose: $VISUAL, $EDITOR, else the system's
// default editor (/usr/bin/editor, Debian's alternative, which is also where
// its sensible-editor falls back to), else vi.
std::string EditorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread
    if (v && *v) return v;
  }
  if (::access("/usr/bin/editor", X_OK) == 0) return "/usr/bin/editor";
  return "vi";
}

// Runs the editor on `path` and waits for it; the editor's command is run by
// the shell with the path as its own argument, never spliced into the text.
// False with `why` when it could not start or failed.
bool RunEditor(const std::string& path, std::string& why) {
  std::string command = EditorCommand() + " \"$1\"";
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int {};
  struct sigaction old_quit {};
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    const char* args[] = {"/bin/sh", "-c", command.c_str(), "sh", path.c_str(), nullptr};
    ::execv("/bin/sh", const_cast<char* const*>(args));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    ::_exit(127);
  }
  int status = 0;
  bool waited = pid > 0;
  while (waited && ::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) waited = false;
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (pid < 0 || !waited) {
    why = "cannot start the editor: " + platform::SystemErrorText(errno);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the editor (" + EditorCommand() + ") " +
          (WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                             : "ended by signal " + std::to_string(WTERMSIG(status)));
    return false;
  }
  return true;
}

enum class Answer { kEditAgain, kExit, kSaveAnyway };

// The question after a refused copy, asked until it is answered; the end of
// standard input is an exit without saving.
Answer Ask() {
  for (;;) {
    WriteText(STDOUT_FILENO, "What now? (e)dit again, e(x)it without saving, (Q)uit and save anyway: ");
    std::string line;
    char c = 0;
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') line += c;
    if (n <= 0 && line.empty()) {
      WriteText(STDOUT_FILENO, "\n");
      return Answer::kExit;
    }
    std::size_t p = line.find_first_not_of(" \t\r");
    char a = p == std::string::npos ? '\0' : line[p];
    if (a == 'e') return Answer::kEditAgain;
    if (a == 'x') return Answer::kExit;
    if (a == 'Q') return Answer::kSaveAnyway;
    WriteText(STDOUT_FILENO,
              "Options are:\n  (e)dit the copy again\n  e(x)it without saving the changes\n"
              "  (Q)uit and save the changes anyway (the start-up may refuse the file)\n");
  }
}

// A private copy of `text` for the editor, named so that editors know it as YAML.
std::string MakeCopy(const std::string& text, std::string& why) {
  const char* dir = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): one thread
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kestrova.conf.XXXXXX.yaml";
  int fd = ::mkstemps(path.data(), 5);
  if (fd < 0) {
    why = "cannot make a copy to edit in " + path.substr(0, path.rfind('/')) + ": " + platform::SystemErrorText(errno);
    return {};
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "cannot write the copy " + path + ": " + platform::SystemErrorText(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return {};
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace

int SetCommand(int argc, char** argv) {
  EditOptions o = ParseOptions(argc, argv, "set");
  if (o.done) return o.status;
  if (optind >= argc) return PrintUsageError("set: takes one or more KEY=VALUE");
  std::vector<kestrovaconf::Change> changes;
  for (int i = optind; i < argc; ++i) {
    std::string_view pair = argv[i];
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return PrintUsageError("set: `" + std::string(pair) + "` is no KEY=VALUE");
    std::optional<kestrovaconf::KeyPath> path = KeyOperand(pair.substr(0, eq));
    if (!path) return kCannotRun;
    changes.push_back({kestrovaconf::Change::Kind::kSet, std::move(*path), std::string(pair.substr(eq + 1))});
  }
  return ChangeFile(o, changes);
}

int UnsetCommand(int argc, char** argv) {
  EditOptions o = ParseOptions(argc, argv, "unset");
  if (o.done) return o.status;
  if (optind >= argc) return PrintUsageError("unset: takes one or more KEY");
  std::vector<kestrovaconf::Change> changes;
  for (int i = optind; i < argc; ++i) {
    std::optional<kestrovaconf::KeyPath> path = KeyOperand(argv[i]);
    if (!path) return kCannotRun;
    changes.push_back({kestrovaconf::Change::Kind::kUnset, std::move(*path), {}});
  }
  return ChangeFile(o, changes);
}

int EditCommand(int argc, char** argv) {
  EditOptions o = ParseOptions(argc, argv, "edit");
  if (o.done) return o.status;
  if (optind != argc) return PrintUsageError("edit: takes no operand (the file is named with -f)");
  if (!o.no_terminal && (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1))
    return Fail(kCannotRun,
                "edit: standard input and output are no terminal, which the editor and the question after a "
                "refused change need (--no-terminal runs it anyway)");
  bool busy = false;
  SessionLock lock(o.file, false, &busy);
  if (busy) return Fail(kCannotRun, o.file + " is busy: another writer holds it; try again later");
  FileText before = ReadForEdit(o.file, &lock);
  if (!before.err.ok()) return Fail(kCannotRun, before.err.message());
  std::string why;
  std::string copy = MakeCopy(before.text, why);
  if (copy.empty()) return Fail(kCannotRun, why);
  auto done = [&copy](int status) {
    ::unlink(copy.c_str());
    return status;
  };
  for (;;) {
    if (!RunEditor(copy, why)) return done(Fail(kCannotRun, why + "; " + o.file + " unchanged"));
    FileText edited = ReadForEdit(copy);
    if (!edited.err.ok()) return done(Fail(kCannotRun, edited.err.message()));
    if (edited.text == before.text) {
      (void)Fail(kFine, o.file + " unchanged");
      return done(kFine);
    }
    bool saved_anyway = false;
    if (!PassesCheck(o.file, edited.text, kestrovaconf::CheckText(edited.text), o.strict)) {
      Answer a = Ask();
      if (a == Answer::kEditAgain) continue;
      if (a == Answer::kExit) {
        (void)Fail(kFine, o.file + " unchanged");
        return done(kProblems);
      }
      saved_anyway = true;
    }
    if (!StillHolds(o.file, lock, before)) {
      // Someone changed the file without its lock: the edited copy stays.
      return Fail(kCannotRun, o.file + " was changed by another program while it was edited; nothing written, "
                                        "the edited copy is " + copy);
    }
    lock.Release();
    int status = WriteFile(o.file, edited.text);
    if (status != kFine) {
      (void)Fail(kFine, "the edited copy is " + copy);
      return status;
    }
    return done(saved_anyway ? kProblems : kFine);
  }
}

}  // namespace kestrova_conf
