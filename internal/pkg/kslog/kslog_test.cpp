#include "internal/pkg/kslog/kslog.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "internal/pkg/kslog/testing/log_capture.hpp"

namespace kslog {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct Row {
  std::int64_t num;
  const char* name;
  const std::int64_t* constant;
  const char* prefix;  // the default prefix of a record at this level
};

// The table after start-up, with the prefix each level's records get.
const Row kRows[] = {
    {0, "NOTSET", nullptr, "NOTSET : "},
    {10, "DEBUG", &DEBUG, "DEBUG  : "},
    {11, "SECDEBUG", &SECDEBUG, "SECDEBUG   : "},
    {15, "VERBOSE", &VERBOSE, "VERBOSE: "},
    {16, "SECVERBOSE", &SECVERBOSE, "SECVERBOSE : "},
    {20, "INFO", &INFO, "INFO   : "},
    {21, "SECINFO", &SECINFO, "SECINFO: "},
    {25, "SERV", &SERV, "SERV   : "},
    {26, "RECV", &RECV, "RECV   : "},
    {27, "SEND", &SEND, "SEND   : "},
    {30, "WARN", &WARN, "WARN   : "},
    {31, "SECWARN", &SECWARN, "SECWARN: "},
    {40, "ERROR", &ERROR, "ERROR  : "},
    {41, "SECERROR", &SECERROR, "SECERROR   : "},
    {42, "DENIED", &DENIED, "DENIED : "},
    {50, "CRITICAL", &CRITICAL, "CRITICAL   : "},
    {51, "SECCRITICAL", &SECCRITICAL, "SECCRITICAL: "},
};

// The table's numbers and names, in index order.
std::vector<std::int64_t> Nums(const detail::LevelTable& table) {
  std::vector<std::int64_t> nums;
  for (std::size_t i = 0; i < table.size(); ++i) nums.push_back(table.num(i));
  return nums;
}
std::vector<std::string> Names(const detail::LevelTable& table) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.size(); ++i) names.push_back(table.name(i));
  return names;
}

// Formats a record the way LogCaller would build it, without any output.
std::string FormatAt(std::int64_t current, std::int64_t level, std::string_view msg,
                     const platform::Error* err = nullptr, std::string_view file = "src/x.cpp",
                     std::int64_t line = 7) {
  LogRecord rec;
  rec.Level = level;
  rec.Err = err;
  rec.Msg = msg;
  rec.File = file;
  rec.Line = line;
  return DefaultFormatter(current, rec);
}

// What a capturing formatter saw of the last record.
struct Seen {
  int calls = 0;
  std::int64_t current = -1;
  std::int64_t level = -1;
  bool has_err = false;
  std::string msg;
  std::string formatted;
  std::uintptr_t pc = 0;
  std::string file;
  std::int64_t line = -1;
  std::chrono::system_clock::time_point time;
};
Seen seen;

std::string Capture(std::int64_t current, const LogRecord& rec) {
  ++seen.calls;
  seen.current = current;
  seen.level = rec.Level;
  seen.has_err = rec.Err != nullptr;
  seen.msg = std::string(rec.Msg);
  seen.formatted = platform::format::Format(rec.Msg, rec.Args);
  seen.pc = rec.Pc;
  seen.file = std::string(rec.File);
  seen.line = rec.Line;
  seen.time = rec.Time;
  return "captured\n";
}

// Starts the package and captures both streams write by write (one entry per
// write(2)); restores everything afterwards.
class KslogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Init();
    saved_table_ = detail::Levels();
    log_.emplace();
    seen = Seen{};
  }
  void TearDown() override {
    log_.reset();
    detail::Levels() = saved_table_;
    logLevel = INFO;
    logFormatter = &DefaultFormatter;
    logOut = STDOUT_FILENO;
    logErr = STDERR_FILENO;
  }

  // The writes to each stream since the last look, one entry per write.
  std::vector<std::string> Out() { return log_->OutWrites(); }
  std::vector<std::string> Err() { return log_->ErrWrites(); }

  detail::LevelTable saved_table_;
  std::optional<test_support::LogCapture> log_;
};

using Lines = std::vector<std::string>;

TEST_F(KslogTest, TableAfterStartUpHoldsEveryLevelInOrder) {
  const auto& table = detail::Levels();
  ASSERT_EQ(table.size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(table.num(i), row.num);
    EXPECT_EQ(table.name(i), row.name);
    if (row.constant != nullptr) {
      EXPECT_EQ(*row.constant, row.num);
    }
    const EffectiveLevel eff = LevelNameEff(row.num);
    EXPECT_EQ(eff.idx, i);
    EXPECT_EQ(eff.eff_level, row.num);
    EXPECT_EQ(eff.eff_name, row.name);
    EXPECT_EQ(LevelName(row.num), row.name);
  }
}

TEST_F(KslogTest, LevelsBetweenRowsTakeTheNextHigherAndOutsideAreClamped) {
  struct {
    std::int64_t level;
    std::size_t idx;
    std::int64_t eff;
    const char* name;
  } cases[] = {
      {kMin, 0, 0, "NOTSET"},        {-1, 0, 0, "NOTSET"},        {1, 1, 10, "DEBUG"},
      {9, 1, 10, "DEBUG"},           {12, 3, 15, "VERBOSE"},      {14, 3, 15, "VERBOSE"},
      {17, 5, 20, "INFO"},           {22, 7, 25, "SERV"},         {28, 10, 30, "WARN"},
      {32, 12, 40, "ERROR"},         {39, 12, 40, "ERROR"},       {43, 15, 50, "CRITICAL"},
      {45, 15, 50, "CRITICAL"},      {52, 16, 51, "SECCRITICAL"}, {99, 16, 51, "SECCRITICAL"},
      {kMax, 16, 51, "SECCRITICAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const EffectiveLevel eff = LevelNameEff(c.level);
    EXPECT_EQ(eff.idx, c.idx);
    EXPECT_EQ(eff.eff_level, c.eff);
    EXPECT_EQ(eff.eff_name, c.name);
    EXPECT_EQ(LevelName(c.level), c.name);
  }
}

TEST_F(KslogTest, SetLevelNameRenamesInsertsAndAppends) {
  // Renaming keeps the number and position; the new name picks its own width.
  EXPECT_EQ(SetLevelName(20, "INFORMATION"), 20);
  EXPECT_EQ(detail::Levels().size(), 17u);
  EXPECT_EQ(LevelNameEff(20).idx, 5u);
  EXPECT_EQ(LevelName(20), "INFORMATION");
  EXPECT_EQ(FormatAt(0, 20, "m"), "INFORMATION: m\n");

  // Inserting in the middle moves the entries from 40 upward by one.
  EXPECT_EQ(SetLevelName(35, "NOTICE"), 35);
  EXPECT_EQ(LevelNameEff(35).idx, 12u);
  EXPECT_EQ(LevelNameEff(40).idx, 13u);
  EXPECT_EQ(LevelNameEff(51).idx, 17u);
  EXPECT_EQ(LevelName(32), "NOTICE");

  // Appending above every number: 52 to 60 now take the new entry.
  EXPECT_EQ(SetLevelName(60, "FATAL"), 60);
  const auto& table = detail::Levels();
  ASSERT_EQ(table.size(), 19u);
  EXPECT_EQ(LevelNameEff(60).idx, 18u);
  EXPECT_EQ(LevelName(52), "FATAL");
  EXPECT_EQ(LevelName(kMax), "FATAL");
  EXPECT_EQ(LevelName(51), "SECCRITICAL");
  const std::vector<std::int64_t> nums = Nums(table);
  EXPECT_TRUE(std::is_sorted(nums.begin(), nums.end()));
  EXPECT_EQ(std::adjacent_find(nums.begin(), nums.end()), nums.end());

  // Names are not checked: two numbers may share one, and a negative number
  // goes before "NOTSET".
  EXPECT_EQ(SetLevelName(-5, "FATAL"), -5);
  EXPECT_EQ(LevelNameEff(kMin).idx, 0u);
  EXPECT_EQ(LevelName(-7), "FATAL");
  EXPECT_EQ(LevelName(0), "NOTSET");
}

TEST_F(KslogTest, RegistrationOrderDoesNotChangeTheTable) {
  const detail::LevelTable after_init = detail::Levels();
  detail::Levels() = detail::LevelTable();
  // Ascending, then a shuffled order: both must give the start-up table.
  for (const Row& row : kRows) SetLevelName(row.num, row.name);
  EXPECT_EQ(Nums(detail::Levels()), Nums(after_init));
  EXPECT_EQ(Names(detail::Levels()), Names(after_init));

  detail::Levels() = detail::LevelTable();
  for (std::size_t i : {7u, 16u, 1u, 12u, 3u, 9u, 14u, 5u, 2u, 11u, 15u, 4u, 10u, 6u, 13u, 8u}) {
    SetLevelName(kRows[i].num, kRows[i].name);
  }
  EXPECT_EQ(Nums(detail::Levels()), Nums(after_init));
  EXPECT_EQ(Names(detail::Levels()), Names(after_init));
}

TEST_F(KslogTest, NamesFollowTheirNumbersThroughRenamesAndLaterInserts) {
  // Each step starts from the table before start-up; the whole table is
  // compared afterwards, so a name left behind at an old index shows.
  const std::string long_name(40, 'L');  // too long for any small-string buffer
  struct Step {
    std::int64_t level;
    std::string name;
  };
  struct {
    const char* label;
    std::vector<Step> steps;
    std::vector<std::int64_t> nums;
    std::vector<std::string> names;
  } cases[] = {
      {"rename, then insert below it", {{20, "A"}, {20, "B"}, {10, "C"}}, {0, 10, 20}, {"NOTSET", "C", "B"}},
      {"insert below, then rename the moved entry",
       {{30, "W"}, {5, "X"}, {-3, "Y"}, {30, long_name}},
       {-3, 0, 5, 30},
       {"Y", "NOTSET", "X", long_name}},
      {"rename NOTSET after it moved up", {{-1, "N"}, {0, "ZERO"}, {0, "ZERO2"}}, {-1, 0}, {"N", "ZERO2"}},
      {"long name shortened again", {{7, long_name}, {8, "b"}, {7, "s"}}, {0, 7, 8}, {"NOTSET", "s", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    detail::Levels() = detail::LevelTable();
    for (const Step& step : c.steps) EXPECT_EQ(SetLevelName(step.level, step.name), step.level);
    EXPECT_EQ(Nums(detail::Levels()), c.nums);
    EXPECT_EQ(Names(detail::Levels()), c.names);
    for (std::size_t i = 0; i < c.nums.size(); ++i) EXPECT_EQ(LevelName(c.nums[i]), c.names[i]);
  }
}

TEST_F(KslogTest, CopiedTableKeepsItsNamesWhenTheOriginalChanges) {
  // The fixture saves and restores the table by copying it; a copy must own
  // its names rather than refer to the table it came from.
  detail::LevelTable copy = detail::Levels();
  SetLevelName(20, std::string(30, 'R'));
  SetLevelName(35, "NEW");
  detail::Levels() = detail::LevelTable();
  EXPECT_EQ(copy.size(), 17u);
  EXPECT_EQ(copy.name(copy.Search(20)), "INFO");
  EXPECT_EQ(copy.name(copy.Search(35)), "ERROR");
}

TEST_F(KslogTest, PrefixWidthIsChosenByBytesAndPaddedByCharacters) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Current level 0, so even INFO records carry their prefix.
    EXPECT_EQ(FormatAt(0, row.num, "text"), std::string(row.prefix) + "text\n");
  }
  // "ÄÖÜa" is 7 bytes and 4 characters: the 7-wide field, padded to 7 characters.
  SetLevelName(33, "ÄÖÜa");
  EXPECT_EQ(FormatAt(0, 33, "x"), "ÄÖÜa   : x\n");
  // "ÄÖÜÄ" is 8 bytes but 4 characters: the 11-wide field, 7 spaces of padding.
  SetLevelName(34, "ÄÖÜÄ");
  EXPECT_EQ(FormatAt(0, 34, "x"), "ÄÖÜÄ       : x\n");
  // A name longer than 11 characters is written whole.
  SetLevelName(35, "VERYLONGLEVELNAME");
  EXPECT_EQ(FormatAt(0, 35, "x"), "VERYLONGLEVELNAME: x\n");
}

TEST_F(KslogTest, FormatterNewlinesPrefixesAndAttachedErrors) {
  const platform::Error plain("permission denied");
  const platform::Error detailed("permission denied", "permission denied\nat Persist");
  const platform::Error empty;
  struct {
    const char* label;
    std::int64_t current;
    std::int64_t level;
    std::string_view msg;
    const platform::Error* err;
    std::string want;
  } cases[] = {
      {"newline appended", 20, 30, "m", nullptr, "WARN   : m\n"},
      {"own newline kept, not doubled", 20, 30, "m\n", nullptr, "WARN   : m\n"},
      {"two newlines kept", 20, 30, "m\n\n", nullptr, "WARN   : m\n\n"},
      {"empty message", 20, 30, "", nullptr, "WARN   : \n"},
      {"empty INFO at INFO", 20, 20, "", nullptr, "\n"},
      {"bare INFO at INFO", 20, 20, "hello", nullptr, "hello\n"},
      {"INFO at DEBUG has a prefix", 10, 20, "hello", nullptr, "INFO   : hello\n"},
      {"SECINFO at INFO has a prefix", 20, 21, "hello", nullptr, "SECINFO: hello\n"},
      {"prefix only once for several lines", 20, 30, "a\nb", nullptr, "WARN   : a\nb\n"},
      {"level 12 shown as VERBOSE", 0, 12, "m", nullptr, "VERBOSE: m\n"},
      {"level 99 shown as SECCRITICAL", 20, 99, "m", nullptr, "SECCRITICAL: m\n"},
      {"negative level shown as NOTSET", -10, -3, "m", nullptr, "NOTSET : m\n"},
      {"error at INFO: message text", 20, 40, "M", &detailed, "ERROR  : M\npermission denied\n"},
      {"error at VERBOSE: message text", 15, 40, "M", &detailed, "ERROR  : M\npermission denied\n"},
      {"error at 14: site and detail", 14, 40, "M", &detailed,
       "ERROR  : M\nsrc/x.cpp:7\npermission denied\nat Persist\n"},
      {"error at DEBUG, plain error", 10, 40, "M", &plain, "ERROR  : M\nsrc/x.cpp:7\npermission denied\n"},
      {"error after a message with newline", 20, 30, "M\n", &plain, "WARN   : M\npermission denied\n"},
      {"bare INFO with error", 20, 20, "M", &plain, "M\npermission denied\n"},
      {"attached error with empty message", 20, 30, "M", &empty, "WARN   : M\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FormatAt(c.current, c.level, c.msg, c.err), c.want);
  }
}

TEST_F(KslogTest, LinesBelowErrorGoToOutAndTheRestToErr) {
  struct {
    std::int64_t level;
    bool to_err;
  } cases[] = {
      {20, false}, {27, false}, {30, false}, {31, false}, {39, false},
      {40, true},  {41, true},  {42, true},  {50, true},  {99, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    LogCaller(c.level, 0, nullptr, "routed %d", c.level);
    const std::string want = FormatAt(INFO, c.level, "routed " + std::to_string(c.level));
    EXPECT_EQ(Out(), c.to_err ? Lines{} : Lines{want});
    EXPECT_EQ(Err(), c.to_err ? Lines{want} : Lines{});
  }
}

TEST_F(KslogTest, RoutingDependsOnTheRecordLevelNotTheCurrentLevel) {
  logLevel = SECCRITICAL;
  LogCaller(60, 0, nullptr, "high");
  EXPECT_EQ(Err(), Lines{"SECCRITICAL: high\n"});
  logLevel = kMin;
  LogCaller(-4, 0, nullptr, "low");
  EXPECT_EQ(Out(), Lines{"NOTSET : low\n"});
  EXPECT_EQ(Err(), Lines{});
}

TEST_F(KslogTest, ConvenienceCallsAtTheDefaultLevel) {
  Warn("Error reading Kestrova configuration file");
  Error("Configuration file not found: %s", "./etc/kestrova.conf");
  Debug("Checking if path exists as a file: %s", "/etc/hosts");
  const Lines out = Out();
  const Lines err = Err();
  EXPECT_EQ(out, Lines{"WARN   : Error reading Kestrova configuration file\n"});
  EXPECT_EQ(err, Lines{"ERROR  : Configuration file not found: ./etc/kestrova.conf\n"});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(out[0].size(), 51u);
  EXPECT_EQ(err[0].size(), 59u);

  logLevel = DEBUG;
  Debug("Checking if path exists as a file: %s", "/etc/hosts");
  EXPECT_EQ(Out(), Lines{"DEBUG  : Checking if path exists as a file: /etc/hosts\n"});
}

TEST_F(KslogTest, LevelTestReadsTheCurrentLevelAtEachCall) {
  struct {
    std::int64_t current;
    std::int64_t level;
    bool written;
  } cases[] = {
      {20, 19, false}, {20, 20, true},  {20, 21, true}, {30, 27, false},
      {30, 30, true},  {41, 40, false}, {10, 10, true}, {kMax, 51, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " at " << c.current);
    logLevel = c.current;
    LogCaller(c.level, 0, nullptr, "m");
    const std::size_t n = Out().size() + Err().size();
    EXPECT_EQ(n, c.written ? 1u : 0u);
  }
}

TEST_F(KslogTest, AttachedErrorGoesOutInTheSameWrite) {
  const platform::Error err("bad key", "bad key\nstack: New");
  logLevel = DEBUG;
  const int line = __LINE__ + 1;
  LogCaller(ERROR, 0, &err, "Cannot load %s", "conf");
  EXPECT_EQ(Err(), Lines{"ERROR  : Cannot load conf\n" + std::string(__FILE__) + ":" + std::to_string(line) +
                         "\nbad key\nstack: New\n"});
  logLevel = INFO;
  LogCaller(ERROR, 0, &err, "Cannot load %s", "conf");
  EXPECT_EQ(Err(), Lines{"ERROR  : Cannot load conf\nbad key\n"});
  LogCaller(INFO, 0, nullptr, "M");
  EXPECT_EQ(Out(), Lines{"M\n"});
}

// Logs on behalf of its caller: takes a Message and forwards it with skip 1.
void WarnFromHelper(Message message) { LogCaller(WARN, 1, nullptr, message); }

TEST_F(KslogTest, CallSitesAreTheCallsOwnPlace) {
  logFormatter = &Capture;
  logLevel = DEBUG;
  auto expect_site = [](const char* label, int line, std::int64_t level) {
    SCOPED_TRACE(label);
    EXPECT_EQ(seen.file, __FILE__);
    EXPECT_EQ(seen.line, line);
    EXPECT_EQ(seen.level, level);
    EXPECT_NE(seen.pc, 0u);
  };
  // Each call and its __LINE__ stand on one line.
  // clang-format off
  Debug("d %s", "x"); expect_site("Debug", __LINE__, DEBUG);
  Warn("w"); expect_site("Warn", __LINE__, WARN);
  Error("e %d", 1); expect_site("Error", __LINE__, ERROR);
  LogCaller(SECINFO, 0, nullptr, "c"); expect_site("LogCaller skip 0", __LINE__, SECINFO);
  LogCaller(SEND, 2, nullptr, "c"); expect_site("skip is not read", __LINE__, SEND);
  WarnFromHelper("h"); expect_site("forwarded with skip 1", __LINE__, WARN);
  // clang-format on
  EXPECT_EQ(seen.calls, 6);
  EXPECT_EQ(Out(), (Lines{"captured\n", "captured\n", "captured\n", "captured\n", "captured\n"}));
  EXPECT_EQ(Err(), Lines{"captured\n"});
}

TEST_F(KslogTest, RecordCarriesTheCallsFields) {
  logFormatter = &Capture;
  const platform::Error err("e");
  // The record's time is the wall clock at the call. The wall clock may be
  // set or stepped at any moment, so the call is bracketed by it only over a
  // span in which it kept pace with the monotonic clock around it; a span in
  // which it stepped is run again.
  using std::chrono::steady_clock;
  using std::chrono::system_clock;
  system_clock::time_point before, after;
  bool stepped = true;
  for (int attempt = 0; attempt < 10 && stepped; ++attempt) {
    (void)Out();  // only the last try's write is looked at
    const steady_clock::time_point steady_before = steady_clock::now();
    before = system_clock::now();
    LogCaller(SEND, 0, &err, "%s=%d", "n", 4);
    after = system_clock::now();
    const steady_clock::duration steady_span = steady_clock::now() - steady_before;
    stepped = after < before || after - before > steady_span + std::chrono::milliseconds(1);
  }
  ASSERT_FALSE(stepped) << "the wall clock stepped during every try";
  EXPECT_EQ(seen.current, INFO);
  EXPECT_EQ(seen.level, SEND);
  EXPECT_TRUE(seen.has_err);
  EXPECT_EQ(seen.msg, "%s=%d");
  EXPECT_EQ(seen.formatted, "n=4");
  EXPECT_LE(before, seen.time);
  EXPECT_LE(seen.time, after);
  // The formatter's text is written as it is, with nothing added.
  EXPECT_EQ(Out(), Lines{"captured\n"});
}

TEST_F(KslogTest, UnknownSiteIsReportedAsSuch) {
  logFormatter = &Capture;
  Warn(Message("m", std::source_location{}));
  EXPECT_EQ(seen.file, "[unknown]");
  EXPECT_EQ(seen.line, 0);
  EXPECT_EQ(seen.pc, 0u);
}

TEST_F(KslogTest, FormatMismatchesShowInTheLine) {
  Warn("%d items in %s", "many");
  Warn("done", 3);
  EXPECT_EQ(Out(),
            (Lines{"WARN   : %!d(text=many) items in %!s(MISSING)\n", "WARN   : done%!(EXTRA int=3)\n"}));
}

TEST_F(KslogTest, WriteFailuresAreIgnored) {
  const int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  struct {
    const char* label;
    int fd;
  } cases[] = {{"unbound", -1}, {"read-only descriptor", read_only}, {"closed descriptor", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    logOut = c.fd;
    logErr = c.fd;
    Warn("lost");
    Error("lost");
  }
  close(read_only);
  // The next call after the failures still works.
  logOut = log_->out_fd();
  Warn("kept");
  EXPECT_EQ(Out(), Lines{"WARN   : kept\n"});
}

TEST_F(KslogTest, NullFormatterFallsBackToTheDefault) {
  logFormatter = nullptr;
  Warn("m");
  EXPECT_EQ(Out(), Lines{"WARN   : m\n"});
}

}  // namespace
}  // namespace kslog
