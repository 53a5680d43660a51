// The paragraphs of a table cell, stored compactly. Most cells of a sheet, and many of a document's
// tables, hold one paragraph of one run of unstyled text. Such a cell keeps that text alone, without
// a paragraph or a run: short texts in place, longer ones in one allocation of their own size, or as
// a SharedText handed in (which cells of the same shared string hold together). Everything else is a
// vector of paragraphs.
//
// Reading: `holds_text()` and `text()` answer without building anything; `view()` gives the
// paragraphs, building the one paragraph into a caller's scratch when the text form is held, so a
// renderer walks every cell without growing the document. The vector-like members (`operator[]`,
// iteration, `push_back`...) turn the text form into the paragraph form first, also when called
// on a const object: they are for readers building cells and for code that is not on a hot path.
// A document is used by one thread at a time, so that change is not a race.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/paragraph.h"

namespace quarn::model {

class CellContent {
 public:
  using value_type = Paragraph;
  using iterator = std::vector<Paragraph>::iterator;
  using const_iterator = std::vector<Paragraph>::const_iterator;

  // Texts of up to this many bytes are held in place.
  static constexpr std::size_t kInlineBytes = 15;

  CellContent() noexcept { set_tag(kEmpty); }
  // The text form when `paragraphs` is one plain paragraph, else the paragraphs as given.
  CellContent(std::vector<Paragraph> paragraphs) : CellContent() { assign(std::move(paragraphs)); }
  CellContent(std::initializer_list<Paragraph> paragraphs) : CellContent(std::vector<Paragraph>(paragraphs)) {}
  CellContent(const CellContent& other);
  CellContent(CellContent&& other) noexcept;
  CellContent& operator=(const CellContent& other);
  CellContent& operator=(CellContent&& other) noexcept;
  CellContent& operator=(std::vector<Paragraph> paragraphs) {
    assign(std::move(paragraphs));
    return *this;
  }
  CellContent& operator=(std::initializer_list<Paragraph> paragraphs) {
    assign(std::vector<Paragraph>(paragraphs));
    return *this;
  }
  ~CellContent() { destroy(); }

  // One paragraph of one default-style run holding `text`. A long SharedText is kept, not copied:
  // cells holding the same one share its buffer. Copies of a cell share its long text.
  void set_text(std::string_view text);
  void set_text(SharedText text);
  // Both conversions above would fit these: without them, a literal or a std::string is ambiguous.
  void set_text(const char* text) { set_text(std::string_view(text)); }
  void set_text(const std::string& text) { set_text(std::string_view(text)); }
  // Whether the content is one paragraph of one default-style run without breaks, revision, link
  // or note, held as its text alone.
  bool holds_text() const noexcept { return tag() <= kInlineBytes || tag() == kShared || tag() == kBlock; }
  // That run's text; "" unless holds_text().
  std::string_view text() const noexcept;

  // The paragraphs without changing the form: the held text is built into `scratch` (reusing its
  // buffers), which must outlive the span.
  std::span<const Paragraph> view(Paragraph& scratch) const;
  // Turns paragraphs that qualify for the text form into it.
  void compact();

  bool empty() const noexcept { return tag() == kEmpty || (tag() == kParagraphs && vec()->empty()); }
  std::size_t size() const noexcept;

  // The paragraph form, made from the text form first when needed.
  std::vector<Paragraph>& paragraphs();
  // Read-only, an empty content stays as it is.
  const std::vector<Paragraph>& paragraphs() const;

  iterator begin() { return paragraphs().begin(); }
  iterator end() { return paragraphs().end(); }
  const_iterator begin() const { return paragraphs().begin(); }
  const_iterator end() const { return paragraphs().end(); }
  Paragraph& operator[](std::size_t i) { return paragraphs()[i]; }
  const Paragraph& operator[](std::size_t i) const { return paragraphs()[i]; }
  Paragraph& at(std::size_t i) { return paragraphs().at(i); }
  const Paragraph& at(std::size_t i) const { return paragraphs().at(i); }
  Paragraph& front() { return paragraphs().front(); }
  const Paragraph& front() const { return paragraphs().front(); }
  Paragraph& back() { return paragraphs().back(); }
  const Paragraph& back() const { return paragraphs().back(); }
  void push_back(Paragraph p) { paragraphs().push_back(std::move(p)); }
  template <typename... Args>
  Paragraph& emplace_back(Args&&... args) {
    return paragraphs().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(std::size_t n) { paragraphs().reserve(n); }
  void clear() noexcept {
    destroy();
    set_tag(kEmpty);
  }

  // Equal when the paragraphs are, whatever the forms.
  friend bool operator==(const CellContent& a, const CellContent& b);
  friend bool operator==(const CellContent& a, const std::vector<Paragraph>& b);

 private:
  // The last byte tells the form: a length up to kInlineBytes for a text in place, else one of these.
  static constexpr std::uint8_t kBlock = 0xFC;       // a TextBlock* at the start
  static constexpr std::uint8_t kShared = 0xFD;      // a SharedText at the start
  static constexpr std::uint8_t kParagraphs = 0xFE;  // an owned std::vector<Paragraph>* at the start
  static constexpr std::uint8_t kEmpty = 0xFF;

  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(raw_[kInlineBytes]); }
  void set_tag(std::uint8_t t) noexcept { raw_[kInlineBytes] = static_cast<char>(t); }
  SharedText* shared() noexcept { return std::launder(reinterpret_cast<SharedText*>(raw_)); }
  const SharedText* shared() const noexcept { return std::launder(reinterpret_cast<const SharedText*>(raw_)); }
  std::vector<Paragraph>* vec() const noexcept {
    std::vector<Paragraph>* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  void set_vec(std::vector<Paragraph>* p) noexcept {
    std::memcpy(raw_, &p, sizeof p);
    set_tag(kParagraphs);
  }
  // A long text of a cell's own: one reference-counted allocation of its exact size, shared by copies.
  struct TextBlock {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  };
  TextBlock* block() const noexcept {
    TextBlock* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  void set_block(TextBlock* p) noexcept {
    std::memcpy(raw_, &p, sizeof p);
    set_tag(kBlock);
  }
  static TextBlock* make_block(std::string_view text);
  static void release(TextBlock* b) noexcept;

  void assign(std::vector<Paragraph>&& paragraphs);
  void destroy() noexcept;

  alignas(8) char raw_[kInlineBytes + 1];
};

// Whether `p` is one run of default-style text with nothing else: the paragraph a cell can hold as
// its text alone.
bool is_plain_text_paragraph(const Paragraph& p) noexcept;

}  // namespace quarn::model
