#include "internal/pkg/kestrovaconf/json_schema.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/yaml/resolve.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;
using Json = nlohmann::ordered_json;

// The plain words that YAML 1.1 reads as booleans and YAML 1.2 reads as text:
// every spelling that the start-up's resolution gives a boolean, found by
// asking it about each case form of the words, less the true/false forms that
// YAML 1.2 also reads as booleans.
Json BoolWords() {
  Json words = Json::array();
  for (std::string_view base : {"y", "yes", "on", "n", "no", "off", "true", "false"}) {
    std::string lower(base), title(base), upper(base);
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& w : {lower, title, upper}) {
      if (yaml::ResolvePlain(w).tag != yaml::Tag::kBool) continue;
      if (base == "true" || base == "false") continue;
      if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
  }
  return words;
}

Json RecordSchema(const yaml::Schema& schema);

Json FieldSchema(const yaml::Field& f) {
  Json s;
  if (!Description(f).empty()) s["description"] = std::string(yaml::Description(f));
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      s["type"] = {"integer", "null"};
      break;
    case yaml::FieldKind::kBool:
      s["anyOf"] = {Json{{"type", {"boolean", "null"}}}, Json{{"enum", BoolWords()}}};
      break;
    case yaml::FieldKind::kText:
      s["type"] = {"string", "number", "boolean", "null"};
      break;
    case yaml::FieldKind::kRecord: {
      Json record = RecordSchema(f.schema());
      for (auto& [k, v] : record.items()) s[k] = v;
      break;
    }
    case yaml::FieldKind::kList:
      s["type"] = {"array", "null"};
      s["items"] = RecordSchema(f.schema());
      break;
  }
  switch (f.def.kind) {
    case yaml::Default::Kind::kNone:
      break;
    case yaml::Default::Kind::kInt:
      s["default"] = f.def.int_value;
      break;
    case yaml::Default::Kind::kBool:
      s["default"] = f.def.bool_value;
      break;
    case yaml::Default::Kind::kText:
      s["default"] = std::string(f.def.text_value);
      break;
    case yaml::Default::Kind::kEmptyList:
      s["default"] = Json::array();
      break;
  }
  return s;
}

// A record: a mapping of its table's keys, or null (a section, an entry or
// the document left empty).
Json RecordSchema(const yaml::Schema& schema) {
  Json s;
  s["type"] = {"object", "null"};
  Json props = Json::object();
  for (const yaml::Field& f : schema.fields) props[std::string(f.key)] = FieldSchema(f);
  s["properties"] = props;
  s["additionalProperties"] = false;
  return s;
}

}  // namespace

std::string ConfigJsonSchema() {
  Json s;
  s["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  s["title"] = "kestrova.conf";
  s["description"] = "Controller configuration file of the Kestrova cluster suite (kestrova.conf(5)).";
  Json root = RecordSchema(ControllerConf::YamlSchema());
  for (auto& [k, v] : root.items()) s[k] = v;
  return s.dump(2) + "\n";
}

}  // namespace kestrovaconf
