/*
 * Runs FillDefaults on three records: one with just a nested record present, one left bare and one
 * with values already set. The expected defaults are those declared in the tables of Rec and Item.
 */
#include "internal/platform/yaml/fill.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/yaml/testing/records.hpp"

namespace platform::yaml {
namespace {

using testdata::Item;
using testdata::Rec;

TEST(FillTest, EmptyFieldsTakeDefaultsOthersStay) {
  Rec r;
  r.Sub = std::make_shared<Item>();
  ASSERT_TRUE(FillDefaults(r).ok());
  EXPECT_EQ(r.N, 7);
  EXPECT_FALSE(r.B);
  EXPECT_EQ(r.S, "dflt");
  EXPECT_EQ(r.Note, "");
  EXPECT_EQ(r.Sub->Name, "leaf");
  EXPECT_EQ(r.Sub->N, 0);
  EXPECT_TRUE(r.Sub->Flag);
  // Presence is checked apart from emptiness: Items becomes present with no entries, while Other
  // stays absent.
  ASSERT_TRUE(r.Items.has_value());
  EXPECT_TRUE(r.Items->empty());
  EXPECT_TRUE(r.Always.empty());
  EXPECT_FALSE(r.Other.has_value());

  Rec bare;
  ASSERT_TRUE(FillDefaults(bare).ok());
  EXPECT_EQ(bare.Sub, nullptr) << "an absent record stays absent";

  Rec set;
  set.N = -1;
  set.S = "mine";
  set.Items.emplace();
  set.Items->push_back(std::make_shared<Item>(Item{"given", 0, false}));
  // The null entry must keep its place in the list, without being dereferenced or replaced.
  set.Items->push_back(nullptr);
  set.Other.emplace();
  // Other is not made present by a default, yet its entries are still filled.
  set.Other->push_back(std::make_shared<Item>());
  ASSERT_TRUE(FillDefaults(set).ok());
  EXPECT_EQ(set.N, -1);
  EXPECT_EQ(set.S, "mine");
  ASSERT_EQ(set.Items->size(), 2u);
  EXPECT_EQ((*set.Items)[0]->Name, "given");
  EXPECT_TRUE((*set.Items)[0]->Flag);  // false is the empty value, so it takes the default
  EXPECT_EQ((*set.Items)[1], nullptr);
  EXPECT_EQ((*set.Other)[0]->Name, "leaf");
}

}  // namespace
}  // namespace platform::yaml
