// The compact storage of a cell's paragraphs.
#include "model/cell_content.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quarn::model {

// A paragraph qualifies only with exactly one run and no images, list, style, heading, non-left
// alignment or indent, and that run must have the default style and no break, revision, hyperlink
// or note. Anything else stays in the paragraph form, so the text form never drops formatting.
bool is_plain_text_paragraph(const Paragraph& p) noexcept {
  if (p.runs.size() != 1 || !p.images.empty() || p.list_info || p.style_id || p.style_name ||
      p.heading != HeadingLevel::None || p.alignment != TextAlignment::Left || p.indent_level != 0)
    return false;
  const TextRun& run = p.runs.front();
  return run.style.is_default() && !run.line_break && !run.page_break && run.revision == RevisionType::None &&
         !run.hyperlink && !run.note;
}

// Delegating to the default constructor sets the empty tag first, so the assignment's destroy()
// finds a form that owns nothing.
CellContent::CellContent(const CellContent& other) : CellContent() { *this = other; }

CellContent::CellContent(CellContent&& other) noexcept {
  // Every form moves by its bytes: a SharedText and a vector pointer are both single pointers.
  std::memcpy(raw_, other.raw_, sizeof raw_);
  // The source is left empty so its destructor does not free what this object now owns.
  other.set_tag(kEmpty);
}

CellContent& CellContent::operator=(const CellContent& other) {
  if (this == &other) return *this;
  switch (other.tag()) {
    case kEmpty:
      clear();
      break;
    case kShared:
      // The SharedText is passed by value, so this cell shares the other's buffer rather than
      // copying the bytes.
      set_text(*other.shared());
      break;
    case kBlock: {
      TextBlock* b = other.block();
      // The count is raised before destroy(), so when this cell already holds the same block, its
      // release cannot reach zero and free the text being shared.
      b->refs.fetch_add(1, std::memory_order_relaxed);
      destroy();
      set_block(b);
      break;
    }
    case kParagraphs: {
      // The copy is made before destroy(), so a failing allocation leaves this cell's old content
      // in place.
      auto copy = std::make_unique<std::vector<Paragraph>>(*other.vec());
      destroy();
      set_vec(copy.release());
      break;
    }
    // Only the inline text form remains (tags 0 to kInlineBytes); it owns nothing and copies as
    // its bytes.
    default:
      destroy();
      std::memcpy(raw_, other.raw_, sizeof raw_);
  }
  return *this;
}

CellContent& CellContent::operator=(CellContent&& other) noexcept {
  if (this != &other) {
    destroy();
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_tag(kEmpty);
  }
  return *this;
}

// Only the block, shared and paragraph forms own anything; inline text and empty need no cleanup.
void CellContent::destroy() noexcept {
  if (tag() == kShared) shared()->~SharedText();
  if (tag() == kBlock) release(block());
  if (tag() == kParagraphs) delete vec();
  set_tag(kEmpty);
}

CellContent::TextBlock* CellContent::make_block(std::string_view text) {
  // A cell's text is at most what a reader read, well below 4 GiB; longer ones are refused here.
  if (text.size() > UINT32_MAX) throw std::length_error("cell text too long");
  void* memory = ::operator new(sizeof(TextBlock) + text.size());
  // The count starts at 1 for the creating cell, and the text bytes follow the header directly,
  // which is where data() reads them.
  auto* b = new (memory) TextBlock{{1}, static_cast<std::uint32_t>(text.size())};
  std::memcpy(reinterpret_cast<char*>(b + 1), text.data(), text.size());
  return b;
}

void CellContent::release(TextBlock* b) noexcept {
  // fetch_sub returns the previous count, so only the holder that saw 1 frees the block; acq_rel
  // orders the other holders' use before the free.
  if (b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  b->~TextBlock();
  ::operator delete(static_cast<void*>(b));
}

void CellContent::set_text(std::string_view text) {
  // For example, a 15-byte text stays inline with tag 15, while a 16-byte one gets a block.
  if (text.size() > kInlineBytes) {
    // Made before the old content goes, which the text may lie in.
    TextBlock* b = make_block(text);
    destroy();
    set_block(b);
    return;
  }
  // The text may lie in what destroy() frees.
  char bytes[kInlineBytes];
  std::memcpy(bytes, text.data(), text.size());
  destroy();
  std::memcpy(raw_, bytes, text.size());
  // The tag is the length, so an empty text is inline with tag 0 rather than kEmpty: it still
  // holds text and counts as one paragraph.
  set_tag(static_cast<std::uint8_t>(text.size()));
}

void CellContent::set_text(SharedText text) {
  // A short SharedText is copied in place, which needs no allocation and holds no reference.
  if (text.view().size() <= kInlineBytes) {
    set_text(text.view());
    return;
  }
  destroy();
  new (raw_) SharedText(std::move(text));
  set_tag(kShared);
}

std::string_view CellContent::text() const noexcept {
  if (tag() <= kInlineBytes) return {raw_, tag()};
  if (tag() == kShared) return shared()->view();
  if (tag() == kBlock) return {block()->data(), block()->size};
  return {};
}

std::size_t CellContent::size() const noexcept {
  if (tag() == kEmpty) return 0;
  // Every text form counts as one paragraph.
  if (tag() == kParagraphs) return vec()->size();
  return 1;
}

std::vector<Paragraph>& CellContent::paragraphs() {
  if (tag() == kParagraphs) return *vec();
  auto made = std::make_unique<std::vector<Paragraph>>();
  // Any text form, an empty inline one included, becomes exactly one plain paragraph.
  if (holds_text()) made->push_back(Paragraph::with_text(std::string(text())));
  destroy();
  set_vec(made.release());
  return *vec();
}

const std::vector<Paragraph>& CellContent::paragraphs() const {
  // Only an empty content is answered from this shared empty vector; every other form goes through
  // the mutable overload and is stored as paragraphs from then on.
  static const std::vector<Paragraph> kNone;
  if (tag() == kEmpty) return kNone;
  return const_cast<CellContent*>(this)->paragraphs();
}

std::span<const Paragraph> CellContent::view(Paragraph& scratch) const {
  if (tag() == kEmpty) return {};
  if (tag() == kParagraphs) return *vec();
  // The scratch is rebuilt only when it is not already one plain run, so repeated calls reuse its
  // run's string buffer.
  if (!is_plain_text_paragraph(scratch)) scratch = Paragraph::with_text(std::string());
  scratch.runs.front().text.assign(text());
  return {&scratch, 1};
}

void CellContent::assign(std::vector<Paragraph>&& paragraphs) {
  // One plain paragraph is stored as its text alone, and an empty vector becomes kEmpty rather
  // than an owned empty vector.
  if (paragraphs.size() == 1 && is_plain_text_paragraph(paragraphs.front())) {
    set_text(std::string_view(paragraphs.front().runs.front().text));
  } else if (paragraphs.empty()) {
    clear();
  } else {
    // The vector moves to the heap before destroy(), so a failing allocation leaves the old
    // content intact.
    auto moved = std::make_unique<std::vector<Paragraph>>(std::move(paragraphs));
    destroy();
    set_vec(moved.release());
  }
}

void CellContent::compact() {
  if (tag() != kParagraphs) return;
  std::vector<Paragraph>& v = *vec();
  if (v.empty()) {
    clear();
  } else if (v.size() == 1 && is_plain_text_paragraph(v.front())) {
    // The text is moved out of the vector, and set_text copies it or makes its block before
    // destroy() deletes that vector.
    std::string text = std::move(v.front().runs.front().text);
    set_text(std::string_view(text));
  }
}

bool operator==(const CellContent& a, const CellContent& b) {
  // Two text forms compare by their bytes without building paragraphs.
  if (a.holds_text() && b.holds_text()) return a.text() == b.text();
  if (a.empty() && b.empty()) return true;
  // Otherwise each side is viewed through its own scratch, so a cell holding "a" as text equals
  // one holding a vector with that same plain paragraph.
  Paragraph scratch_a, scratch_b;
  std::span<const Paragraph> x = a.view(scratch_a), y = b.view(scratch_b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

bool operator==(const CellContent& a, const std::vector<Paragraph>& b) {
  Paragraph scratch;
  // An empty content gives an empty span, which equals only an empty vector.
  std::span<const Paragraph> x = a.view(scratch);
  return std::equal(x.begin(), x.end(), b.begin(), b.end());
}

}  // namespace quarn::model
