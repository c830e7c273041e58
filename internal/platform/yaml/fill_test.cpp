#include "internal/platform/yaml/fill.hpp"

#include <gtest/gtest.h>

#include <cstdint>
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
    static constexpr Field kFields[] = {TextField<&Leaf::Name>("name", kKeep, DefaultText("leaf")),
                                        BoolField<&Leaf::On>("on", kKeep, DefaultBool(true))};
    static constexpr Schema kSchema{"t.Leaf", kFields};
    return kSchema;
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
    static constexpr Field kFields[] = {IntField<&Root::N>("n", kKeep, DefaultInt(7)),
                                        IntField<&Root::Plain>("plain", kKeep),
                                        TextField<&Root::Text>("text", kKeep, DefaultText("dflt")),
                                        RecordField<&Root::Present>("present", kKeep),
                                        RecordField<&Root::Absent>("absent", kKeep),
                                        ListField<&Root::List>("list", kKeep, DefaultEmptyList()),
                                        ListField<&Root::NoDefaultList>("other", kKeep)};
    static constexpr Schema kSchema{"t.Root", kFields};
    return kSchema;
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

}  // namespace
}  // namespace platform::yaml
