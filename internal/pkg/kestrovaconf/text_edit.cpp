#include "internal/pkg/kestrovaconf/text_edit.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/record_changes.hpp"
#include "internal/pkg/kestrovaconf/text_layout.hpp"
#include "internal/platform/yaml/line_index.hpp"
#include "internal/platform/yaml/reader.hpp"
#include "internal/platform/yaml/scalar_style.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

std::string Quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// Bytes [at, at + length) of a text replaced by `with`.
struct Splice {
  std::size_t at = 0;
  std::size_t length = 0;
  std::string with;
};

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string SingleQuoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string DoubleQuoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

bool Printable(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

// The text edits of one change, found in the text's layout.
class Editor {
 public:
  Editor(std::string_view text, const Layout& layout) : text_(text), l_(layout) { Step(); }

  // The splices of `c`, its value already in the text's form; an error
  // when the text cannot be edited in place.
  platform::Error Plan(const Change& c, const std::string& value, std::vector<Splice>& out) {
    out_ = &out;
    replaced_ = nullptr;
    value_ = &value;
    std::uint32_t cur = 0;
    const KeyPath& p = c.path;
    std::string done;
    bool set = c.kind == Change::Kind::kSet;
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
      const KeyStep& step = p.steps[i];
      done += (done.empty() ? "" : ".") + step.key;
      bool repeated = false;
      std::uint32_t e = l_.Find(cur, step.key, &repeated);
      if (repeated) return Refuse(Quoted(done) + " is given more than once; remove all but one first");
      if (e == Layout::kNone) {
        if (!set) return {};
        return Insert(cur, p, i);
      }
      const LayoutEntry& entry = l_.entries[e];
      if (i + 1 == p.steps.size() && !step.index) {
        if (!set) return Remove(cur, e);
        if (entry.child_count > 0) return Refuse(Quoted(done) + " holds a nested block, not a value");
        if (entry.form == ValueForm::kFlow) return Refuse("a flow collection holds " + Quoted(done));
        if (entry.form == ValueForm::kScalar) {
          out.push_back({entry.value_begin, entry.value_end - entry.value_begin, value});
          replaced_ = &entry;
        } else {
          out.push_back({entry.colon_end, 0, " " + value});
        }
        return {};
      }
      if (entry.form == ValueForm::kScalar)
        return Refuse(Quoted(done) + " is written as a value on line " + std::to_string(entry.line) +
                      ", where a section or list was expected");
      if (!step.index) {
        // An empty flow mapping (as unset leaves a section) takes keys below it.
        if (entry.form == ValueForm::kFlow && set &&
            text_.substr(entry.value_begin, entry.value_end - entry.value_begin) == "{}") {
          out.push_back({entry.colon_end, entry.value_end - entry.colon_end, ""});
          return InsertUnder(e, entry.indent + step_, p, i + 1);
        }
        if (entry.form == ValueForm::kFlow && !set) return {};
        if (entry.form == ValueForm::kFlow)
          return Refuse("a flow mapping on line " + std::to_string(entry.line) + " holds " + Quoted(done) +
                        "; write it as a block mapping first");
        if (entry.child_count == 0) {
          if (!set) return {};
          return InsertUnder(e, entry.indent + step_, p, i + 1);
        }
        cur = e;
        continue;
      }
      // A list entry.
      std::size_t n = *step.index;
      const std::size_t count = entry.child_count;
      bool empty_flow = entry.form == ValueForm::kFlow &&
                        text_.substr(entry.value_begin, entry.value_end - entry.value_begin) == "[]";
      if (entry.form == ValueForm::kFlow && !empty_flow)
        return Refuse("a flow list on line " + std::to_string(entry.line) + " holds the entries of " +
                      Quoted(step.key) + "; write it as a block list first");
      if (n > count || (n == count && !set))
        return n > count && set ? Refuse("entry " + std::to_string(n) + " of " + Quoted(step.key) +
                                         " does not exist: it has " + std::to_string(count) + " entries, and entry " +
                                         std::to_string(count) + " appends one")
                                : platform::Error();
      if (n == count) {
        std::size_t dash = count == 0 ? entry.indent + step_ : l_.entries[entry.first_child].indent;
        std::size_t at = count == 0 ? LineEnd(entry) : l_.entries[entry.last_child].end;
        if (empty_flow) out.push_back({entry.colon_end, entry.value_end - entry.colon_end, ""});
        std::string line(dash, ' ');
        line += "- " + std::string(p.steps[i + 1].key) + ": " + value + std::string(l_.line_break);
        Put(at, line);
        return {};
      }
      std::uint32_t item = l_.Child(e, n);
      if (i + 1 == p.steps.size()) return RemoveItem(e, item);
      const LayoutEntry& it = l_.entries[item];
      if (it.child_count == 0) {
        if (!set) return {};
        if (it.form == ValueForm::kFlow && text_.substr(it.value_begin, it.value_end - it.value_begin) == "{}") {
          out.push_back({it.value_begin, it.value_end - it.value_begin, p.steps[i + 1].key + ": " + value});
          return {};
        }
        return Refuse("entry " + std::to_string(n) + " of " + Quoted(step.key) + " on line " +
                      std::to_string(it.line) + " is empty; give it a key by hand first");
      }
      done += "[" + std::to_string(n) + "]";
      cur = item;
    }
    return {};
  }

 private:
  platform::Error Refuse(const std::string& why) const { return platform::Error(why); }

 public:
  // The key whose one-line value the last plan replaced in place; null when
  // it planned anything else (an insertion, a removal, nothing).
  [[nodiscard]] const LayoutEntry* replaced() const { return replaced_; }

 private:

  // The indentation step of the text: that of its first nested mapping, else 2.
  void Step() {
    for (std::uint32_t c = l_.entries[0].first_child; c != kNoEntry; c = l_.entries[c].next_sibling) {
      const LayoutEntry& e = l_.entries[c];
      if (e.skipped && e.content_indent > e.indent) {
        step_ = e.content_indent - e.indent;
        return;
      }
      if (e.child_count > 0 && !e.children_are_items) {
        step_ = l_.entries[e.first_child].indent - e.indent;
        return;
      }
    }
  }

  std::size_t BreakBefore(std::size_t end) const {
    if (end >= 2 && text_.substr(end - 2, 2) == "\r\n") return 2;
    if (end >= 1 && text_[end - 1] == '\n') return 1;
    return 0;
  }

  // The end of an entry's own line (past its line break).
  std::size_t LineEnd(const LayoutEntry& e) const {
    std::size_t i = text_.find('\n', e.key_begin);
    return i == std::string_view::npos ? text_.size() : i + 1;
  }

  // Inserts whole lines at `at`, the start of a line or the text's end
  // (after a line break added to a last line that has none).
  void Put(std::size_t at, std::string lines) {
    if (at > 0 && BreakBefore(at) == 0) lines = std::string(l_.line_break) + lines;
    out_->push_back({at, 0, std::move(lines)});
  }

  // The lines for the steps of `p` from `from` on, the first at `indent`.
  std::string Lines(const KeyPath& p, std::size_t from, std::size_t indent, platform::Error& err) const {
    std::string s;
    const std::string br(l_.line_break);
    for (std::size_t i = from; i < p.steps.size(); ++i, indent += step_) {
      const KeyStep& step = p.steps[i];
      s.append(indent, ' ').append(step.key).append(":");
      if (i + 1 == p.steps.size()) return s.append(" ").append(*value_).append(br);
      s += br;
      if (step.index) {
        if (*step.index != 0) {
          err = Refuse("entry " + std::to_string(*step.index) + " of " + Quoted(step.key) +
                       " does not exist: the list has no entries, and entry 0 appends one");
          return {};
        }
        return s.append(indent + step_, ' ').append("- ").append(p.steps[i + 1].key).append(": ").append(*value_).append(br);
      }
    }
    return s;
  }

  // A key missing from mapping `cur`: after its last key, at their column.
  platform::Error Insert(std::uint32_t cur, const KeyPath& p, std::size_t from) {
    const LayoutEntry& m = l_.entries[cur];
    if (m.child_count == 0) return InsertUnder(cur, cur == 0 ? 0 : m.indent + step_, p, from);
    platform::Error err;
    std::string lines = Lines(p, from, l_.entries[m.first_child].indent, err);
    if (!err.ok()) return err;
    Put(l_.entries[m.last_child].end, std::move(lines));
    return {};
  }

  // Keys under entry `e`, which has no nested block yet.
  platform::Error InsertUnder(std::uint32_t e, std::size_t indent, const KeyPath& p, std::size_t from) {
    platform::Error err;
    std::string lines = Lines(p, from, indent, err);
    if (!err.ok()) return err;
    Put(e == 0 ? l_.entries[0].end : LineEnd(l_.entries[e]), std::move(lines));
    return {};
  }

  // Removes key `e` of mapping `cur` with its line; a mapping left without
  // keys becomes "{}", so that it stays present.
  platform::Error Remove(std::uint32_t cur, std::uint32_t e) {
    const LayoutEntry& m = l_.entries[cur];
    const LayoutEntry& k = l_.entries[e];
    bool only = m.child_count == 1;
    if (m.item && k.begin == m.begin) {
      // The key stands on its entry's own line, after the "-".
      std::size_t end = k.end - BreakBefore(k.end);
      if (only) out_->push_back({k.key_begin, end - k.key_begin, "{}"});
      else out_->push_back({m.colon_end, end - m.colon_end, ""});
      return {};
    }
    out_->push_back({k.begin, k.end - k.begin, ""});
    if (only && cur != 0) out_->push_back({m.colon_end, 0, " {}"});
    return {};
  }

  // Removes entry `item` of list key `list`; a list left without entries becomes "[]".
  platform::Error RemoveItem(std::uint32_t list, std::uint32_t item) {
    const LayoutEntry& e = l_.entries[list];
    const LayoutEntry& it = l_.entries[item];
    out_->push_back({it.begin, it.end - it.begin, ""});
    if (e.child_count == 1) out_->push_back({e.colon_end, 0, " []"});
    return {};
  }

  std::string_view text_;
  const Layout& l_;
  std::size_t step_ = 2;
  std::vector<Splice>* out_ = nullptr;
  const std::string* value_ = nullptr;
  const LayoutEntry* replaced_ = nullptr;
};

std::string Apply(std::string_view text, std::vector<Splice> splices) {
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.at > b.at; });
  std::string out(text);
  for (const Splice& s : splices) out.replace(s.at, s.length, s.with);
  return out;
}

}  // namespace

std::string ValueText(const yaml::Field& field, std::string_view value, bool* fits) {
  *fits = true;
  if (field.kind == yaml::FieldKind::kInt) {
    if (std::optional<std::int64_t> v = detail::ParseDecimal(value)) return std::to_string(*v);
    *fits = false;
  } else if (field.kind == yaml::FieldKind::kBool) {
    if (value == "true" || value == "false") return std::string(value);
    *fits = false;
  }
  yaml::detail::ScalarStyle style = yaml::detail::ChooseStyle(value, yaml::detail::ScalarRole::kText);
  if (*fits && style.style == yaml::detail::Style::kPlain) return std::string(value);
  if (Printable(value)) return SingleQuoted(value);
  return DoubleQuoted(value);
}

namespace {

// A value replaced in place on its own line, with what is needed to prove
// that the edit changed nothing else (ProvedInPlace).
struct InPlaceValue {
  std::string path;      // as the check prints it
  std::string expected;  // the value the new text must give, in the writer's form
  std::string key;       // the key as the reader gives it
  std::string old_line;  // the line that held the old value, without its break
  std::size_t value_begin = 0;  // the old value's bytes within old_line
  std::size_t value_end = 0;
  std::size_t at = 0;  // where the value begins in the new text
};

// An edit planned and applied to the text, its record not yet verified.
struct PlannedEdit {
  EditResult result;
  // One for each change, when every change replaced one value in place.
  std::vector<InPlaceValue> in_place;
  bool all_in_place = true;
};

// What an in-place replacement of `entry`'s value in `text` leaves to prove;
// false when the value's line cannot be told apart on its own.
bool DescribeInPlace(std::string_view text, const LayoutEntry& entry, const Change& c, std::string_view value,
                     InPlaceValue& out) {
  std::size_t begin = entry.value_begin;
  while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
  std::size_t end = entry.value_end;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  const std::string_view line = text.substr(begin, end - begin);
  // A line that holds another kind of line break (NEL, LS, PS) or starts the
  // text with a byte-order mark is not one line to the reader on its own.
  for (std::size_t i = 0; i < line.size(); ++i)
    if (yaml::LineBreakAt(line, i) != 0) return false;
  if (line.starts_with("\xEF\xBB\xBF")) return false;
  out.path = c.path.Text();
  out.expected = std::string(value);
  out.key = std::string(entry.key);
  out.old_line = std::string(line);
  out.value_begin = entry.value_begin - begin;
  out.value_end = entry.value_end - begin;
  out.at = entry.value_begin;
  return true;
}

// What of the text the layout must read for a change of `path`: its section,
// and of a list in it only the entry the path names; with `ends_with_focus`
// nothing after them.
ScanFocus FocusOf(const KeyPath& path, bool ends_with_focus) {
  ScanFocus focus{path.steps.front().key, {}};
  focus.ends_with_focus = ends_with_focus;
  if (path.steps.size() < 2) return focus;
  if (const std::optional<std::size_t> entry = path.steps[1].index) {
    focus.list = path.steps[1].key;
    focus.entry = *entry;
  }
  return focus;
}

// The value `value` of a change as the record holds it in the writer's form
// (a whole number without its leading zeros or sign "+").
std::string WrittenForm(const yaml::Field& field, std::string_view value) {
  if (field.kind == yaml::FieldKind::kInt)
    if (std::optional<std::int64_t> v = detail::ParseDecimal(value)) return std::to_string(*v);
  return std::string(value);
}

// The edited text, and with `form_old` the intended record: the old one
// formed from `text` with the changes applied. With `up_to_focus`, each
// change's scan ends with the block it edits (ScanFocus::ends_with_focus):
// such an edit is sound only where ProvedInPlace proves it.
PlannedEdit Edit(std::string_view text, const std::vector<Change>& changes, bool form_old, bool up_to_focus) {
  PlannedEdit planned;
  EditResult& r = planned.result;
  if (form_old) r.conf = FormConfig(text).conf;
  // The text as the changes so far left it.
  std::string current;
  std::string_view now = text;
  for (const Change& c : changes) {
    if (!c.path.names_value() && !(c.kind == Change::Kind::kUnset && c.path.names_entry())) {
      r.err = platform::Error(Quoted(c.path.Text()) + (c.kind == Change::Kind::kSet
                                                           ? " names no value: set takes a key of a value"
                                                           : " names no value or entry: unset takes a key of a "
                                                             "value or an entry"));
      return planned;
    }
    if (c.kind == Change::Kind::kSet && !ValidUtf8(c.value)) {
      r.err = platform::Error(Quoted(c.path.Text()) + ": the value is not UTF-8 text");
      return planned;
    }
    Layout layout = ScanLayout(now, FocusOf(c.path, up_to_focus));
    if (!layout.err.ok()) {
      r.err = platform::Error("cannot edit the file in place: " + layout.err.message() +
                              "; change it with `kestrova-conf edit`");
      return planned;
    }
    bool fits = true;
    std::string value = c.kind == Change::Kind::kSet ? ValueText(c.path.field(), c.value, &fits) : "";
    r.value_misfit = r.value_misfit || !fits;
    std::vector<Splice> splices;
    Editor editor(now, layout);
    if (platform::Error err = editor.Plan(c, value, splices); !err.ok()) {
      r.err = platform::Error("cannot edit " + Quoted(c.path.Text()) + " in place: " + err.message());
      return planned;
    }
    if (planned.all_in_place && editor.replaced() != nullptr) {
      InPlaceValue v;
      planned.all_in_place = DescribeInPlace(now, *editor.replaced(), c, WrittenForm(c.path.field(), c.value), v);
      planned.in_place.push_back(std::move(v));
    } else {
      planned.all_in_place = false;
    }
    // Bytes changed before a value move it.
    for (InPlaceValue& v : planned.in_place)
      for (const Splice& sp : splices)
        if (sp.at < v.at) v.at = v.at - sp.length + sp.with.size();
    current = Apply(now, std::move(splices));
    now = current;
    if (form_old) detail::ApplyToRecord(r.conf, c);
  }
  r.text = changes.empty() ? std::string(text) : std::move(current);
  return planned;
}

// Refuses the edit in `r` unless `formed`, the record of its text, is the intended one.
void Verify(EditResult& r, const ControllerConf& formed) {
  if (r.value_misfit || !r.err.ok() || formed == r.conf) return;
  std::string what;
  for (const ValueDifference& d : DifferentValues(r.conf, formed))
    what += "; " + d.key + " would be " + (d.new_value ? Quoted(*d.new_value) : "absent") + ", not " +
            (d.old_value ? Quoted(*d.old_value) : "absent");
  r.err = platform::Error("cannot edit the file in place: the start-up would not read the intended values" + what);
  r.text.clear();
}

// Whether the old line of `v`, read on its own, is one key `v.key` with one
// plain or quoted value that fills exactly the replaced bytes, no anchor, alias
// or tag: then the old text read the line as that key and value, and nothing
// of the line reached past it.
bool OneKeyAndValue(const InPlaceValue& v) {
  yaml::ReadResult read = yaml::Read(v.old_line, {.positions = true, .spans = true});
  const yaml::Document& doc = read.doc;
  if (!read.err.ok() || doc.empty() || doc.has_anchors()) return false;
  std::uint32_t mapping = 0;
  if (doc.node(0).kind() == yaml::NodeKind::kSequence) {
    // The first key of a list entry, on the entry's own line.
    if (doc.Children(0).size() != 1) return false;
    mapping = *doc.Children(0).begin();
  }
  if (doc.node(mapping).kind() != yaml::NodeKind::kMapping || doc.Pairs(mapping).size() != 1) return false;
  const auto [key, value] = *doc.Pairs(mapping).begin();
  const yaml::Node& k = doc.node(key);
  const yaml::Node& val = doc.node(value);
  return k.kind() == yaml::NodeKind::kScalar && !k.is(yaml::Node::kTagged) && doc.Value(key) == v.key &&
         val.kind() == yaml::NodeKind::kScalar && !val.is(yaml::Node::kTagged) && doc.Begin(value) == v.value_begin &&
         doc.End(value) == v.value_end;
}

// Whether an edit may be proved from the check's reading of its new text
// alone: it was planned, each change replaced a different key's value on a
// line that reads alone as that key and value, and every value fits its key.
bool Provable(const PlannedEdit& planned, std::size_t changes) {
  if (!planned.result.err.ok() || planned.result.value_misfit || !planned.all_in_place ||
      planned.in_place.size() != changes)
    return false;
  for (std::size_t i = 0; i < changes; ++i) {
    for (std::size_t j = 0; j < i; ++j)
      if (planned.in_place[j].path == planned.in_place[i].path) return false;
    if (!OneKeyAndValue(planned.in_place[i])) return false;
  }
  return true;
}

// Whether the check's reading of the new text proves that an edit of values
// replaced in place changed exactly those values. The old and the new text
// differ only in the replaced bytes, each within one line. The old line on
// its own reads as one key and a value that ends where the replaced bytes
// end; the new text's value of the key stands where the replaced bytes
// began and reads as the value asked for, so it too ends where the new bytes
// end. Both texts hold the same bytes before each line, so the reader stands
// in the same state at its start, reads the same key, and after the value
// the same bytes follow: the reader reads the rest of both texts alike, and
// every other value of the record is the same in both.
bool ProvedInPlace(const PlannedEdit& planned, std::size_t changes, const ControllerConf& formed,
                   const ValuePlaces& places) {
  if (!Provable(planned, changes) || places.at.size() != changes) return false;
  for (std::size_t i = 0; i < changes; ++i) {
    const InPlaceValue& v = planned.in_place[i];
    if (places.at[i] != v.at) return false;
    KeyPathResult path = ParseKeyPath(v.path);
    if (!path.err.ok()) return false;
    std::optional<std::string> now = ReadValue(formed, path.path);
    if (!now || *now != v.expected) return false;
  }
  return true;
}

// Whether the check found a section given again or a second document: the
// top-level structure that a scan ending with its focus does not see, and
// that the whole scan refuses to edit.
bool RepeatsAtTopLevel(const CheckResult& check) {
  return std::any_of(check.diagnostics.begin(), check.diagnostics.end(), [](const Diagnostic& d) {
    return d.code == "duplicate-section" || d.code == "ignored-document";
  });
}

// The key paths whose places the check is asked for: those of the values replaced in place.
ValuePlaces PlacesOf(const PlannedEdit& planned) {
  ValuePlaces places;
  for (const InPlaceValue& v : planned.in_place) places.paths.push_back(v.path);
  return places;
}

// The planned edit with its new text checked; `formed` is the record the
// check read from it. Where the check finds no error and its reading proves
// the edit (ProvedInPlace), that record is the edit's and proved_in_place is set.
CheckedEdit CheckPlanned(PlannedEdit planned, std::size_t changes, ControllerConf& formed) {
  ValuePlaces places = PlacesOf(planned);
  CheckResult check = CheckText(planned.result.text, {}, &formed, &places);
  const bool proved = check.errors == 0 && ProvedInPlace(planned, changes, formed, places);
  CheckedEdit c{std::move(planned.result), std::move(check)};
  if (proved) {
    c.proved_in_place = true;
    c.edit.conf = std::move(formed);
  }
  return c;
}

}  // namespace

EditResult EditText(std::string_view text, const std::vector<Change>& changes) {
  EditResult r = Edit(text, changes, true, false).result;
  if (r.err.ok() && !r.value_misfit) Verify(r, FormConfig(r.text).conf);
  return r;
}

CheckedEdit EditAndCheck(std::string_view text, const std::vector<Change>& changes) {
  // Where every change replaces a value on its own line, the text after the
  // edited blocks need not be scanned: the check's reading of the new text
  // proves the edit, or the edit is planned again from a whole scan.
  if (PlannedEdit quick = Edit(text, changes, false, true); Provable(quick, changes.size())) {
    ControllerConf formed;
    CheckedEdit c = CheckPlanned(std::move(quick), changes.size(), formed);
    if (c.proved_in_place && !RepeatsAtTopLevel(c.check)) return c;
  }
  PlannedEdit planned = Edit(text, changes, false, false);
  if (!planned.result.err.ok()) return CheckedEdit{std::move(planned.result), {}};
  ControllerConf formed;
  CheckedEdit c = CheckPlanned(std::move(planned), changes.size(), formed);
  // A text the check finds errors in is not written, whatever its record.
  if (c.proved_in_place || c.check.errors > 0 || c.edit.value_misfit) return c;
  // Otherwise the old text is formed too, and the record of the new one
  // compared with it.
  c.edit.conf = FormConfig(text).conf;
  for (const Change& change : changes) detail::ApplyToRecord(c.edit.conf, change);
  Verify(c.edit, formed);
  return c;
}

}  // namespace kestrovaconf
