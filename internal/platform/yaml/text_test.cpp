#include "internal/platform/yaml/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::yaml {
namespace {

// Every way a text field is set reads back the same bytes, and a copy or a
// move of a view into an arena has bytes of its own, which outlive the arena.
TEST(TextTest, EveryFormReadsBackItsBytesAndOutlivesItsArena) {
  const std::string bytes("a\0b/long enough to need the heap", 32);
  Text copied, moved;
  {
    auto arena = std::make_unique<TextArena>();
    Text kept;
    kept.Keep(*arena, bytes);
    EXPECT_EQ(kept, bytes);
    copied = kept;
    moved = std::move(kept);
    kept.Keep(*arena, "next");
    EXPECT_EQ(kept, "next");
  }
  EXPECT_EQ(copied, bytes);
  EXPECT_EQ(moved, bytes);

  struct {
    const char* label;
    Text text;
  } cases[] = {
      {"from a literal", "x/y"},
      {"from a std::string", std::string("x/y")},
      {"from a view", std::string_view("x/y!", 3)},
      {"copied", Text(Text("x/y"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.text, "x/y");
    EXPECT_EQ(std::string(c.text), "x/y");
    EXPECT_EQ(c.text.size(), 3u);
    EXPECT_FALSE(c.text == "x/");
  }
}

TEST(TextTest, AssignmentReplacesAndMayReadItself) {
  Text t = "first";
  t = std::string("second");
  EXPECT_EQ(t, "second");
  t = t.view().substr(3);  // a view of its own bytes
  EXPECT_EQ(t, "ond");
  t = t;  // NOLINT(clang-diagnostic-self-assign-overloaded)
  EXPECT_EQ(t, "ond");
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t, "");
  const Text other = "ond";
  EXPECT_FALSE(t == other);
  t = other;
  EXPECT_TRUE(t == other);
}

// Texts larger than a chunk and many small ones all keep their bytes: the
// arena never moves what it handed out.
TEST(TextTest, AnArenaKeepsEveryTextInPlace) {
  TextArena arena;
  std::vector<std::string_view> kept;
  std::vector<std::string> want;
  for (int i = 0; i < 5000; ++i) {
    want.push_back(std::string(std::size_t(i % 500 == 0 ? 300000 : i % 40), char('a' + i % 26)));
    kept.push_back(arena.Keep(want.back()));
  }
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(kept[i], want[i]) << i;
}

// An arena that holds a text views the bytes that lie in it, up to its last
// byte, and copies any other; a view copied has bytes of its own.
TEST(TextTest, AnArenaViewsTheTextItHoldsAndCopiesTheRest) {
  auto source = std::make_shared<const std::string>("path: /srv/a\n");
  const std::string_view all = *source;
  const std::string elsewhere = "/srv/a";
  struct {
    const char* label;
    std::string_view bytes;
    bool viewed;
  } cases[] = {
      {"inside", all.substr(6, 6), true},
      {"the whole text", all, true},
      {"up to its end", all.substr(all.size() - 1), true},
      {"the same bytes elsewhere", elsewhere, false},
  };
  auto arena = std::make_unique<TextArena>();
  arena->Hold(source);
  source.reset();  // the arena's reference is the last
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Text t;
    t.KeepIn(*arena, c.bytes);
    EXPECT_EQ(t, c.bytes);
    EXPECT_EQ(t.data() == c.bytes.data(), c.viewed);
  }
  Text copied;
  {
    Text viewed;
    viewed.KeepIn(*arena, all.substr(6, 6));
    copied = viewed;
  }
  arena.reset();
  EXPECT_EQ(copied, "/srv/a");
  // Without a text held, everything is copied.
  TextArena plain;
  Text t;
  t.KeepIn(plain, elsewhere);
  EXPECT_NE(t.data(), elsewhere.data());
  EXPECT_EQ(t, "/srv/a");
}

}  // namespace
}  // namespace platform::yaml
