// Paragraphs, runs and their formatting: the text-bearing part of the document model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/shared_text.h"

namespace quarn::model {

enum class HeadingLevel : std::uint8_t { None, H1, H2, H3, H4, H5, H6 };
enum class TextAlignment : std::uint8_t { Left, Center, Right, Justify };
enum class ListType : std::uint8_t { None, Bullet, Numbered };
enum class RevisionType : std::uint8_t { None, Inserted, Deleted };
// A run whose text is TeX math: within the line, or standing alone as its own block.
enum class MathForm : std::uint8_t { None, Inline, Display };

// The members are ordered, and the flags packed, so that a run's own flags fit in the tail of its style.
struct TextStyle {
  SharedText font{};
  SharedText color{};
  SharedText highlight{};
  std::optional<std::uint32_t> size{};  // half-points
  bool bold : 1 = false;
  bool italic : 1 = false;
  bool underline : 1 = false;
  bool strikethrough : 1 = false;
  bool superscript : 1 = false;
  bool subscript : 1 = false;
  bool code : 1 = false;

  // All eleven members equal; texts compared byte for byte.
  bool eq(const TextStyle& other) const { return *this == other; }
  bool is_default() const { return *this == TextStyle{}; }

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Runs are the model's most numerous objects: 88 bytes each before their text's own buffer.
struct TextRun {
  std::string text;
  [[no_unique_address]] TextStyle style{};
  bool line_break = false;
  bool page_break = false;
  RevisionType revision = RevisionType::None;
  MathForm math = MathForm::None;
  SharedText hyperlink{};
  SharedText note{};  // label of the note this run refers to

  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct InlineImage {
  std::string resource_id;
  SharedText alt_text;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;

  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct ListInfo {
  ListType list_type = ListType::None;
  std::uint8_t level = 0;
  std::optional<std::uint32_t> number{};
  SharedText marker_image{};

  friend bool operator==(const ListInfo&, const ListInfo&) = default;
};

struct Paragraph {
  std::vector<TextRun> runs;
  std::vector<InlineImage> images;
  std::optional<ListInfo> list_info;
  SharedText style_id;
  SharedText style_name;
  HeadingLevel heading = HeadingLevel::None;
  TextAlignment alignment = TextAlignment::Left;
  std::uint8_t indent_level = 0;

  // One run holding `text` in the default style.
  static Paragraph with_text(std::string text);

  // The runs' texts in order, each followed by its note reference ("[^label]"), "\n" for a line
  // break and "\n---\n" for a page break; nothing for images or paragraph properties. Not trimmed.
  // This is the accepted text: a run with revision Deleted gives its breaks only.
  // Malformed UTF-8 in the model comes out as U+FFFD.
  std::string plain_text() const;
  // Appends plain_text() to `out`.
  void append_plain_text(std::string& out) const;

  // Joins each run into the one before it when style, hyperlink and revision agree, neither carries
  // a note and the earlier one ends without a break. The joined run takes over the later run's breaks.
  void merge_adjacent_runs();

  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

// The tracked change that the whole of these paragraphs is in: Deleted when every run with text
// that is not blank is deleted, Inserted when every one is inserted; None when the runs differ, when
// no run has such text or when a paragraph holds a picture. A reader gives a note's references the
// mark of the note's text, so that a reference comes and goes with the text it leads to.
RevisionType text_revision(std::span<const Paragraph> paragraphs);

}  // namespace quarn::model
