// Test support: the record writer driven through the libyaml emitter at its
// default settings (width 80, indentation 2, Unicode). The program's own
// writer lays texts out the same way without libyaml; the tests compare the
// two on many texts.
#include "internal/platform/yaml/testing/libyaml_writer_reference.hpp"

#include <yaml.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "internal/platform/yaml/encoding.hpp"
#include "internal/platform/yaml/resolve.hpp"

namespace platform::yaml {
namespace {

constexpr char kBinaryTag[] = "tag:yaml.org,2002:binary";

// Owns a libyaml emitter that appends its output to a string.
class LibyamlEmitter {
 public:
  explicit LibyamlEmitter(std::string& out) {
    ok_ = yaml_emitter_initialize(&emitter_) == 1;
    if (!ok_) return;
    yaml_emitter_set_output(&emitter_, &LibyamlEmitter::Write, &out);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_encoding(&emitter_, YAML_UTF8_ENCODING);
  }
  ~LibyamlEmitter() {
    if (ok_) yaml_emitter_delete(&emitter_);
  }
  LibyamlEmitter(const LibyamlEmitter&) = delete;
  LibyamlEmitter& operator=(const LibyamlEmitter&) = delete;

  // Emits one event; false after the first failure (later events are skipped).
  bool Emit(yaml_event_t& event) {
    if (!ok_ || !error_.empty()) {
      yaml_event_delete(&event);
      return false;
    }
    if (yaml_emitter_emit(&emitter_, &event) != 1) {
      error_ = emitter_.problem ? emitter_.problem : "emitter error";
      return false;
    }
    return true;
  }
  bool Flush() { return ok_ && error_.empty() && yaml_emitter_flush(&emitter_) == 1; }
  std::string Error() const { return ok_ ? error_ : "cannot initialize the YAML emitter"; }

 private:
  static int Write(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<char*>(buffer), size);
    return 1;
  }

  yaml_emitter_t emitter_{};
  bool ok_ = false;
  std::string error_;
};

yaml_char_t* Bytes(const char* s) { return reinterpret_cast<yaml_char_t*>(const_cast<char*>(s)); }

// What the emitter is given in place of a character beyond the basic plane:
// U+FFFC, printable, one column wide, and nothing the emitter escapes.
constexpr std::string_view kStandIn = "\xef\xbf\xbc";

// The one stated difference between the writer and the emitter: characters
// beyond the basic plane stand as they are in the writer's text, where the
// emitter escapes them ("\U0001F600") and so double-quotes their text. They
// reach the emitter as kStandIn, which it treats like any other printable
// character, and are put back in its output. A kStandIn of the text itself
// goes the same way, so that putting back is exact.
class StandIns {
 public:
  // `text` (valid UTF-8) with its characters beyond the basic plane and its
  // stand-ins replaced by kStandIn; the replaced characters are kept in order.
  std::string Replace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const std::size_t w = c >= 0xF0 ? 4 : 1;
      if (w == 4 || text.substr(i, kStandIn.size()) == kStandIn) {
        const std::size_t n = w == 4 ? 4 : kStandIn.size();
        kept_.emplace_back(text.substr(i, n));
        out += kStandIn;
        i += n;
      } else {
        out += text[i++];
      }
    }
    return out;
  }

  // Puts the kept characters back in place of the stand-ins of `emitted`;
  // false when the counts differ.
  bool PutBack(std::string& emitted) {
    std::string out;
    out.reserve(emitted.size());
    for (std::size_t i = 0; i < emitted.size();) {
      if (std::string_view(emitted).substr(i, kStandIn.size()) == kStandIn) {
        if (kept_.empty()) return false;
        out += kept_.front();
        kept_.pop_front();
        i += kStandIn.size();
      } else {
        out += emitted[i++];
      }
    }
    emitted = std::move(out);
    return kept_.empty();
  }

 private:
  std::deque<std::string> kept_;
};

// Walks a record through its field table and emits its events.
class RecordWriter {
 public:
  RecordWriter(LibyamlEmitter& e, StandIns& stand_ins) : e_(e), stand_ins_(stand_ins) {}

  // True when a scalar event could not be made (its text was refused).
  bool failed() const { return failed_; }

  void Record(const Schema& schema, void* rec) {
    yaml_event_t ev;
    yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    e_.Emit(ev);
    for (const Field& f : schema.fields) {
      if (IsOmitted(f, rec)) continue;
      Scalar(std::string(f.key), YAML_PLAIN_SCALAR_STYLE);
      Value(f, rec);
    }
    yaml_mapping_end_event_initialize(&ev);
    e_.Emit(ev);
  }

  void Text(const std::string& text) {
    if (!IsValidUtf8(text)) {
      std::string b64 = EncodeBase64(text);
      yaml_event_t ev;
      yaml_scalar_event_initialize(&ev, nullptr, Bytes(kBinaryTag), Bytes(b64.c_str()), int(b64.size()), 0, 0,
                                   YAML_PLAIN_SCALAR_STYLE);
      e_.Emit(ev);
      return;
    }
    yaml_scalar_style_t style = YAML_PLAIN_SCALAR_STYLE;
    if (text.find('\n') != std::string::npos)
      style = YAML_LITERAL_SCALAR_STYLE;
    else if (PlainReadsAsNonText(text))
      style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    // The emitter falls back to single or double quotes where the requested
    // style would be misread or cannot hold the text.
    Scalar(stand_ins_.Replace(text), style);
  }

 private:
  void Value(const Field& f, void* rec) {
    switch (f.kind) {
      case FieldKind::kInt:
        Scalar(std::to_string(*f.int_ref(rec)), YAML_PLAIN_SCALAR_STYLE);
        break;
      case FieldKind::kBool:
        Scalar(*f.bool_ref(rec) ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
        break;
      case FieldKind::kText:
        Text(std::string(TextValue(f, rec)));
        break;
      case FieldKind::kRecord:
        if (void* sub = f.record_get(rec))
          Record(f.schema(), sub);
        else
          Scalar("null", YAML_PLAIN_SCALAR_STYLE);
        break;
      case FieldKind::kList:
        List(f, rec);
        break;
    }
  }

  void List(const Field& f, void* rec) {
    std::size_t n = f.list_size(rec);
    yaml_event_t ev;
    yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1,
                                         n == 0 ? YAML_FLOW_SEQUENCE_STYLE : YAML_BLOCK_SEQUENCE_STYLE);
    e_.Emit(ev);
    for (std::size_t i = 0; i < n; ++i) {
      if (void* entry = f.list_at(rec, i))
        Record(f.schema(), entry);
      else
        Scalar("null", YAML_PLAIN_SCALAR_STYLE);
    }
    yaml_sequence_end_event_initialize(&ev);
    e_.Emit(ev);
  }

  void Scalar(const std::string& value, yaml_scalar_style_t style) {
    yaml_event_t ev;
    if (!yaml_scalar_event_initialize(&ev, nullptr, nullptr, Bytes(value.c_str()), int(value.size()), 1, 1,
                                      style)) {
      failed_ = true;
      return;
    }
    e_.Emit(ev);
  }

  LibyamlEmitter& e_;
  StandIns& stand_ins_;
  bool failed_ = false;
};

}  // namespace

MarshalResult MarshalWithLibyaml(const Schema& schema, const void* record) {
  MarshalResult result;
  LibyamlEmitter e(result.text);
  StandIns stand_ins;
  RecordWriter w(e, stand_ins);
  yaml_event_t ev;
  yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
  e.Emit(ev);
  yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
  e.Emit(ev);
  // The writer reads the record only; the accessors are shared with the
  // decoder and so take a mutable pointer.
  w.Record(schema, const_cast<void*>(record));
  yaml_document_end_event_initialize(&ev, 1);
  e.Emit(ev);
  // No stream end: after a keep-chomped literal ("|+") the emitter would close
  // the stream with a "..." marker, and the layout has no document markers.
  bool flushed = e.Flush();
  std::string problem = e.Error();
  if (problem.empty() && w.failed()) problem = "cannot make a YAML scalar event";
  if (problem.empty() && !flushed) problem = "cannot flush the YAML emitter";
  if (problem.empty() && !stand_ins.PutBack(result.text)) problem = "stand-ins lost in the emitter's output";
  if (!problem.empty()) {
    result.text.clear();
    result.err = platform::Error("yaml: " + problem);
  }
  return result;
}

}  // namespace platform::yaml
