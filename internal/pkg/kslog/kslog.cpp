#include "internal/pkg/kslog/kslog.hpp"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "internal/platform/file/write_all.hpp"
#include "internal/platform/no_destructor.hpp"

namespace kslog {

// Constant-initialised: no code runs before main for any of these.
std::int64_t DEBUG = 0;
std::int64_t SECDEBUG = 0;
std::int64_t VERBOSE = 0;
std::int64_t SECVERBOSE = 0;
std::int64_t INFO = 0;
std::int64_t SECINFO = 0;
std::int64_t SERV = 0;
std::int64_t RECV = 0;
std::int64_t SEND = 0;
std::int64_t WARN = 0;
std::int64_t SECWARN = 0;
std::int64_t ERROR = 0;
std::int64_t SECERROR = 0;
std::int64_t DENIED = 0;
std::int64_t CRITICAL = 0;
std::int64_t SECCRITICAL = 0;

std::int64_t logLevel = 0;
LogFormatter logFormatter = &DefaultFormatter;
int logOut = -1;
int logErr = -1;

namespace detail {

LevelTable::LevelTable() {
  entries_.reserve(17);
  names_.reserve(17);
  entries_.push_back({0, 0});
  names_.emplace_back("NOTSET");
}

std::size_t LevelTable::Search(std::int64_t level) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), level,
                                   [](const Entry& e, std::int64_t l) { return e.num < l; });
  return std::size_t(it - entries_.begin());
}

void LevelTable::Set(std::int64_t level, std::string_view name) {
  const std::size_t idx = Search(level);
  if (idx < entries_.size() && entries_[idx].num == level) {
    names_[entries_[idx].name].assign(name);
    return;
  }
  names_.emplace_back(name);
  entries_.insert(entries_.begin() + std::ptrdiff_t(idx), Entry{level, names_.size() - 1});
}

LevelTable& Levels() {
  static platform::NoDestructor<LevelTable> table;
  return *table;
}

}  // namespace detail

std::int64_t SetLevelName(std::int64_t level, std::string_view name) {
  detail::Levels().Set(level, name);
  return level;
}

namespace {

// The index of the effective entry of `level`.
std::size_t EffectiveIndex(const detail::LevelTable& table, std::int64_t level) {
  const std::size_t idx = table.Search(level);
  return idx < table.size() ? idx : table.size() - 1;
}

}  // namespace

EffectiveLevel LevelNameEff(std::int64_t level) {
  const detail::LevelTable& table = detail::Levels();
  const std::size_t idx = EffectiveIndex(table, level);
  return {idx, table.num(idx), table.name(idx)};
}

std::string LevelName(std::int64_t level) {
  const detail::LevelTable& table = detail::Levels();
  return table.name(EffectiveIndex(table, level));
}

std::string DefaultFormatter(std::int64_t current, const LogRecord& rec) {
  using platform::format::Arg;
  std::string text;
  text.reserve(32 + rec.Msg.size() + 16 * rec.Args.size());

  // The prefix goes in first, so that the message is formatted once, in place.
  if (rec.Level != INFO || current != INFO) {
    const detail::LevelTable& table = detail::Levels();
    const std::string& name = table.name(EffectiveIndex(table, rec.Level));
    // "%-7s: " or "%-11s: ", laid out directly: the field width is chosen by
    // the name's length in bytes, the padding itself counts characters.
    const std::size_t width = name.size() > 7 ? 11 : 7;
    const std::size_t chars = platform::format::CountChars(name);
    text += name;
    if (chars < width) text.append(width - chars, ' ');
    text += ": ";
  }

  const std::size_t message = text.size();
  platform::format::AppendFormat(text, rec.Msg, rec.Args);
  if (text.size() == message || text.back() != '\n') text += '\n';

  if (rec.Err != nullptr) {
    if (current < VERBOSE) {
      const Arg args[] = {Arg(rec.File), Arg(rec.Line), Arg(*rec.Err)};
      platform::format::AppendFormat(text, "%s:%d\n%+v\n", args);
    } else {
      const Arg args[] = {Arg(*rec.Err)};
      platform::format::AppendFormat(text, "%v\n", args);
    }
  }
  return text;
}

namespace detail {

void Emit(std::int64_t level, const platform::Error* err, const Message& message,
          std::span<const platform::format::Arg> args) {
  // The site travels in `message`, so no stack walk is needed here.
  LogRecord rec;
  rec.Level = level;
  rec.Err = err;
  rec.Msg = message.text();
  rec.Args = args;
  const std::source_location& site = message.site();
  if (site.file_name() != nullptr && site.file_name()[0] != '\0' && site.line() > 0) {
    rec.File = site.file_name();
    rec.Line = site.line();
    // Every logging entry is always inlined, so the return address of this
    // call lies in the function that made the logging call (for a forwarded
    // Message, the forwarding function).
    rec.Pc = reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  }
  const LogFormatter formatter = logFormatter != nullptr ? logFormatter : &DefaultFormatter;
  // The default formatter does not show the time and nothing else sees the
  // record, so the clock is read only for a formatter of the caller's.
  if (formatter != &DefaultFormatter) rec.Time = std::chrono::system_clock::now();

  const std::string text = formatter(logLevel, rec);
  if (text.empty()) return;

  const int fd = level < ERROR ? logOut : logErr;
  // The whole text in one write where the descriptor takes it, and the rest
  // after a short write or a moment of a full non-blocking descriptor; a
  // failure is not reported: logging must never disturb the caller.
  (void)platform::file::WriteAll(fd, text);
}

}  // namespace detail

void Init() {
  // From the most severe down: the first lands at the end of the table, each
  // later one right after "NOTSET".
  SECCRITICAL = SetLevelName(51, "SECCRITICAL");
  CRITICAL = SetLevelName(50, "CRITICAL");
  DENIED = SetLevelName(42, "DENIED");
  SECERROR = SetLevelName(41, "SECERROR");
  ERROR = SetLevelName(40, "ERROR");
  SECWARN = SetLevelName(31, "SECWARN");
  WARN = SetLevelName(30, "WARN");
  SEND = SetLevelName(27, "SEND");
  RECV = SetLevelName(26, "RECV");
  SERV = SetLevelName(25, "SERV");
  SECINFO = SetLevelName(21, "SECINFO");
  INFO = SetLevelName(20, "INFO");
  SECVERBOSE = SetLevelName(16, "SECVERBOSE");
  VERBOSE = SetLevelName(15, "VERBOSE");
  SECDEBUG = SetLevelName(11, "SECDEBUG");
  DEBUG = SetLevelName(10, "DEBUG");

  logLevel = INFO;
  logOut = STDOUT_FILENO;
  logErr = STDERR_FILENO;
}

}  // namespace kslog
