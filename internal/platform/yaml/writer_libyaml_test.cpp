// The writer against libyaml's emitter: the same records, texts drawn from the
// characters where layouts differ (indicators, blanks, breaks, escapes,
// characters beyond ASCII, long lines), compared byte for byte. The one
// stated difference: characters beyond the basic plane stand as they are in
// the writer's text, where the emitter escapes them; the reference writer
// gives them to the emitter as a printable stand-in and puts them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/yaml/libyaml_writer_reference.hpp"
#include "internal/platform/yaml/testing/random_text.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace platform::yaml {
namespace {

struct Leaf {
  std::string Name;
  std::int64_t Count = 0;
  bool Flag = false;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&Leaf::Name>("name", kOmitEmpty),
                                        IntField<&Leaf::Count>("count", kOmitEmpty),
                                        BoolField<&Leaf::Flag>("flag", kOmitEmpty)};
    static constexpr Schema kSchema{"test.Leaf", kFields};
    return kSchema;
  }
};

struct Branch {
  std::string Value;
  std::shared_ptr<Leaf> Sub;
  std::vector<std::shared_ptr<Leaf>> Items;
  std::optional<std::vector<std::shared_ptr<Leaf>>> Maybe;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {
        TextField<&Branch::Value>("value", kKeep), RecordField<&Branch::Sub>("sub", kKeep),
        ListField<&Branch::Items>("items", kKeep), ListField<&Branch::Maybe>("maybe", kOmitEmpty)};
    static constexpr Schema kSchema{"test.Branch", kFields};
    return kSchema;
  }
};

struct Root {
  std::string Top;
  std::shared_ptr<Branch> Inner;
  std::vector<std::shared_ptr<Branch>> Many;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&Root::Top>("top", kKeep),
                                        RecordField<&Root::Inner>("inner", kKeep),
                                        ListField<&Root::Many>("many", kOmitEmpty)};
    static constexpr Schema kSchema{"test.Root", kFields};
    return kSchema;
  }
};

template <class T>
void ExpectSameAsLibyaml(const T& record) {
  const MarshalResult ours = Marshal(record);
  const MarshalResult theirs = MarshalWithLibyaml(T::YamlSchema(), &record);
  ASSERT_TRUE(theirs.err.ok()) << theirs.err.message();
  EXPECT_TRUE(ours.err.ok()) << ours.err.message();
  EXPECT_EQ(ours.text, theirs.text);
}

// A record holding `text` at every depth and position the layout knows: the
// root, a nested record, list items and list items' nested records.
Root Everywhere(const std::string& text) {
  auto leaf = [&] { return std::make_shared<Leaf>(Leaf{text, 0, false}); };
  auto branch = std::make_shared<Branch>();
  branch->Value = text;
  branch->Sub = leaf();
  branch->Items = {leaf(), nullptr, std::make_shared<Leaf>(Leaf{text, 5, true})};
  branch->Maybe = std::vector<std::shared_ptr<Leaf>>{leaf()};
  Root root;
  root.Top = text;
  root.Inner = branch;
  root.Many = {branch, nullptr};
  return root;
}

// Texts from the shared generator (testing/random_text.hpp): pieces at the
// edges of the forms, and long texts that break at width 80.
TEST(WriterLibyamlTest, RandomTextsInEveryPosition) {
  test_support::RandomText random(20240611);
  for (int n = 0; n < 4000; ++n) {
    const std::string text = random.Pieces(12);
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectSameAsLibyaml(Everywhere(text));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(WriterLibyamlTest, LongTextsBreakAlike) {
  test_support::RandomText random(7);
  for (int n = 0; n < 1500; ++n) {
    // Mostly words between single blanks, so that lines fill up.
    const std::string text = random.Long(n % 2 == 0);
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectSameAsLibyaml(Everywhere(text));
    if (testing::Test::HasFailure()) return;
  }
}

// Keys with blanks and other characters where plain keys need care.
struct Keys {
  std::string A, B, C, D, E, F, G, H, I, J, K;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&Keys::A>("update interval", kKeep),
                                        TextField<&Keys::B>("Mount Points", kKeep),
                                        TextField<&Keys::C>("two  blanks", kKeep),
                                        TextField<&Keys::D>("trailing ", kKeep),
                                        TextField<&Keys::E>(" leading", kKeep),
                                        TextField<&Keys::F>("a: b", kKeep),
                                        TextField<&Keys::G>("a #b", kKeep),
                                        TextField<&Keys::H>("1 x", kKeep),
                                        TextField<&Keys::I>("- dash", kKeep),
                                        TextField<&Keys::J>("a b c d e", kKeep),
                                        TextField<&Keys::K>("KS_INTERNAL", kKeep)};
    static constexpr Schema kSchema{"test.Keys", kFields};
    return kSchema;
  }
};

TEST(WriterLibyamlTest, KeysWithBlanks) {
  ExpectSameAsLibyaml(Keys{});
  Keys k{"x",
         "y y",
         "",
         "true",
         "- a",
         "z",
         "#",
         "1",
         "\n",
         "a: b",
         "long value that is long enough to "
         "reach past the eightieth column of the line so that it breaks"};
  ExpectSameAsLibyaml(k);
}

TEST(WriterLibyamlTest, RecordsWithNothingToWrite) {
  Root root;
  root.Inner = std::make_shared<Branch>();
  root.Inner->Sub = std::make_shared<Leaf>();
  root.Inner->Items = {std::make_shared<Leaf>(), nullptr};
  root.Many = {root.Inner};
  ExpectSameAsLibyaml(root);
  ExpectSameAsLibyaml(Leaf{});
  ExpectSameAsLibyaml(Root{});
}

}  // namespace
}  // namespace platform::yaml
