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

}  // namespace
}  // namespace platform::yaml
