// Test data: the records the YAML layer's tests decode, fill and write, one
// set for all of them. Between them they hold every field kind, kept and
// left out when empty, with defaults and without, records in records, in
// lists and in lists in records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/yaml/schema.hpp"

namespace platform::yaml::testdata {

// A leaf: every field left out when empty, so that an empty one writes as
// "{}". Filling gives the text "leaf" and the truth true. Its text is a Text,
// as in the records that come by the thousand, so that every test of lists
// and nested records goes through the entries' arena.
struct Item {
  Text Name;
  std::int64_t N = 0;
  bool Flag = false;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&Item::Name>("name", kOmitEmpty, DefaultText("leaf")),
                                        IntField<&Item::N>("n", kOmitEmpty),
                                        BoolField<&Item::Flag>("flag", kOmitEmpty, DefaultBool(true))};
    static constexpr Schema kSchema{"t.Item", kFields};
    return kSchema;
  }
};

// Every field kind: scalars kept and left out, a nested record, a list that
// may be absent (kept, filled as an empty list), a list that is always there
// (left out when empty) and an absent-able list without a default.
struct Rec {
  std::int64_t N = 0;
  bool B = false;
  std::string S;
  std::string Note;
  std::shared_ptr<Item> Sub;
  std::optional<std::vector<std::shared_ptr<Item>>> Items;
  std::vector<std::shared_ptr<Item>> Always;
  std::optional<std::vector<std::shared_ptr<Item>>> Other;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {IntField<&Rec::N>("n", kKeep, DefaultInt(7)),
                                        BoolField<&Rec::B>("b", kKeep),
                                        TextField<&Rec::S>("s", kKeep, DefaultText("dflt")),
                                        TextField<&Rec::Note>("note", kOmitEmpty),
                                        RecordField<&Rec::Sub>("sub", kKeep),
                                        ListField<&Rec::Items>("items", kKeep, DefaultEmptyList()),
                                        ListField<&Rec::Always>("always", kOmitEmpty),
                                        ListField<&Rec::Other>("other", kOmitEmpty)};
    static constexpr Schema kSchema{"t.Rec", kFields};
    return kSchema;
  }
};

// Records of every field kind nested in a record and in a list.
struct Outer {
  std::string Top;
  std::shared_ptr<Rec> Inner;
  std::vector<std::shared_ptr<Rec>> Many;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&Outer::Top>("top", kOmitEmpty),
                                        RecordField<&Outer::Inner>("inner", kKeep),
                                        ListField<&Outer::Many>("many", kOmitEmpty)};
    static constexpr Schema kSchema{"t.Outer", kFields};
    return kSchema;
  }
};

// One text field, to see one text's form alone.
struct One {
  std::string V;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&One::V>("v", kKeep)};
    static constexpr Schema kSchema{"t.One", kFields};
    return kSchema;
  }
};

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
    static constexpr Schema kSchema{"t.Keys", kFields};
    return kSchema;
  }
};

}  // namespace platform::yaml::testdata
