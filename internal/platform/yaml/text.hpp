// Text fields that cost no heap block each when decoded.
//
// A record field of type Text holds either a text of its own (assigned from
// any text; one heap block, as a std::string beyond its inline room) or a
// view of bytes kept in a TextArena (what the decoder writes into a list's
// entries): bytes copied into the arena's chunks, or bytes of the text the
// entries were read from, which the arena then holds. The arena is owned
// with the entries' block (schema.hpp, ListField), so the view lives exactly
// as long as the entry holding it, and decoding, copying and tearing down
// many entries take a few large blocks, not one or two per entry.
//
// Copying or moving a Text always gives a text of its own: a copy may outlive
// the arena its source views.
//
//   entry.Path = "/srv/a";                 // assigned: a text of its own
//   std::string_view p = entry.Path;       // read as text
//   std::string s = entry.Path;            // read as a std::string
//   if (entry.Path == "/srv/a") ...
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace platform::yaml {

// A text read whole that its readers may hold, so that views of its bytes
// outlive the caller that read it.
using SharedText = std::shared_ptr<const std::string>;

// Bytes copied into large chunks that live as long as the arena, and the
// text read whole that views may point into. Never frees or moves what it
// handed out.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  ~TextArena() {
    while (last_) {
      Chunk* earlier = last_->earlier;
      ::operator delete(last_);
      last_ = earlier;
    }
  }

  // A copy of `s` kept until the arena goes.
  std::string_view Keep(std::string_view s) {
    if (s.empty()) return {};
    if (s.size() > left_) Grow(s.size());
    char* at = next_;
    std::memcpy(at, s.data(), s.size());
    next_ += s.size();
    left_ -= s.size();
    return {at, s.size()};
  }

  // Holds `source`, a text read whole, so that views of its bytes live as
  // long as the arena (KeepIn); null holds none.
  void Hold(SharedText source) {
    source_ = std::move(source);
    held_ = source_ ? std::string_view(*source_) : std::string_view();
  }

  // `s` itself when its bytes lie in the text the arena holds, else a copy
  // of `s` (Keep).
  std::string_view KeepIn(std::string_view s) { return Within(held_, s) ? s : Keep(s); }

  // `size` bytes aligned to `align` (a power of two at most that of
  // std::max_align_t), kept until the arena goes; what lives there is the
  // caller's to end.
  void* Allocate(std::size_t size, std::size_t align) {
    std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    if (pad + size > left_) {
      // A large request that the chunk being filled cannot hold gets a
      // chunk of its own, and the room left stays for the texts.
      if (last_ && size > kFirstChunk) return Apart(size);
      Grow(size);
      pad = 0;
    }
    char* at = next_ + pad;
    next_ = at + size;
    left_ -= pad + size;
    return at;
  }

 private:
  // Chunks double from kFirstChunk to kLargestChunk, so that a short list
  // takes little and a long one a few dozen blocks; a text larger than the
  // chunk gets a chunk of its size.
  static constexpr std::size_t kFirstChunk = 1024;
  static constexpr std::size_t kLargestChunk = std::size_t{256} * 1024;

  // A chunk's bytes follow its header, aligned as std::max_align_t; the
  // chunks are freed from the last.
  struct alignas(std::max_align_t) Chunk {
    Chunk* earlier;
  };

  void Grow(std::size_t need) {
    const std::size_t size = std::max(need, chunk_);
    chunk_ = std::min(chunk_ * 2, kLargestChunk);
    void* raw = ::operator new(sizeof(Chunk) + size);
    last_ = new (raw) Chunk{last_};
    next_ = static_cast<char*>(raw) + sizeof(Chunk);
    left_ = size;
  }

  static bool Within(std::string_view text, std::string_view s) {
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const auto at = reinterpret_cast<std::uintptr_t>(s.data());
    return at >= begin && s.size() <= text.size() && at - begin <= text.size() - s.size();
  }

  // A chunk of `size` bytes, freed with the others, that is not filled.
  void* Apart(std::size_t size) {
    void* raw = ::operator new(sizeof(Chunk) + size);
    last_->earlier = new (raw) Chunk{last_->earlier};
    return static_cast<char*>(raw) + sizeof(Chunk);
  }

  Chunk* last_ = nullptr;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t chunk_ = kFirstChunk;
  SharedText source_;      // the text views may point into (Hold)
  std::string_view held_;  // its bytes
};

class Text {
 public:
  Text() noexcept = default;
  // A text of its own holding `s`. Implicit, so that a field is assigned
  // and initialised from any text as a std::string field was.
  Text(std::string_view s) { Own(s); }  // NOLINT(google-explicit-constructor)
  Text(const std::string& s) : Text(std::string_view(s)) {}  // NOLINT(google-explicit-constructor)
  Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT(google-explicit-constructor)
  Text(const Text& o) : Text(o.view()) {}
  // A moved text of its own is taken over; a view is copied (see above),
  // which may allocate, so a move may throw as a copy does.
  Text(Text&& o) {  // NOLINT(performance-noexcept-move-constructor)
    if (o.owned_) {
      Take(o);
    } else {
      Own(o.view());
    }
  }
  ~Text() { Release(); }

  Text& operator=(const Text& o) {
    if (this != &o) Text(o.view()).Swap(*this);
    return *this;
  }
  Text& operator=(Text&& o) {  // NOLINT(performance-noexcept-move-constructor)
    if (this != &o) Text(std::move(o)).Swap(*this);
    return *this;
  }
  Text& operator=(std::string_view s) {
    Text(s).Swap(*this);
    return *this;
  }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }
  Text& operator=(const char* s) { return *this = std::string_view(s); }

  // Makes this a view of a copy of `s` kept in `arena`, which must outlive
  // this text (the decoder passes the arena of the entry's own block).
  void Keep(TextArena& arena, std::string_view s) { View(arena.Keep(s)); }
  // The same, but `s` itself is viewed when its bytes lie in the text the
  // arena holds (TextArena::KeepIn).
  void KeepIn(TextArena& arena, std::string_view s) { View(arena.KeepIn(s)); }

  void clear() noexcept { Release(); }

  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  operator std::string() const { return std::string(view()); }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] const char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  void Own(std::string_view s) {
    if (s.empty()) return;
    auto bytes = std::make_unique_for_overwrite<char[]>(s.size());
    std::memcpy(bytes.get(), s.data(), s.size());
    data_ = bytes.release();
    size_ = s.size();
    owned_ = 1;
  }
  void View(std::string_view kept) noexcept {
    Release();
    data_ = kept.data();
    size_ = kept.size();
  }
  void Take(Text& o) noexcept {
    data_ = o.data_;
    size_ = o.size_;
    owned_ = o.owned_;
    o.data_ = nullptr;
    o.size_ = 0;
    o.owned_ = 0;
  }
  void Swap(Text& o) noexcept {
    Text t;
    t.Take(*this);
    Take(o);
    o.Take(t);
  }
  void Release() noexcept {
    if (owned_) delete[] data_;
    data_ = nullptr;
    size_ = 0;
    owned_ = 0;
  }

  // Two words, as a field of an entry is one of hundreds of thousands.
  const char* data_ = nullptr;
  std::size_t size_ : 63 = 0;
  std::size_t owned_ : 1 = 0;  // data_ came from Own and is freed here
};
static_assert(sizeof(Text) == 2 * sizeof(void*));

}  // namespace platform::yaml
