// The shared character rules against libyaml's parser, character by
// character: where a plain text may start, and what each escape of a
// double-quoted text stands for.
#include "internal/platform/yaml/characters.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "internal/platform/yaml/encoding.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"

namespace platform::yaml {
namespace {

// The value of "a: <text>" as libyaml reads it: node 2 when it is a plain
// scalar; `plain` false when libyaml refuses the text or reads another node.
std::string PlainValue(const std::string& text, bool& plain) {
  // The tree refers to the text it was read from, which must outlive it.
  const std::string source = "a: " + text + "\n";
  const ReadResult r = detail::ReadWithLibyaml(source);
  plain = r.err.ok() && r.doc.size() == 3 && r.doc.node(2).kind() == NodeKind::kScalar &&
          r.doc.node(2).is(Node::kPlain) && r.doc.Tag(2).empty();
  return plain ? std::string(r.doc.Value(2)) : std::string();
}

TEST(CharactersTest, PlainTextsStartWhereLibyamlStartsThem) {
  for (int c = 0x21; c <= 0x7E; ++c) {
    for (const char* after : {"x", " y"}) {
      const std::string text = std::string(1, char(c)) + after;
      SCOPED_TRACE(text);
      bool plain = false;
      const std::string value = PlainValue(text, plain);
      const bool starts = plain && !value.empty() && value[0] == char(c);
      EXPECT_EQ(detail::MayStartPlain(static_cast<unsigned char>(c), after[0] == ' '), starts);
    }
  }
}

// The double-quoted text of `body` as libyaml reads it, or false.
bool ReadDoubleQuoted(const std::string& body, std::string& value) {
  const std::string source = "a: \"" + body + "\"\n";
  const ReadResult r = detail::ReadWithLibyaml(source);
  if (!r.err.ok() || r.doc.size() != 3) return false;
  value = r.doc.Value(2);
  return true;
}

// Each printable ASCII letter after a backslash is an escape for libyaml
// exactly when the table has it, and stands for the table's character.
TEST(CharactersTest, LetterEscapesReadAsLibyamlReadsThem) {
  for (int c = 0x21; c <= 0x7E; ++c) {
    const char letter = char(c);
    if (detail::HexEscapeDigits(letter) != 0) continue;
    SCOPED_TRACE(std::string(1, letter));
    std::string theirs;
    const bool escape = ReadDoubleQuoted(std::string("\\") + letter, theirs);
    std::uint32_t value = 0;
    ASSERT_EQ(detail::UnescapeLetter(letter, value), escape);
    if (!escape) continue;
    std::string ours;
    detail::AppendUtf8(ours, value);
    EXPECT_EQ(ours, theirs);
  }
  std::string blank;
  ASSERT_TRUE(ReadDoubleQuoted("\\ ", blank));
  std::uint32_t value = 0;
  ASSERT_TRUE(detail::UnescapeLetter(' ', value));
  EXPECT_EQ(blank, " ");
}

// What the writer escapes a character with reads back as that character:
// by its letter where it has one, otherwise in the shortest hexadecimal form.
TEST(CharactersTest, WrittenEscapesReadBackAsTheirCharacter) {
  for (std::uint32_t v : {0x00u, 0x01u, 0x07u, 0x09u, 0x0Au, 0x1Bu, 0x1Fu, 0x22u, 0x5Cu, 0x7Fu, 0x85u, 0x9Fu,
                          0xA0u, 0xFEFFu, 0x2028u, 0x2029u, 0xFFFEu, 0x10000u, 0x10FFFFu}) {
    SCOPED_TRACE(v);
    std::string body = "\\";
    if (const char letter = detail::EscapeLetter(v); letter != 0) {
      body += letter;
    } else {
      const char hex = detail::HexEscape(v);
      const int digits = detail::HexEscapeDigits(hex);
      ASSERT_GT(digits, 0);
      ASSERT_LT(v >> (4 * digits - 1) >> 1, 1u) << "too few digits";
      char buf[16];
      std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(v));
      body += hex;
      body += buf;
    }
    std::string theirs;
    ASSERT_TRUE(ReadDoubleQuoted(body, theirs)) << body;
    std::string ours;
    detail::AppendUtf8(ours, v);
    EXPECT_EQ(theirs, ours) << body;
  }
}

TEST(CharactersTest, EscapesPastTheCodePointsAreRefusedAsLibyamlRefusesThem) {
  for (std::uint32_t v : {0xD800u, 0xDFFFu, 0x110000u}) {
    char body[16];
    std::snprintf(body, sizeof body, "\\U%08X", unsigned(v));
    std::string value;
    EXPECT_EQ(ReadDoubleQuoted(body, value), detail::IsEscapable(v)) << body;
    EXPECT_FALSE(detail::IsEscapable(v));
  }
}

}  // namespace
}  // namespace platform::yaml
