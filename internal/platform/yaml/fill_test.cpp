#include "internal/platform/yaml/fill.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::yaml {
namespace {

struct Leaf {
  std::string Name;
  bool On = false;
  static const Schema& YamlSchema() {
    static const Schema s{"t.Leaf",
                          {TextField<&Leaf::Name>("name", kKeep, DefaultText("leaf")),
                           BoolField<&Leaf::On>("on", kKeep, DefaultBool(true))}};
    return s;
  }
};

struct Root {
  std::int64_t N = 0;
  std::int64_t Plain = 0;
  std::string Text;
  std::shared_ptr<Leaf> Present;
  std::shared_ptr<Leaf> Absent;
  std::optional<std::vector<std::shared_ptr<Leaf>>> List;
  std::optional<std::vector<std::shared_ptr<Leaf>>> NoDefaultList;
  static const Schema& YamlSchema() {
    static const Schema s{
        "t.Root",
        {IntField<&Root::N>("n", kKeep, DefaultInt(7)), IntField<&Root::Plain>("plain", kKeep),
         TextField<&Root::Text>("text", kKeep, DefaultText("dflt")),
         RecordField<&Root::Present>("present", kKeep), RecordField<&Root::Absent>("absent", kKeep),
         ListField<&Root::List>("list", kKeep, DefaultEmptyList()),
         ListField<&Root::NoDefaultList>("other", kKeep)}};
    return s;
  }
};

TEST(FillTest, EmptyFieldsTakeDefaultsOthersStay) {
  Root r;
  r.Present = std::make_shared<Leaf>();
  ASSERT_TRUE(FillDefaults(r).ok());
  EXPECT_EQ(r.N, 7);
  EXPECT_EQ(r.Plain, 0);
  EXPECT_EQ(r.Text, "dflt");
  EXPECT_EQ(r.Present->Name, "leaf");
  EXPECT_TRUE(r.Present->On);
  EXPECT_EQ(r.Absent, nullptr);
  ASSERT_TRUE(r.List.has_value());
  EXPECT_TRUE(r.List->empty());
  EXPECT_FALSE(r.NoDefaultList.has_value());

  Root set;
  set.N = -1;
  set.Text = "mine";
  set.List.emplace();
  set.List->push_back(std::make_shared<Leaf>(Leaf{"given", false}));
  set.List->push_back(nullptr);
  set.NoDefaultList.emplace();
  set.NoDefaultList->push_back(std::make_shared<Leaf>());
  ASSERT_TRUE(FillDefaults(set).ok());
  EXPECT_EQ(set.N, -1);
  EXPECT_EQ(set.Text, "mine");
  ASSERT_EQ(set.List->size(), 2u);
  EXPECT_EQ((*set.List)[0]->Name, "given");
  EXPECT_TRUE((*set.List)[0]->On);  // false is the empty value, so it takes the default
  EXPECT_EQ((*set.List)[1], nullptr);
  EXPECT_EQ((*set.NoDefaultList)[0]->Name, "leaf");
}

// As many fields as a record may have, each with a default of its own, so
// that a field lost or repeated at the end of the table shows; and one more.
struct Widest {
  std::int64_t F0 = 0;
  std::int64_t F1 = 0;
  std::int64_t F2 = 0;
  std::int64_t F3 = 0;
  std::int64_t F4 = 0;
  std::int64_t F5 = 0;
  std::int64_t F6 = 0;
  std::int64_t F7 = 0;
  std::int64_t F8 = 0;
  std::int64_t F9 = 0;
  std::int64_t F10 = 0;
  std::int64_t F11 = 0;
  std::int64_t F12 = 0;
  std::int64_t F13 = 0;
  std::int64_t F14 = 0;
  std::int64_t F15 = 0;
  static const Schema& YamlSchema() {
    static const Schema s{
        "test.Widest",
        {IntField<&Widest::F0>("f0", kKeep, DefaultInt(1)), IntField<&Widest::F1>("f1", kKeep, DefaultInt(2)),
         IntField<&Widest::F2>("f2", kKeep, DefaultInt(3)), IntField<&Widest::F3>("f3", kKeep, DefaultInt(4)),
         IntField<&Widest::F4>("f4", kKeep, DefaultInt(5)), IntField<&Widest::F5>("f5", kKeep, DefaultInt(6)),
         IntField<&Widest::F6>("f6", kKeep, DefaultInt(7)), IntField<&Widest::F7>("f7", kKeep, DefaultInt(8)),
         IntField<&Widest::F8>("f8", kKeep, DefaultInt(9)),
         IntField<&Widest::F9>("f9", kKeep, DefaultInt(10)),
         IntField<&Widest::F10>("f10", kKeep, DefaultInt(11)),
         IntField<&Widest::F11>("f11", kKeep, DefaultInt(12)),
         IntField<&Widest::F12>("f12", kKeep, DefaultInt(13)),
         IntField<&Widest::F13>("f13", kKeep, DefaultInt(14)),
         IntField<&Widest::F14>("f14", kKeep, DefaultInt(15)),
         IntField<&Widest::F15>("f15", kKeep, DefaultInt(16))}};
    return s;
  }
};

struct TooWide {
  std::int64_t F0 = 0;
  std::int64_t F1 = 0;
  std::int64_t F2 = 0;
  std::int64_t F3 = 0;
  std::int64_t F4 = 0;
  std::int64_t F5 = 0;
  std::int64_t F6 = 0;
  std::int64_t F7 = 0;
  std::int64_t F8 = 0;
  std::int64_t F9 = 0;
  std::int64_t F10 = 0;
  std::int64_t F11 = 0;
  std::int64_t F12 = 0;
  std::int64_t F13 = 0;
  std::int64_t F14 = 0;
  std::int64_t F15 = 0;
  std::int64_t F16 = 0;
  static const Schema& YamlSchema() {
    static const Schema s{"test.TooWide",
                          {IntField<&TooWide::F0>("f0", kKeep, DefaultInt(1)),
                           IntField<&TooWide::F1>("f1", kKeep, DefaultInt(2)),
                           IntField<&TooWide::F2>("f2", kKeep, DefaultInt(3)),
                           IntField<&TooWide::F3>("f3", kKeep, DefaultInt(4)),
                           IntField<&TooWide::F4>("f4", kKeep, DefaultInt(5)),
                           IntField<&TooWide::F5>("f5", kKeep, DefaultInt(6)),
                           IntField<&TooWide::F6>("f6", kKeep, DefaultInt(7)),
                           IntField<&TooWide::F7>("f7", kKeep, DefaultInt(8)),
                           IntField<&TooWide::F8>("f8", kKeep, DefaultInt(9)),
                           IntField<&TooWide::F9>("f9", kKeep, DefaultInt(10)),
                           IntField<&TooWide::F10>("f10", kKeep, DefaultInt(11)),
                           IntField<&TooWide::F11>("f11", kKeep, DefaultInt(12)),
                           IntField<&TooWide::F12>("f12", kKeep, DefaultInt(13)),
                           IntField<&TooWide::F13>("f13", kKeep, DefaultInt(14)),
                           IntField<&TooWide::F14>("f14", kKeep, DefaultInt(15)),
                           IntField<&TooWide::F15>("f15", kKeep, DefaultInt(16)),
                           IntField<&TooWide::F16>("f16", kKeep, DefaultInt(17))}};
    return s;
  }
};

TEST(FillTest, TableOfTheMostFieldsARecordMayHave) {
  static_assert(kMaxFields == 16);
  Widest w;
  ASSERT_EQ(Widest::YamlSchema().fields.size(), 16u);
  ASSERT_TRUE(FillDefaults(w).ok());
  const std::int64_t got[] = {w.F0, w.F1, w.F2,  w.F3,  w.F4,  w.F5,  w.F6,  w.F7,
                              w.F8, w.F9, w.F10, w.F11, w.F12, w.F13, w.F14, w.F15};
  for (std::size_t i = 0; i < std::size(got); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i], std::int64_t(i + 1));
    EXPECT_EQ(Widest::YamlSchema().fields[i].key, "f" + std::to_string(i));
  }
}

TEST(FillDeathTest, TableWithMoreFieldsStopsAtItsFirstUse) {
  EXPECT_DEATH((void)TooWide::YamlSchema(), "a field table holds 17 fields, more than the 16");
}

}  // namespace
}  // namespace platform::yaml
