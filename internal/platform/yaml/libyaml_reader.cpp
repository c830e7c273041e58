#include "internal/platform/yaml/libyaml_reader.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "internal/platform/yaml/line_index.hpp"
#include "internal/platform/yaml/tree_builder.hpp"

namespace platform::yaml {

namespace {

// Owners of libyaml's parser and event, which must be released by libyaml.
class Parser {
 public:
  Parser() { ok_ = yaml_parser_initialize(&p_) == 1; }
  ~Parser() {
    if (ok_) yaml_parser_delete(&p_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &p_; }

 private:
  yaml_parser_t p_{};
  bool ok_ = false;
};

class Event {
 public:
  Event() = default;
  ~Event() {
    if (filled_) yaml_event_delete(&ev_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool Next(yaml_parser_t* p) {
    if (filled_) yaml_event_delete(&ev_);
    filled_ = yaml_parser_parse(p, &ev_) == 1;
    return filled_;
  }
  const yaml_event_t& operator*() const { return ev_; }

 private:
  yaml_event_t ev_{};
  bool filled_ = false;
};

// The line of a byte offset as the start-up's error text for an encoding
// problem gives it, which counts LF, CR LF and CR, not NEL, LS or PS: kept
// as that text has always been. Positions count lines by the line index.
std::size_t LineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

Position PositionOf(const yaml_mark_t& m) { return {m.line + 1, m.column + 1}; }

Error ParserError(yaml_parser_t& p, std::string_view text, std::unique_ptr<Finding>& finding) {
  finding = std::make_unique<Finding>();
  finding->kind = FindingKind::kSyntax;
  const LineIndex lines(text);
  switch (p.error) {
    case YAML_READER_ERROR:
      // Encoding problems carry a byte offset instead of a mark.
      finding->at = lines.PositionOf(p.problem_offset);
      break;
    case YAML_SCANNER_ERROR:
    case YAML_PARSER_ERROR: {
      // At the end of a text whose last line has no line break the parser
      // ends that line itself, so its mark may stand on a line the text
      // does not have: the position is then the text's end.
      const Position end = lines.End();
      auto inside = [&](const yaml_mark_t& m) {
        const Position at = PositionOf(m);
        return at.line < end.line || (at.line == end.line && at.column <= end.column) ? at : end;
      };
      finding->at = inside(p.problem_mark);
      if (p.context) {
        finding->context = p.context;
        finding->context_at = inside(p.context_mark);
      }
      break;
    }
    default:
      break;
  }
  finding->message =
      p.problem ? p.problem : (p.error == YAML_MEMORY_ERROR ? "out of memory" : "unknown problem");
  std::string where;
  if (p.error == YAML_READER_ERROR)
    where = "line " + std::to_string(LineAt(text, p.problem_offset)) + ": ";
  else if (p.error == YAML_SCANNER_ERROR || p.error == YAML_PARSER_ERROR)
    where = "line " + std::to_string(p.problem_mark.line + 1) + ": ";
  return Error("yaml: " + where + finding->message);
}

// A refusal of the reader's own, at `at` ({0, 0}: the text as a whole).
Error Refusal(std::string_view problem, Position at, std::unique_ptr<Finding>& finding) {
  finding = std::make_unique<Finding>();
  finding->kind = FindingKind::kRefusal;
  finding->at = at;
  finding->message = std::string(problem);
  return Error("yaml: " + finding->message);
}

Mark At(const yaml_mark_t& m) { return {m.index, m.line}; }
// The byte offset of a mark, whose index counts characters: its line's
// start and its column's characters on.
std::size_t ByteOffset(const LineIndex& lines, const yaml_mark_t& m) {
  return lines.OffsetOf(Position{m.line + 1, m.column + 1});
}
const char* Text(const yaml_char_t* s) { return reinterpret_cast<const char*>(s); }

}  // namespace

namespace detail {

ReadResult ReadWithLibyaml(std::string_view text) { return ReadWithLibyaml(text, ReadOptions{}); }

ReadResult ReadWithLibyaml(std::string_view text, ReadOptions options) {
  ReadResult out;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    out.err = Refusal("the text is too large to read (4 GiB or more)", {}, out.problem);
    return out;
  }
  Parser parser;
  if (!parser.ok()) {
    out.err = Refusal("cannot initialize the YAML parser", {}, out.problem);
    return out;
  }
  yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  if (options.spans) options.positions = true;
  TreeBuilder b(out.doc, text, options);
  const LineIndex* lines = out.doc.lines();
  Event ev;
  bool ok = true;
  bool done = false;
  while (ok && !done) {
    if (!ev.Next(parser.get())) {
      out.err = ParserError(*parser.get(), text, out.problem);
      break;
    }
    const yaml_event_t& e = *ev;
    if (lines != nullptr) {
      const bool end = options.spans && e.type == YAML_SCALAR_EVENT;
      b.NextSpan(ByteOffset(*lines, e.start_mark), end ? ByteOffset(*lines, e.end_mark) : TreeBuilder::kNoOffset);
    }
    switch (e.type) {
      case YAML_SCALAR_EVENT:
        ok = b.Scalar(std::string_view(Text(e.data.scalar.value), e.data.scalar.length), At(e.start_mark),
                      e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE, Text(e.data.scalar.anchor),
                      Text(e.data.scalar.tag));
        break;
      case YAML_SEQUENCE_START_EVENT:
        ok = b.Start(NodeKind::kSequence, At(e.start_mark), Text(e.data.sequence_start.anchor),
                     Text(e.data.sequence_start.tag));
        break;
      case YAML_MAPPING_START_EVENT:
        ok = b.Start(NodeKind::kMapping, At(e.start_mark), Text(e.data.mapping_start.anchor),
                     Text(e.data.mapping_start.tag));
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        b.End();
        break;
      case YAML_ALIAS_EVENT:
        ok = b.Alias(Text(e.data.alias.anchor), At(e.start_mark));
        break;
      // Only the first document is read; the rest of the stream is not parsed,
      // but a reader that reports positions looks one event further to say
      // where a later document starts.
      case YAML_DOCUMENT_END_EVENT:
        done = true;
        if (options.positions && ev.Next(parser.get()) && (*ev).type == YAML_DOCUMENT_START_EVENT)
          out.later_document = {(*ev).start_mark.line + 1, (*ev).start_mark.column + 1};
        break;
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
  }
  if (!ok) {
    out.err = b.err();
    out.problem = b.TakeProblem();
  }
  if (!out.err.ok()) out.doc = Document();
  return out;
}

}  // namespace detail

}  // namespace platform::yaml
