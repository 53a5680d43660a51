// Reader of PowerPoint 97-2003 presentations: the Current User stream, the user-edit chain, the persist
// directory and the Document container's slide lists, read into one section per slide.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "error/error.h"
#include "legacy/input_bytes.h"
#include "legacy/office_art.h"
#include "model/document.h"
#include "model/shared_text.h"
#include "model/structure_budget.h"

namespace quarn::ppt {

class PptParser {
 public:
  // Takes the whole input file.
  explicit PptParser(std::vector<std::uint8_t> bytes) : input_(std::move(bytes)) {}
  // Reads `bytes` in place; they must outlive the parser.
  explicit PptParser(std::span<const std::uint8_t> bytes) : input_(bytes) {}

  // The presentation: one section per slide ("Slide 1", ...) holding its texts, with its notes page's
  // body text as the section's notes. Structural faults are `InvalidData` beginning
  // "PowerPoint presentation: "; an encrypted file is `Encrypted`.
  Result<model::Document> parse() const;

 private:
  legacy::InputBytes input_;
};

namespace parser {

using Stream = std::span<const std::uint8_t>;

// One record as walked (legacy/office_art.h).
using Header = legacy::RecordHeader;

// `InvalidData` with the reader's prefix.
Error invalid(std::string text);

// `UnsupportedFormat` for a presentation of PowerPoint 95 or older.
Error before_powerpoint97();

// Whether a compound file whose Current User stream holds `current_user` was written by PowerPoint
// 95 or older: its Current User is a name behind a 4-byte length instead of a CurrentUserAtom, or
// an older version's "PP40" stream stands beside it.
bool is_before_powerpoint97(Stream current_user, bool has_pp40_stream);

using legacy::record_at;

// The records one level down in [start, end), in stream order; the first record that does not fit in
// the range or the stream ends the list.
std::vector<Header> children(Stream stream, std::size_t start, std::size_t end);

// Every atom below [start, end) in stream order, containers replaced by their contents. Walked
// without recursion, so nesting depth is bounded only by the bytes.
std::vector<Header> atoms_in(Stream stream, std::size_t start, std::size_t end);
// Appends the atoms of `records` (containers flattened) to `out`.
void append_atoms(Stream stream, std::span<const Header> records, std::vector<Header>& out);

using PersistMap = std::unordered_map<std::uint32_t, std::uint32_t>;

struct PersistDirectory {
  PersistMap offsets;                 // persist identifier to stream offset
  std::uint32_t doc_persist_id = 0;  // of the newest edit
};

// Walks the user edits from `offset` backwards (at most 4097) and merges their persist directories,
// newer entries replacing older ones.
Result<PersistDirectory> read_persist_directory(Stream stream, std::uint32_t offset);

// One text of a slide or notes page.
struct Link {
  std::uint32_t start = 0;  // UTF-16 offsets into the text, end exclusive
  std::uint32_t end = 0;
  std::uint32_t id = 0;     // exHyperlink identifier
};
// The list facts of a run of paragraphs, from the text's StyleTextPropAtom.
struct ParagraphStyle {
  std::uint32_t count = 0;            // UTF-16 units the run covers, paragraph ends included
  std::uint8_t level = 0;             // indent level
  std::optional<bool> bullet;         // the bullet flag, when the run sets it
};
// A run of characters with the index of its extra properties (a StyleTextProp9Atom entry).
struct CharacterStyle {
  std::uint32_t count = 0;  // UTF-16 units the run covers
  std::uint8_t extra = 0;   // pp9rt: the entry of the text's `autonumbers` that its paragraph takes
};
// Automatic numbering of a paragraph: the numbering scheme and its first number.
struct Autonumber {
  std::uint16_t scheme = 3;  // ANM_ArabicPeriod, "1." "2." ...
  std::uint32_t start = 1;
};
// The StyleTextPropAtom of a text: paragraph runs, then character runs.
struct TextStyles {
  std::vector<ParagraphStyle> paragraphs;
  std::vector<CharacterStyle> characters;
};
struct Text {
  std::string text;  // carriage returns and vertical tabs kept
  std::vector<Link> links;
  std::int32_t text_type = -1;
  TextStyles styles;
  // The entries of the text's StyleTextProp9Atom, in order: an autonumber, or none for an entry that
  // sets no numbering.
  std::vector<std::optional<Autonumber>> autonumbers;
  // UTF-16 offsets of slide-number fields, in the order their SlideNumberMCAtoms came. Each stands on
  // a "*" that the slide's number replaces.
  std::vector<std::uint32_t> slide_numbers;
};

// The runs of a StyleTextPropAtom body [start, end), for a text of `units` UTF-16 units. Each list
// stops at the first run whose properties do not fit, or once the text is covered; character runs
// are read only after complete paragraph runs.
TextStyles text_styles(Stream stream, std::size_t start, std::size_t end, std::size_t units);

// The autonumbers of a StyleTextProp9Atom body [start, end): one per entry, reading stopping at the
// first entry that does not fit.
std::vector<std::optional<Autonumber>> autonumbers(Stream stream, std::size_t start, std::size_t end);

// The autonumbers of outline texts, kept apart from the slide list in PowerPoint 2000's document
// tags: per slide identifier and text type, the StyleTextProp9Atom entries of each such text in order.
struct OutlineTextNumbers {
  std::vector<std::vector<std::optional<Autonumber>>> texts;
  std::size_t next = 0;  // the first list not yet given to a text
};
using OutlineNumbers = std::map<std::pair<std::uint32_t, std::int32_t>, OutlineTextNumbers>;
// The outline autonumbers in the Document container's body [start, end).
OutlineNumbers outline_numbers(Stream stream, std::size_t start, std::size_t end);

// Shared texts, so every run of a link holds the same target.
using HyperlinkTargets = std::unordered_map<std::uint32_t, model::SharedText>;

// The texts found in `records` (containers flattened), in order.
std::vector<Text> texts_in(Stream stream, std::span<const Header> records);
// texts_in over the atoms of a container's body.
std::vector<Text> drawing_texts(Stream stream, std::size_t start, std::size_t end);
// The paragraphs of one text: one per carriage return, vertical tabs as line breaks, hyperlinked
// ranges as runs of their own, `slide_number` in place of each slide-number field; paragraphs without
// visible text dropped. The paragraphs and runs are spent from `budget`, and `InvalidData` once it is
// passed.
Result<std::vector<model::Paragraph>> paragraphs_of(const Text& text, const HyperlinkTargets& targets,
                                                    std::string_view slide_number, model::StructureBudget& budget);
// Appends the paragraphs of `text` to `content`, titles as H1 and centred bodies as H2; the blocks
// are spent from `budget` as well.
Result<void> add_text(std::vector<model::Block>& content, const Text& text, const HyperlinkTargets& targets,
                      std::string_view slide_number, model::StructureBudget& budget);
// The hyperlink targets of the ExObjList in the Document container's body.
HyperlinkTargets hyperlink_targets(Stream stream, std::size_t start, std::size_t end);
// The number the presentation counts its slides from: firstSlideNumber of the DocumentAtom in the
// Document container's body, or 1 without a whole atom.
std::uint64_t first_slide_number(Stream stream, std::size_t start, std::size_t end);

}  // namespace parser
}  // namespace quarn::ppt
