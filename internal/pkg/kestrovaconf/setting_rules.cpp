/*
 * Turns the rows of settings.def into constant tables of rules and answers questions about them.
 * The rows are included twice under different macros: first to make one rule array per record,
 * then to pair each record's schema function with its array. RulesOf finds a record's rules
 * through that pairing, and the functions after it put a rule's bounds into words or test a text
 * or an empty field against a rule.
 */
#include "internal/pkg/kestrovaconf/setting_rules.hpp"

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/net_forms.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

// The bounds code of a row: a row of kCodes where the row has bounds, empty
// where it has none (a compile error otherwise).
consteval std::string_view BoundsCode(std::int64_t min, std::int64_t max, std::string_view code) {
  const bool bounded = min != kNoMin || max != kNoMax;
  // FindCode gives an index into kCodes, and one at or past the end means that the code is
  // unknown.
  if (bounded ? FindCode(code) < std::size(kCodes) : code.empty()) return code;
  // Ends the constant evaluation: a row with bounds needs a code of kCodes, one without none.
  throw "bounds and their code disagree";  // NOLINT
}

// The default arguments describe a setting with no bounds and no required form, so truth, section
// and list rows pass only a key and a description.
constexpr SettingRule Rule(std::string_view key, std::string_view description, std::int64_t min = kNoMin,
                           std::int64_t max = kNoMax, std::string_view bounds_code = {},
                           TextForm form = TextForm::kAnyText) {
  SettingRule r;
  r.key = key;
  r.description = description;
  r.min = min;
  r.max = max;
  r.bounds_code = bounds_code;
  r.form = form;
  return r;
}

// Each record's rules from its rows.
#define KS_RECORD(Record, type_name) constexpr SettingRule k##Record##Rules[] = {
#define KS_END_RECORD() \
  }                     \
  ;
// The comma ends one array element; the record's closing macro supplies the brace.
#define KS_INT(member, key, omit, def, min, max, code, description) \
  Rule(key, description, min, max, BoundsCode(min, max, code), TextForm::kAnyText),
#define KS_BOOL(member, key, omit, def, description) Rule(key, description),
#define KS_TEXT(member, key, omit, def, form, description) \
  Rule(key, description, kNoMin, kNoMax, {}, TextForm::form),
#define KS_SECTION(member, key, omit, description) Rule(key, description),
#define KS_LIST(member, key, omit, def, description) Rule(key, description),
#include "internal/pkg/kestrovaconf/settings.def"
#undef KS_RECORD
#undef KS_END_RECORD
#undef KS_INT
#undef KS_BOOL
#undef KS_TEXT
#undef KS_SECTION
#undef KS_LIST

struct RecordRules {
  // A function rather than a reference, so the table can be constant while the schema is fetched
  // at lookup.
  const yaml::Schema& (*schema)();
  std::span<const SettingRule> rules;
};

// Each record's table beside its rules.
#define KS_RECORD(Record, type_name) {&Record::YamlSchema, k##Record##Rules},
// Rows expand to nothing here, which leaves one element per record.
#define KS_END_RECORD()
#define KS_INT(...)
#define KS_BOOL(...)
#define KS_TEXT(...)
#define KS_SECTION(...)
#define KS_LIST(...)
constexpr RecordRules kRecords[] = {
#include "internal/pkg/kestrovaconf/settings.def"
};
#undef KS_RECORD
#undef KS_END_RECORD
#undef KS_INT
#undef KS_BOOL
#undef KS_TEXT
#undef KS_SECTION
#undef KS_LIST

}  // namespace

// Records are matched by address, so pass the very object that YamlSchema() returns; a copy finds
// no rules and gives an empty span.
std::span<const SettingRule> RulesOf(const yaml::Schema& record) {
  for (const RecordRules& r : kRecords)
    if (&r.schema() == &record) return r.rules;
  return {};
}

// Bounds of 1 and 10 give "from 1 to 10"; a minimum of 1 alone gives "at least 1".
std::string BoundsWords(const SettingRule& rule) {
  if (rule.min != kNoMin && rule.max != kNoMax)
    return "from " + std::to_string(rule.min) + " to " + std::to_string(rule.max);
  if (rule.min != kNoMin) return "at least " + std::to_string(rule.min);
  if (rule.max != kNoMax) return "at most " + std::to_string(rule.max);
  return "";
}

bool FormPasses(TextForm form, std::string_view text) {
  switch (form) {
    case TextForm::kAnyText:
      return true;
    case TextForm::kAbsolutePath:
      return IsAbsolutePath(text);
    case TextForm::kIpv4Address:
    case TextForm::kNetwork:
      // An empty address, network or mask passes as not set; for paths and IPv6 prefixes the
      // helper decides.
      return text.empty() || DottedQuad(text).has_value();
    case TextForm::kNetmask:
      return text.empty() || ContiguousMask(text).has_value();
    case TextForm::kIpv6Prefix:
      return Ipaddr6Error(text).ok();
  }
  return true;
}

bool EmptyPasses(const yaml::Field& f, const SettingRule& rule) {
  switch (f.kind) {
    case yaml::FieldKind::kInt:
      // An empty integer is 0, so a minimum of 1 makes this false.
      return rule.InBounds(0);
    case yaml::FieldKind::kText:
      return FormPasses(rule.form, "");
    default:
      return true;
  }
}

}  // namespace kestrovaconf
