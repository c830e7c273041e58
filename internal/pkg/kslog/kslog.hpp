// kslog: the leveled log of the suite's packages.
//
// A table of numbered, named severity levels (larger is more severe), one
// current level for the process, and a replaceable formatter. A call below the
// current level costs one comparison and does nothing else. Any other call
// becomes a LogRecord that the formatter turns into one finished text, written
// with one write(2) to `logOut` (below ERROR) or `logErr` (ERROR and above).
//
//   kslog::Init();                                    // once, first thing in main
//   kslog::Warn("Error reading %s", path);             // "WARN   : Error reading ..."
//   kslog::LogCaller(kslog::ERROR, 0, &err, "Cannot write %s", path);
//
// The call site travels in `Message`, the type of every format argument:
// converting a text to it records the source file and line of that place,
// which stays exact under optimisation and inlining. LogCaller's `skip` is
// taken and not read; the site reported is always the one the Message
// carries, the logging call's own place unless a function that logs for its
// caller passes on the Message it was given.
//
// Nothing here takes a lock. The table, the constants and the four package
// values are set during start-up and only read afterwards.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/format/format.hpp"

namespace kslog {

// The sixteen level constants. Each is 0 until Init() registers its level and
// stores the number that registration returns.
extern std::int64_t DEBUG;        // 10
extern std::int64_t SECDEBUG;     // 11
extern std::int64_t VERBOSE;      // 15
extern std::int64_t SECVERBOSE;   // 16
extern std::int64_t INFO;         // 20
extern std::int64_t SECINFO;      // 21
extern std::int64_t SERV;         // 25
extern std::int64_t RECV;         // 26
extern std::int64_t SEND;         // 27
extern std::int64_t WARN;         // 30
extern std::int64_t SECWARN;      // 31
extern std::int64_t ERROR;        // 40
extern std::int64_t SECERROR;     // 41
extern std::int64_t DENIED;       // 42
extern std::int64_t CRITICAL;     // 50
extern std::int64_t SECCRITICAL;  // 51

// One log call that passed the level test. It refers to the call's message,
// arguments and error, so it is valid only while the formatter runs; a
// formatter must copy what it wants to keep.
struct LogRecord {
  std::int64_t Level = 0;                       // level of the call
  const platform::Error* Err = nullptr;         // attached error; null when absent
  std::string_view Msg;                         // the printf-style format
  std::span<const platform::format::Arg> Args;  // the arguments for Msg
  // A code address in the function that made the logging call: where it
  // calls the part of LogCaller after the level test. For a forwarded
  // Message that is in the forwarding function, not at File and Line. 0 when
  // the Message carries no site.
  std::uintptr_t Pc = 0;
  std::string_view File = "[unknown]";  // source path of the Message's site, as the build records it
  std::int64_t Line = 0;                // line of the Message's site; 0 when it carries none
  // The wall clock at the call, filled only when the formatter in force is
  // not DefaultFormatter (which does not show it); otherwise the default
  // time_point, the clock's epoch. It carries no zone: a formatter that shows
  // it converts it to local time itself.
  std::chrono::system_clock::time_point Time;
};

// Turns a record into the finished text to write, given the current level.
using LogFormatter = std::string (*)(std::int64_t logLevel, const LogRecord& rec);

// The package state, read afresh by every log call. `logLevel` is 0 before
// Init() and INFO after it. `logFormatter` is DefaultFormatter from the start
// (a null formatter is treated as DefaultFormatter). `logOut` and `logErr`
// are file descriptors, -1 (bound to nothing; writes are lost) until Init()
// binds them to standard output and standard error.
extern std::int64_t logLevel;
extern LogFormatter logFormatter;
extern int logOut;
extern int logErr;

// Registers `level` under `name`, or renames it when the number is already in
// the table (its position stays). Any number and name are accepted; returns
// `level`.
std::int64_t SetLevelName(std::int64_t level, std::string_view name);

// The effective entry of a level: the lowest registered level at or above it,
// or the highest entry when there is none.
struct EffectiveLevel {
  std::size_t idx = 0;         // index of the entry in the table
  std::int64_t eff_level = 0;  // its number
  std::string eff_name;        // its name
};

// The effective entry of `level`; cannot fail, since the table is never empty.
// A level of 0 or below gives index 0 ("NOTSET" after Init()).
[[nodiscard]] EffectiveLevel LevelNameEff(std::int64_t level);

// The name of LevelNameEff(level).
[[nodiscard]] std::string LevelName(std::int64_t level);

// A format text together with the place in the source where it was written.
// Every logging entry takes its format as a Message, so converting a text at
// the call captures that call's file and line. A function that logs for its
// caller takes a Message itself and passes it on unchanged, so the site
// reported is its caller's place; the `skip` it passes plays no part. A
// Message made with an empty source_location reports the site as unknown.
class Message {
 public:
  constexpr Message(const char* text, std::source_location site = std::source_location::current())
      : text_(text), site_(site) {}
  constexpr Message(std::string_view text, std::source_location site = std::source_location::current())
      : text_(text), site_(site) {}
  Message(const std::string& text, std::source_location site = std::source_location::current())
      : text_(text), site_(site) {}

  [[nodiscard]] constexpr std::string_view text() const { return text_; }
  [[nodiscard]] constexpr const std::source_location& site() const { return site_; }

 private:
  std::string_view text_;
  std::source_location site_;
};

// The default formatter. The message is `rec.Msg` applied to `rec.Args`, with
// "\n" appended unless it already ends with one. An attached error follows as
// "%s:%d\n%+v\n" (File, Line, Err) when `logLevel` is below VERBOSE, else as
// "%v\n". An INFO record at current level INFO gets no prefix; any other gets
// the effective level name left-justified in 7 characters ("%-7s: "), or in 11
// when the name is longer than 7 bytes. Pc and Time are not read.
[[nodiscard]] std::string DefaultFormatter(std::int64_t logLevel, const LogRecord& rec);

namespace detail {

// Everything after the level test: the record with the Message's site, the
// clock for a formatter other than the default, the formatter, the write.
[[gnu::noinline]] void Emit(std::int64_t level, const platform::Error* err, const Message& message,
                            std::span<const platform::format::Arg> args);

// The level table. Its entries, in ascending order of number, pair each
// number with the position of its name in `names`; the names stay where they
// were registered, so inserting an entry moves two integers per later entry
// and never a text. Before Init() it holds the single entry 0, "NOTSET".
class LevelTable {
 public:
  // The table before start-up: 0, "NOTSET", with room for the sixteen levels
  // that Init() registers.
  LevelTable();

  // The number of entries (never 0).
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // The number and the name of entry `i` (i < size()).
  [[nodiscard]] std::int64_t num(std::size_t i) const { return entries_[i].num; }
  [[nodiscard]] const std::string& name(std::size_t i) const { return names_[entries_[i].name]; }

  // The first index whose number is at or above `level`; size() when every
  // number is below it.
  [[nodiscard]] std::size_t Search(std::int64_t level) const;
  // Renames the entry of `level`, or inserts one at its place in the order.
  void Set(std::int64_t level, std::string_view name);

 private:
  struct Entry {
    std::int64_t num;
    std::size_t name;  // index into names_
  };
  std::vector<Entry> entries_;
  std::vector<std::string> names_;
};

// The process's level table, made on first use and never destroyed.
LevelTable& Levels();

}  // namespace detail

// The one entry through which all logging passes. Does nothing when `level`
// is below `logLevel`. Otherwise it makes a LogRecord with the site that
// `message` carries, formats it with `logFormatter` and writes the text, unless
// it is empty, in one write to `logOut` when `level` is below ERROR, else to
// `logErr`. `skip` is not read: a format written at this call reports this
// call whatever `skip` says, and a Message forwarded by a function that logs
// for its caller reports that caller. `err` may be null. Never fails; write
// errors are ignored.
template <typename... A>
[[gnu::always_inline]] inline void LogCaller(std::int64_t level, [[maybe_unused]] std::int64_t skip,
                                             const platform::Error* err, Message message, const A&... a) {
  if (level < logLevel) return;
  if constexpr (sizeof...(A) == 0) {
    detail::Emit(level, err, message, {});
  } else {
    const platform::format::Arg args[] = {platform::format::Arg(a)...};
    detail::Emit(level, err, message, args);
  }
}

// LogCaller(DEBUG, 1, no error, message, a...): reports the place of this call.
template <typename... A>
[[gnu::always_inline]] inline void Debug(Message message, const A&... a) {
  LogCaller(DEBUG, 1, nullptr, message, a...);
}

// LogCaller(WARN, 1, no error, message, a...): reports the place of this call.
template <typename... A>
[[gnu::always_inline]] inline void Warn(Message message, const A&... a) {
  LogCaller(WARN, 1, nullptr, message, a...);
}

// LogCaller(ERROR, 1, no error, message, a...): reports the place of this call.
template <typename... A>
[[gnu::always_inline]] inline void Error(Message message, const A&... a) {
  LogCaller(ERROR, 1, nullptr, message, a...);
}

// Package start-up: registers the sixteen levels from the most severe down,
// sets `logLevel` to INFO and binds `logOut` to descriptor 1 and `logErr` to
// descriptor 2. `logFormatter` is left as it is.
void Init();

}  // namespace kslog
