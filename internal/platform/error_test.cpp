#include "internal/platform/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

namespace platform {
namespace {

TEST(ErrorTest, FormsGiveTheirMessageStepAndNumber) {
  const std::string path = "./etc/kestrova.conf";
  struct {
    const char* label;
    Error err;
    bool ok;
    int errnum;
    std::string_view step;
    std::string message;
  } cases[] = {
      {"success", Error(), true, 0, "", ""},
      {"an empty text is success", Error(std::string()), true, 0, "", ""},
      {"an empty text with a detail is success", Error(std::string(), "at Persist"), true, 0, "", ""},
      {"a text", Error("invalid ipv6 network"), false, 0, "", "invalid ipv6 network"},
      {"a number alone", Error::Errno(EACCES), false, EACCES, "", "permission denied"},
      {"a system call", Error::System("open", path, ENOENT), false, ENOENT, "open",
       "open ./etc/kestrova.conf: no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.err.ok(), c.ok);
    EXPECT_EQ(c.err.errnum(), c.errnum);
    EXPECT_EQ(c.err.step(), c.step);
    EXPECT_EQ(c.err.message(), c.message);
    EXPECT_EQ(c.err.detail(), c.message);
  }
}

// A wording that uses every part, so that a part lost on the way shows.
void EveryPart(std::string& out, const Failure& f) {
  out += std::string(f.step) + "|" + std::string(f.subject) + "|" + std::to_string(f.errnum) + "|" +
         std::to_string(f.figures[0]) + "|" + std::to_string(f.figures[1]);
}

TEST(ErrorTest, AWordingGetsThePartsAndTheSubjectIsCopied) {
  std::string subject = "a/b";
  const Error err = Error::System(Failure{"lock", subject, EAGAIN, {4242, 10}}, &EveryPart);
  subject = "changed";  // the Error holds its own copy
  EXPECT_EQ(err.message(), "lock|a/b|" + std::to_string(EAGAIN) + "|4242|10");
  EXPECT_EQ(err.step(), "lock");
  EXPECT_FALSE(err.ok());
}

TEST(ErrorTest, CopiesAndMovesKeepTheFailure) {
  const Error original = Error::System(Failure{"read", "f", EFBIG, {3, 2}}, &EveryPart);
  Error copy = original;
  EXPECT_EQ(copy, original);
  EXPECT_EQ(copy.message(), original.message());
  Error moved = std::move(copy);
  EXPECT_EQ(moved, original);
  Error assigned;
  assigned = moved;
  EXPECT_EQ(assigned, original);
  assigned = Error();
  EXPECT_TRUE(assigned.ok());
  EXPECT_EQ(moved, original) << "assigning over a copy leaves the source alone";
}

TEST(ErrorTest, EqualityComparesNumberAndText) {
  EXPECT_EQ(Error(), Error());
  EXPECT_EQ(Error("x"), Error("x"));
  EXPECT_NE(Error("x"), Error("y"));
  EXPECT_NE(Error(), Error("x"));
  // The same text with and without the number it came from.
  EXPECT_NE(Error::Errno(EACCES), Error("permission denied"));
  EXPECT_EQ(Error::System("open", "p", EACCES), Error::System("open", "p", EACCES));
  EXPECT_NE(Error::System("open", "p", EACCES), Error::System("open", "q", EACCES));
}

TEST(ErrorTest, ADetailedFormIsKeptApartFromTheMessage) {
  const Error err("disk full", "disk full\n  at Persist (persist.cpp:40)");
  EXPECT_EQ(err.message(), "disk full");
  EXPECT_EQ(err.detail(), "disk full\n  at Persist (persist.cpp:40)");
  EXPECT_NE(err, Error("disk full"));
}

}  // namespace
}  // namespace platform
