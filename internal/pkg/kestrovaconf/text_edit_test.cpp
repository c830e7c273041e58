// The in-place editor against the example configuration and the hand-written
// bench files: any single set of any key changes only the lines of that key
// (its line, or the lines that add it), and the edited text forms the old
// record with that one change; and its layout limits, case by case.
#include "internal/pkg/kestrovaconf/text_edit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/pkg/kestrovaconf/key_paths.hpp"
#include "internal/pkg/kestrovaconf/text_layout.hpp"

namespace kestrovaconf {
namespace {

// Binary mode keeps CR LF as it stands in the file, so an edit is tried on the exact bytes. A file
// that cannot be opened gives an empty string here, not a failure.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at LF only and drops it, so a CR stays at the end of its line and still counts in
// comparisons. A last line with and without its break gives the same list; a comparison of two
// lists therefore says nothing about the final break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// A value other than the current one, of the key's kind.
std::string OtherValue(const KeyPath& p, const std::optional<std::string>& now) {
  // An absent value compares unequal to each literal, so a key the text lacks gets the first
  // candidate. For an integer, "4242" becomes "4243", while "9983" or nothing becomes "4242". The
  // result thus always differs from the current value, which the line comparison of the first test
  // relies on.
  switch (p.field().kind) {
    case platform::yaml::FieldKind::kInt:
      return now == "4242" ? "4243" : "4242";
    case platform::yaml::FieldKind::kBool:
      return now == "true" ? "false" : "true";
    // All remaining kinds share one path-like text, so a new kind that does not take such a text
    // needs a case of its own above.
    default:
      return now == "/srv/edited" ? "/srv/other" : "/srv/edited";
  }
}

// Each edit starts again from the unchanged file text, so edits never build on each other and a
// failure belongs to the one key named in the trace.
TEST(TextEditTest, AnySingleSetChangesOnlyTheLinesOfItsKey) {
  std::vector<std::string> files{KS_SOURCE_DIR "/docs/kestrova.conf.example"};
  // Every entry of the directory is taken, without a filter and without descending further.
  // Whatever is put there has to form without error, since the loop below asserts this before it
  // tries any key.
  for (const auto& e : std::filesystem::directory_iterator(KS_SOURCE_DIR "/bench/configs"))
    files.push_back(e.path().string());
  std::size_t edits = 0;
  for (const std::string& file : files) {
    std::string text = Contents(file);
    FormResult old = FormConfig(text);
    ASSERT_TRUE(old.err.ok()) << file;
    // A configuration without the section or without the list counts as zero entries, so the loop
    // below still tries index 0 on it.
    std::size_t entries = old.conf.Nfs && old.conf.Nfs->ExportsExtended ? old.conf.Nfs->ExportsExtended->size() : 0;
    for (std::string generic : ValueKeyPaths()) {
      std::vector<std::string> keys;
      // "[N]" stands for a list index and is three characters long, hence the n + 3. A path such
      // as "nfs.export paths[N].path" becomes "nfs.export paths[0].path" and so on, with the rest
      // of the path kept.
      if (std::size_t n = generic.find("[N]"); n != std::string::npos) {
        // The bound is inclusive on purpose: with two entries the indexes are 0, 1 and 2, and the
        // last one, just past the end, makes the editor add an entry.
        for (std::size_t i = 0; i <= entries; ++i)
          keys.push_back(generic.substr(0, n) + "[" + std::to_string(i) + "]" + generic.substr(n + 3));
      } else {
        keys.push_back(generic);
      }
      for (const std::string& key : keys) {
        SCOPED_TRACE(file + ": " + key);
        KeyPathResult p = ParseKeyPath(key);
        ASSERT_TRUE(p.err.ok());
        // The new value is chosen from what the old record holds, so the edit is a real change.
        // Setting the same value again would leave no differing lines and the checks below would
        // pass without testing anything.
        std::string value = OtherValue(p.path, ReadValue(old.conf, p.path));
        EditResult r = EditText(text, {{Change::Kind::kSet, p.path, value}});
        ASSERT_TRUE(r.err.ok()) << r.err.message();
        ++edits;
        // The edited text reads back as the value set.
        FormResult formed = FormConfig(r.text);
        EXPECT_EQ(ReadValue(formed.conf, p.path), value);
        // Only the lines between the unchanged ends differ, and each names a step of the key.
        std::vector<std::string> a = Lines(text);
        std::vector<std::string> b = Lines(r.text);
        std::size_t head = 0;
        while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
        std::size_t tail = 0;
        // Adding head to tail keeps the two ends from overlapping when lines repeat. For old lines
        // x, x and new lines x, x, x, head is 2 and tail must stay 0; counting the same lines
        // again would make the unsigned subtraction below wrap around to a huge number.
        while (tail + head < a.size() && tail + head < b.size() && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
          ++tail;
        // One old line is left over when an existing value is replaced, none when the key is
        // added.
        EXPECT_LE(a.size() - head - tail, 1u) << "at most the key's own line is replaced";
        for (std::size_t i = head; i + tail < b.size(); ++i) {
          bool names_a_step = false;
          // An added key may bring its section and list lines with it, so a line passes if it
          // holds any step of the path followed by a colon. This is a plain substring search; it
          // does not check that the steps come in the right order or at the right indentation.
          for (const KeyStep& s : p.path.steps) names_a_step = names_a_step || b[i].find(s.key + ":") != std::string::npos;
          EXPECT_TRUE(names_a_step) << b[i];
        }
      }
    }
  }
  // Guards against an empty run: with no key paths to try, the loops above would pass without a
  // single edit. Only edits that succeeded are counted.
  EXPECT_GT(edits, 100u);
}

TEST(TextEditTest, ScanRefusesWhatCannotBeEditedInPlace) {
  // Messages are compared whole, including the line number, which counts from 1. A plain value
  // that continues is reported at its continuation line, whereas an unclosed quote or flow
  // collection is reported at the line that opens it. The cases with 16 or 17 letters before the
  // odd line break make sure it is also found far from the start of a value.
  struct {
    std::string label;
    std::string text;
    std::string error;
  } errors[] = {
      {"an anchor", "a: &x 1\n", "line 1: an anchor, alias or tag"},
      {"a tag", "kestrova:\n  port: !!int 1\n", "line 2: an anchor, alias or tag"},
      {"a merge key", "kestrova:\n  <<: {port: 1}\n", "line 2: a merge key"},
      {"a multi-line plain value", "comment: one\n  two\n", "line 2: a value over several lines"},
      {"a quoted value over two lines", "comment: 'one\n  two'\n", "line 1: a quoted value over several lines"},
      {"a flow value over two lines", "a: [1,\n  2]\n", "line 1: a flow collection over several lines"},
      {"a tab", "kestrova:\n\tport: 1\n", "line 2: a tab in the indentation"},
      {"a lone CR", "a: 1\rb: 2\n", "line 1: a line break other than LF or CR LF"},
      {"a lone CR after a long run of plain bytes", "a: 1\ncomment: abcdefghijklmnop\rb: 2\n",
       "line 2: a line break other than LF or CR LF"},
      {"a NEL after a long run", "comment: abcdefghijklmnop\xC2\x85x\n", "line 1: a line break other than LF or CR LF"},
      {"an LS after a long run", "comment: abcdefghijklmnopq\xE2\x80\xA8x\n",
       "line 1: a line break other than LF or CR LF"},
      {"a second document", "a: 1\n---\nb: 2\n", "line 2: a second document or a document end"},
      {"a list inside a list", "nfs:\n  export paths:\n  - - a\n", "line 3: a list inside a list"},
      {"a list at the top", "- a\n", "line 1: a list at the top of the file"},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ScanLayout(c.text).err.message(), c.error);
  }
  // The loop below looks up kestrova.port in each of these texts and expects the single byte "1"
  // there, so a new case has to contain it, whatever else it shows.
  struct {
    std::string label;
    std::string text;
  } accepted[] = {
      {"a leading document marker and CR LF", "---\r\nkestrova:\r\n  port: 1 # c\r\n"},
      {"CR LF after long lines", "comment: abcdefghijklmnopqrstuvwxyz\r\nkestrova:\r\n  port: 1 # a longer comment\r\n"},
      {"text beyond ASCII", "comment: caf\xC3\xA9 \xE2\x80\x94 long enough\nkestrova:\n  port: 1\n"},
      {"quoted keys", "'kestrova':\n  \"port\": 1\n"},
      {"a flow value kept whole", "a: {b: [1, 2]}  # c\nkestrova:\n  port: 1\n"},
      {"a last line without its break", "kestrova:\n  port: 1"},
      {"a closing document end", "kestrova:\n  port: 1\n...\n# after\n"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.label);
    Layout l = ScanLayout(c.text);
    ASSERT_TRUE(l.err.ok()) << l.err.message();
    // Entry 0 is the root of the layout, so the lookup goes from the top of the text to the
    // section and from there to its key.
    std::uint32_t k = l.Find(0, "kestrova");
    ASSERT_NE(k, Layout::kNone);
    std::uint32_t port = l.Find(k, "port");
    ASSERT_NE(port, Layout::kNone);
    const LayoutEntry& e = l.entries[port];
    // The value range is half-open and covers the value alone: for "port: 1 # c" followed by CR LF
    // it is just "1", without the blank, the comment or the CR.
    EXPECT_EQ(c.text.substr(e.value_begin, e.value_end - e.value_begin), "1");
    KeyPathResult p = ParseKeyPath("kestrova.port");
    EditResult r = EditText(c.text, {{Change::Kind::kSet, p.path, "2"}});
    ASSERT_TRUE(r.err.ok()) << r.err.message();
    // The expected text is the original with one byte exchanged, which works because old and new
    // value are both one byte long. Comparing whole texts then shows that line endings, comments,
    // document markers and a missing last break came through untouched.
    std::string want = c.text;
    want.replace(e.value_begin, 1, "2");
    EXPECT_EQ(r.text, want);
  }
}


// A scan focused on one top-level key delimits every other top-level block
// without reading it; it must find the same blocks, on the same lines, as a
// scan that reads them all.
TEST(TextEditTest, FocusedScanDelimitsOtherBlocksAsTheFullScan) {
  // Long blocks, which the scan passes many bytes at a time: a comment at
  // column 0 and blank lines inside, a comment line as the block's last,
  // and the text's last line without its break.
  std::string entries;
  for (int i = 0; i < 40; ++i) entries += "  - path: /srv/" + std::to_string(i) + "\n    mount: true\n";
  // Each text has to be accepted by the full scan, because that scan supplies the expected
  // positions.
  const std::string texts[] = {
      "nfs:\n  export paths:\n" + entries + "# between\n\n" + entries + "    # last\nkestrova:\n  port: 1\n",
      "kestrova:\n  port: 1\nnfs:\n  export paths:\n" + entries + "  systemd name: x",
      "a: 1\nnfs:\n  export paths:\n  - path: /a\n    mount: true\n  # after the list\n\n# top\nkestrova:\n"
      "  port: 1\n",
      "nfs:\r\n  enabled: true\r\n  # c\r\nkestrova:\r\n  port: 1\r\n",
      "kestrova:\n  port: 1\nnfs:\n  enabled: true\n  systemd name: x",
      "x:\n- a: 1\n  b: 2\n  # c\n- a: 3\n  b: 4\nkestrova:\n  port: 1\n",
      "nfs:\n  enabled: true\n   \n  # c\n  systemd name: s\n  # end\n   \nkestrova:\n  port: 1\n",
      "nfs:\n    export paths:\n      - path: /a\n        mount: true\n\n\ndhcp:\n  enabled: false\n...\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Layout full = ScanLayout(text);
    ASSERT_TRUE(full.err.ok()) << full.err.message();
    // Each top-level key takes a turn as the focus, so a block is passed over both when it stands
    // before the focus and when it stands after it.
    for (std::uint32_t f = full.entries[0].first_child; f != kNoEntry; f = full.entries[f].next_sibling) {
      const std::string focus(full.entries[f].key);
      SCOPED_TRACE("focus " + focus);
      const Layout focused = ScanLayout(text, focus);
      ASSERT_TRUE(focused.err.ok()) << focused.err.message();
      std::uint32_t a = full.entries[0].first_child;
      std::uint32_t b = focused.entries[0].first_child;
      // The two sibling chains are walked in step and the loop ends with the shorter one. The two
      // checks after it, that both chains are used up, are what turns a missing or an extra block
      // into a failure.
      for (; a != kNoEntry && b != kNoEntry; a = full.entries[a].next_sibling, b = focused.entries[b].next_sibling) {
        const LayoutEntry& x = full.entries[a];
        const LayoutEntry& y = focused.entries[b];
        EXPECT_EQ(x.key, y.key);
        EXPECT_EQ(x.line, y.line) << x.key;
        EXPECT_EQ(x.begin, y.begin) << x.key;
        EXPECT_EQ(x.end, y.end) << x.key;
      }
      EXPECT_EQ(a, kNoEntry);
      EXPECT_EQ(b, kNoEntry);
      EXPECT_EQ(full.entries[0].end, focused.entries[0].end);
    }
  }
}

// A scan focused on one entry of a list reads that entry in full and
// delimits the others as a full scan finds them.
TEST(TextEditTest, EntryFocusedScanDelimitsOtherEntriesAsTheFullScan) {
  const std::string texts[] = {
      "nfs:\n  export paths:\n  - path: /a # c\n    mount: true\n  # between\n\n  - path: /b\n  -\n    path: /c\n"
      "    mount: false\n  systemd name: x\n",
      "nfs:\n  export paths:\n    # one\n    - path: /a\n      mount: true\n    - {}\n    - path: /longer/path/here\n"
      "      export options: rw,sync,no_subtree_check\n# top\nkestrova:\n  port: 1",
      "nfs:\r\n  export paths:\r\n  - path: /a\r\n    mount: true\r\n  - path: /b\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Layout full = ScanLayout(text);
    ASSERT_TRUE(full.err.ok()) << full.err.message();
    const std::uint32_t list = full.Find(full.Find(0, "nfs"), "export paths");
    ASSERT_NE(list, Layout::kNone);
    const std::size_t count = full.entries[list].child_count;
    // The last round names an entry one past the end. With three entries n runs from 0 to 3, and
    // at 3 the focused scan must still count three entries and mark all of them as skipped.
    for (std::size_t n = 0; n <= count; ++n) {
      SCOPED_TRACE("entry " + std::to_string(n));
      const Layout focused = ScanLayout(text, ScanFocus{"nfs", "export paths", n});
      ASSERT_TRUE(focused.err.ok()) << focused.err.message();
      const std::uint32_t flist = focused.Find(focused.Find(0, "nfs"), "export paths");
      ASSERT_NE(flist, Layout::kNone);
      ASSERT_EQ(focused.entries[flist].child_count, count);
      EXPECT_EQ(focused.entries[flist].end, full.entries[list].end);
      for (std::size_t i = 0; i < count; ++i) {
        const LayoutEntry& x = full.entries[full.Child(list, i)];
        const LayoutEntry& y = focused.entries[focused.Child(flist, i)];
        EXPECT_EQ(x.line, y.line) << i;
        EXPECT_EQ(x.begin, y.begin) << i;
        EXPECT_EQ(x.end, y.end) << i;
        EXPECT_EQ(x.indent, y.indent) << i;
        // Exactly the entry in focus is read; the others carry the skipped mark, so code using
        // such a layout must not expect their keys in it.
        EXPECT_EQ(y.skipped, i != n) << i;
        // Child counts are compared for the focus alone, as a skipped entry is only delimited.
        if (i == n) {
          EXPECT_EQ(x.child_count, y.child_count);
        }
      }
      // What follows the list is found as the full scan finds it.
      for (std::uint32_t a = full.entries[0].first_child, b = focused.entries[0].first_child;
           a != kNoEntry && b != kNoEntry; a = full.entries[a].next_sibling, b = focused.entries[b].next_sibling)
        EXPECT_EQ(full.entries[a].line, focused.entries[b].line) << full.entries[a].key;
    }
  }
}

// A scan that ends with its focus finds the focus and what stands before it
// where the whole scan does, whatever follows: the block of a section, or an
// entry of a long list whose earlier entries are only found by their "- ".
TEST(TextEditTest, ScanEndingWithItsFocusFindsItAsTheWholeScan) {
  std::string list = "kestrova:\n  port: 1 # web\nnfs:\n  export paths:\n    # first\n";
  for (int i = 0; i < 40; ++i)
    list += "    - path: /p" + std::to_string(i) + "\n      mount: " + (i % 2 ? "true" : "false") +
            "\n\n    # next\n";
  const std::string texts[] = {
      list + "  systemd name: x\n",
      "nfs:\r\n  export paths:\r\n  - path: /a\r\n    mount: true\r\n  - path: /b\r\n  - path: /c\r\n",
      "nfs:\n  export paths:\n  - path: /a\n  -\n    path: /b\n  - {}\n  - path: /d\n    mount: true",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Layout full = ScanLayout(text);
    ASSERT_TRUE(full.err.ok()) << full.err.message();
    const std::uint32_t list_at = full.Find(full.Find(0, "nfs"), "export paths");
    const std::size_t count = full.entries[list_at].child_count;
    // Here the bound is exclusive, unlike in the test before: a scan that ends with its focus
    // needs an entry that exists.
    for (std::size_t n = 0; n < count; ++n) {
      SCOPED_TRACE("entry " + std::to_string(n));
      ScanFocus focus{"nfs", "export paths", n};
      focus.ends_with_focus = true;
      const Layout part = ScanLayout(text, focus);
      ASSERT_TRUE(part.err.ok()) << part.err.message();
      EXPECT_TRUE(part.partial);
      const std::uint32_t plist = part.Find(part.Find(0, "nfs"), "export paths");
      // The list holds the entries up to and including the focus, so with n = 2 it counts three
      // however many follow. A partial layout therefore cannot tell how long the list really is.
      ASSERT_EQ(part.entries[plist].child_count, n + 1);
      for (std::size_t i = 0; i <= n; ++i) {
        // For the entries before the focus only line, start and indentation are compared; the end
        // is checked for the focus alone, further down.
        const LayoutEntry& x = full.entries[full.Child(list_at, i)];
        const LayoutEntry& y = part.entries[part.Child(plist, i)];
        EXPECT_EQ(x.line, y.line) << i;
        EXPECT_EQ(x.begin, y.begin) << i;
        EXPECT_EQ(x.indent, y.indent) << i;
      }
      const LayoutEntry& x = full.entries[full.Child(list_at, n)];
      const LayoutEntry& y = part.entries[part.Child(plist, n)];
      EXPECT_EQ(x.end, y.end);
      // Equal counts are asserted first, so the walk in step below covers the keys of both entries
      // in full.
      ASSERT_EQ(x.child_count, y.child_count);
      for (std::uint32_t a = x.first_child, b = y.first_child; a != kNoEntry && b != kNoEntry;
           a = full.entries[a].next_sibling, b = part.entries[b].next_sibling) {
        EXPECT_EQ(full.entries[a].key, part.entries[b].key);
        EXPECT_EQ(full.entries[a].line, part.entries[b].line);
        EXPECT_EQ(full.entries[a].value_begin, part.entries[b].value_begin);
        EXPECT_EQ(full.entries[a].value_end, part.entries[b].value_end);
      }
    }
  }
  // A section's block, and nothing after it, which the whole scan refuses.
  const std::string refused = list + "---\nkestrova:\n  port: 2\n";
  // Shows that the whole scan really fails on this text, so that the success below can only come
  // from stopping at the end of the focused block.
  ASSERT_FALSE(ScanLayout(refused).err.ok());
  // No list is named, so the focus is the block of the section itself.
  ScanFocus focus{"kestrova", {}};
  focus.ends_with_focus = true;
  const Layout part = ScanLayout(refused, focus);
  ASSERT_TRUE(part.err.ok()) << part.err.message();
  EXPECT_TRUE(part.partial);
  const std::uint32_t port = part.Find(part.Find(0, "kestrova"), "port");
  ASSERT_NE(port, Layout::kNone);
  // Both documents have a port; "1" is that of the first, "2" that of the second.
  EXPECT_EQ(refused.substr(part.entries[port].value_begin, 1), "1");
}

// The checked edit proves an edit that only replaces values on their own
// lines from the new text's check, and forms the old text for any other
// edit; either way it gives the text and the verdict of the edit verified
// against the old record.
TEST(TextEditTest, CheckedEditProvesValuesReplacedInPlace) {
  const std::string list = "nfs:\n  export paths:\n  - path: /a # first\n    mount: false\n";
  // The expected flag is checked in both directions: an edit marked false that gets proved in
  // place fails just like the reverse. In the case that sets "secure" before "port", the second
  // change turns "1" into "12345" and so moves the value changed first by four bytes, which the
  // edit has to allow for. Setting one key twice counts as not proved, even though both changes
  // only touch an existing value.
  struct {
    std::string label;
    std::string text;
    std::vector<std::pair<std::string, std::string>> sets;  // key, value; value "-" unsets
    bool proved;
  } cases[] = {
      {"a plain value with a comment after it", "kestrova:\n  port: 9983 # web\n", {{"kestrova.port", "1"}}, true},
      {"a quoted text", "dhcp:\n  template: 'a b'\n", {{"dhcp.template", "x y"}}, true},
      {"a text that must be quoted now", "dhcp:\n  template: a\n", {{"dhcp.template", "#x"}}, true},
      {"an entry's key on its dash line", list, {{"nfs.export paths[0].path", "/b"}}, true},
      {"an entry's key below its dash", list, {{"nfs.export paths[0].mount", "true"}}, true},
      {"CR LF", "kestrova:\r\n  port: 1\r\n  secure: true\r\n", {{"kestrova.secure", "false"}}, true},
      {"two values", "kestrova:\n  port: 1\n  secure: true\n", {{"kestrova.port", "2"}, {"kestrova.secure", "false"}},
       true},
      {"a longer value before one changed first", "kestrova:\n  port: 1\n  secure: true\n",
       {{"kestrova.secure", "false"}, {"kestrova.port", "12345"}}, true},
      {"the same key twice", "kestrova:\n  port: 1\n", {{"kestrova.port", "2"}, {"kestrova.port", "3"}}, false},
      {"a key the text lacks", "kestrova:\n  port: 1\n", {{"kestrova.secure", "false"}}, false},
      {"a value and a key the text lacks", "kestrova:\n  port: 1\n", {{"kestrova.port", "2"}, {"dhcp.enabled", "true"}},
       false},
      {"an unset", "kestrova:\n  port: 1\n", {{"kestrova.port", "-"}}, false},
      {"a byte-order mark on the value's line", "\xEF\xBB\xBFipaddr: 10.0.0.1\n", {{"ipaddr", "10.0.0.2"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Change> changes;
    for (const auto& [key, value] : c.sets) {
      KeyPathResult p = ParseKeyPath(key);
      ASSERT_TRUE(p.err.ok()) << key;
      // A lone "-" is this table's mark for an unset, so it cannot be used as a value to set; the
      // change then carries an empty value.
      changes.push_back({value == "-" ? Change::Kind::kUnset : Change::Kind::kSet, p.path, value == "-" ? "" : value});
    }
    // The edit verified against the old record serves as the reference, and its text and record
    // must match those of the checked edit whichever way that one was verified.
    const EditResult verified = EditText(c.text, changes);
    ASSERT_TRUE(verified.err.ok()) << verified.err.message();
    const CheckedEdit checked = EditAndCheck(c.text, changes);
    ASSERT_TRUE(checked.edit.err.ok()) << checked.edit.err.message();
    // The texts in the table, once edited, have to pass the check without errors, so a new case
    // needs values the check accepts.
    EXPECT_EQ(checked.check.errors, 0u);
    EXPECT_EQ(checked.edit.text, verified.text);
    EXPECT_EQ(checked.proved_in_place, c.proved);
    EXPECT_TRUE(checked.edit.conf == verified.conf) << "the record handed out is the intended one";
  }
}

// The checked edit scans no further than the blocks it edits where it can
// prove the edit from the check's reading; whatever follows them, it gives
// the text or the refusal of the edit planned from the whole scan.
TEST(TextEditTest, CheckedEditGivesTheWholeScansEditWhateverFollowsTheEditedBlock) {
  std::string long_list = "nfs:\n  export paths:\n";
  for (int i = 0; i < 30; ++i)
    long_list += "  # " + std::to_string(i) + "\n  - path: /p" + std::to_string(i) + "\n    mount: true\n";
  // These cases may end in a refusal, so no success is asserted. In the case with two lists, index
  // 1 is one past the only export path, and the "- path: /b" at the same column under another
  // section must not be taken for it.
  struct {
    std::string label;
    std::string text;
    std::string key;
    std::string value;
    bool proved;
  } cases[] = {
      {"a section given again after the edited one",
       "kestrova:\n  port: 1\ndhcp:\n  enabled: true\nkestrova:\n  secure: true\n", "kestrova.port", "2",
       false},
      {"a second document after the edited section", "kestrova:\n  port: 1\n---\nkestrova:\n  port: 3\n",
       "kestrova.port", "2", false},
      {"an entry deep in a long list", long_list + "kestrova:\n  port: 1\n", "nfs.export paths[29].mount",
       "false", true},
      {"the list ends, and a list elsewhere has an entry at its column",
       "nfs:\n  export paths:\n  - path: /a\n  enabled: true\ndhcp:\n  x:\n  - path: /b\n",
       "nfs.export paths[1].path", "/c", false},
      {"an entry written as a dash alone before the edited one",
       "nfs:\n  export paths:\n  - path: /a\n  -\n    path: /b\n  - path: /c\n", "nfs.export paths[2].path",
       "/d", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KeyPathResult p = ParseKeyPath(c.key);
    ASSERT_TRUE(p.err.ok()) << c.key;
    const std::vector<Change> changes{{Change::Kind::kSet, p.path, c.value}};
    const EditResult whole = EditText(c.text, changes);
    const CheckedEdit checked = EditAndCheck(c.text, changes);
    // Message and text are compared together: if both ways refuse, they must give the same reason
    // and both texts are empty; if both succeed, the messages match and the texts must be equal
    // byte for byte.
    EXPECT_EQ(checked.edit.err.message(), whole.err.message());
    EXPECT_EQ(checked.edit.text, whole.text);
    // A refused edit counts as not proved, so false here covers both a refusal and an edit that
    // was verified by forming the old text.
    EXPECT_EQ(checked.proved_in_place, c.proved);
  }
}

}  // namespace
}  // namespace kestrovaconf
