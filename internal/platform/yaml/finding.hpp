// A finding of a reading or a decoding, and the place in the text it is
// at: what the reader reports when it refuses a text (read_result.hpp), and
// what the decoder's report collects (decode_report.hpp).
#pragma once

#include <cstddef>
#include <string>

namespace platform::yaml {

struct Schema;

// A place in the text: line and column counted from 1, the column in characters
// (UTF-8 code points). {0, 0} stands for the whole text.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const Position&) const = default;
};

enum class FindingKind {
  kSyntax,        // not well-formed YAML: message = libyaml's problem text; at = its problem mark;
                  // context / context_at = libyaml's context and its mark where it has one
  kMismatch,      // value of the wrong kind: message = the mismatch line without "line N: ",
                  // e.g. "cannot unmarshal !!int `1` into bool"; at = the value's position
  kRefusal,       // decoding stopped here: message = the error text without the leading "yaml: "
                  // ("cannot decode !!str `x` as a !!int", "!!binary value contains invalid base64
                  // data", "document contains excessive aliasing", the nesting bound, ...); at = the node
  kUnknownKey,    // a key that matches no field of its record: key = its text; at = the key
  kDuplicateKey,  // a key given again in one mapping (reported at the later one, which the start-up
                  // uses): key = its text; at = the later key; earlier = the earlier key's position
};

struct Finding {
  FindingKind kind = FindingKind::kSyntax;
  Position at;
  // Key path: sections joined by ".", list entries as [i] from 0, the key itself last:
  // "kestrova.port", "nfs.export paths[1].mount", "nfs.export paths[0].mnt" (an unknown key).
  // "" for the whole text.
  std::string path;
  std::string key;
  std::string message;
  std::string context;             // kSyntax only
  Position context_at;             // kSyntax only
  Position earlier;                // kDuplicateKey only
  const Schema* record = nullptr;  // kUnknownKey / kDuplicateKey: the table the key was looked up in
};

}  // namespace platform::yaml
