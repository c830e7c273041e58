#include "internal/pkg/kestrovaconf/json_schema.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "internal/pkg/kestrovaconf/net_forms.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/setting_rules.hpp"
#include "internal/platform/yaml/resolve.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;
using Json = nlohmann::ordered_json;

// The plain words that YAML 1.1 reads as booleans and YAML 1.2 reads as text:
// every spelling that the start-up's resolution gives a boolean, found by
// asking it about each case form of the words, less the true/false forms that
// YAML 1.2 also reads as booleans.
std::vector<std::string> BoolWords() {
  std::vector<std::string> words;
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

// One of the words as a whole string: a pattern, not an enum, because editors
// offer an enum's values for completion, and quoted "yes" is a text that the
// start-up refuses for a boolean. Completion offers the boolean type's own
// true and false, unquoted.
std::string BoolWordsPattern() {
  std::string p = "^(";
  bool first = true;
  for (const std::string& w : BoolWords()) {
    if (!first) p += "|";
    p += w;
    first = false;
  }
  return p + ")$";
}

// One octet as inet_pton reads it: 0 to 255, no leading zero.
constexpr std::string_view kOctet = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";

std::string QuadPattern() {
  std::string p;
  for (int i = 0; i < 4; ++i) p += (i ? "\\." : "") + std::string(kOctet);
  return p;
}

// The 33 netmasks whose ones are contiguous, as the check's own test of a
// netmask sees them.
std::string MaskPattern() {
  std::string p;
  for (int length = 0; length <= 32; ++length) {
    std::uint32_t mask = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    std::string quad = FormatQuad(mask);
    if (!ContiguousMask(quad)) continue;
    std::string escaped;
    for (char c : quad) escaped += c == '.' ? std::string("\\.") : std::string(1, c);
    p += (p.empty() ? "" : "|") + escaped;
  }
  return p;
}

// The pattern of a text form, or "" for one that a pattern cannot say.
std::string FormPattern(TextForm form) {
  switch (form) {
    case TextForm::kAbsolutePath:
      return "^/";
    case TextForm::kIpv4Address:
    case TextForm::kNetwork:
      return "^(" + QuadPattern() + ")?$";
    case TextForm::kNetmask:
      return "^(" + MaskPattern() + ")?$";
    case TextForm::kAnyText:
    case TextForm::kIpv6Prefix:
      return "";
  }
  return "";
}

// The words of the hover text that say what a value must be.
std::string TypeText(const yaml::Field& f, const SettingRule& rule) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      return rule.HasBounds() ? "Integer " + BoundsWords(rule) : "Integer";
    case yaml::FieldKind::kBool:
      return "Boolean";
    case yaml::FieldKind::kText:
      switch (rule.form) {
        case TextForm::kAbsolutePath:
          return "Text: an absolute path";
        case TextForm::kIpv4Address:
          return "Text: an IPv4 address in dotted-quad form";
        case TextForm::kNetwork:
          return "Text: an IPv4 network address in dotted-quad form";
        case TextForm::kNetmask:
          return "Text: an IPv4 netmask in dotted-quad form, its ones contiguous";
        case TextForm::kIpv6Prefix:
          return "Text: an IPv6 prefix in CIDR form, at most /64";
        case TextForm::kAnyText:
          return "Text";
      }
      return "Text";
    case yaml::FieldKind::kRecord:
      return "Section";
    case yaml::FieldKind::kList:
      return "Sequence of export entries";
  }
  return "";
}

Json RecordSchema(const yaml::Schema& schema, bool entry);

// The value a left-out key takes: the declared default in a section or at the
// root; in a list entry, which gets no defaults, the empty value. A section's
// default holds the defaults of its keys.
Json DefaultValue(const yaml::Field& f, bool entry) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      return !entry && f.def.kind == yaml::Default::Kind::kInt ? f.def.int_value : 0;
    case yaml::FieldKind::kBool:
      return !entry && f.def.kind == yaml::Default::Kind::kBool && f.def.bool_value;
    case yaml::FieldKind::kText:
      return !entry && f.def.kind == yaml::Default::Kind::kText ? std::string(f.def.text_value)
                                                                : std::string();
    case yaml::FieldKind::kRecord: {
      Json d = Json::object();
      for (const yaml::Field& g : f.schema().fields) d[std::string(g.key)] = DefaultValue(g, entry);
      return d;
    }
    case yaml::FieldKind::kList:
      return Json::array();
  }
  return nullptr;
}

// A default as the file would write it, for the hover text.
std::string DefaultText(const Json& d) {
  if (d.is_string()) return d.get<std::string>().empty() ? "empty" : "`" + d.get<std::string>() + "`";
  if (d.is_array()) return "an empty sequence";
  if (d.is_object()) return "each of its keys";
  return "`" + d.dump() + "`";
}

Json FieldSchema(const yaml::Field& f, const SettingRule& rule, bool entry) {
  Json s;
  const Json def = DefaultValue(f, entry);
  const std::string type = TypeText(f, rule);
  const std::string defaults = "default " + DefaultText(def);
  s["description"] = std::string(rule.description) + " " + type + "; " + defaults + ".";
  s["markdownDescription"] = std::string(rule.description) + "\n\n" + type + "; " + defaults + ".";
  // A null value empties the setting: allowed where the empty value passes.
  const bool null_passes = EmptyPasses(f, rule);
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      if (null_passes)
        s["type"] = {"integer", "null"};
      else
        s["type"] = "integer";
      if (rule.min != kNoMin) s["minimum"] = rule.min;
      if (rule.max != kNoMax) s["maximum"] = rule.max;
      break;
    case yaml::FieldKind::kBool:
      s["anyOf"] = {Json{{"type", {"boolean", "null"}}},
                    Json{{"type", "string"}, {"pattern", BoolWordsPattern()}}};
      break;
    case yaml::FieldKind::kText: {
      const std::string pattern = FormPattern(rule.form);
      if (pattern.empty()) {
        s["type"] = {"string", "number", "boolean", "null"};
        break;
      }
      // A number or a boolean is read as its text, which no pattern here fits.
      if (null_passes)
        s["type"] = {"string", "null"};
      else
        s["type"] = "string";
      s["pattern"] = pattern;
      break;
    }
    case yaml::FieldKind::kRecord: {
      Json record = RecordSchema(f.schema(), entry);
      for (auto& [k, v] : record.items()) s[k] = v;
      break;
    }
    case yaml::FieldKind::kList:
      s["type"] = {"array", "null"};
      s["items"] = RecordSchema(f.schema(), true);
      break;
  }
  s["default"] = def;
  return s;
}

// A record: a mapping of its table's keys, or null (a section, an entry or
// the document left empty). A list entry must give the keys whose empty value
// fails their rule, since a key it leaves out is empty.
Json RecordSchema(const yaml::Schema& schema, bool entry) {
  Json s;
  s["type"] = {"object", "null"};
  Json props = Json::object();
  Json required = Json::array();
  const std::span<const SettingRule> rules = RulesOf(schema);
  for (std::size_t i = 0; i < schema.fields.size(); ++i) {
    const yaml::Field& f = schema.fields[i];
    SettingRule rule;
    if (i < rules.size()) rule = rules[i];
    props[std::string(f.key)] = FieldSchema(f, rule, entry);
    if (entry && !EmptyPasses(f, rule)) required.push_back(std::string(f.key));
  }
  s["properties"] = props;
  if (!required.empty()) s["required"] = required;
  s["additionalProperties"] = false;
  return s;
}

}  // namespace

std::string ConfigJsonSchema() {
  Json s;
  s["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  s["title"] = "kestrova.conf";
  s["description"] = "Controller configuration file of the Kestrova cluster suite (kestrova.conf(5)).";
  Json root = RecordSchema(ControllerConf::YamlSchema(), false);
  for (auto& [k, v] : root.items()) s[k] = v;
  return s.dump(2) + "\n";
}

}  // namespace kestrovaconf
