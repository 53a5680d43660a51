// The word-processing (DOCX) reader: built from a package with the definitions the whole document
// depends on, then run once to read the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "container/relationships.h"
#include "docx/notes.h"
#include "docx/numbering.h"
#include "docx/styles.h"
#include "error/error.h"
#include "model/document.h"
#include "model/structure_budget.h"

namespace quarn::docx {

// Where the main part is looked for when the package relationships name none.
inline constexpr std::string_view kMainPart = "word/document.xml";

class DocxParser {
 public:
  // Finds the main part through the package relationships and reads its relationships, then the
  // styles, numbering and the two notes parts that they name (the usual "word/..." parts when they
  // name none). Missing parts give empty definitions; a part that is present but unreadable fails (a
  // malformed notes part keeps the notes read before the fault). The main part is not read here.
  // Notes whose paragraphs, runs and cells pass the structure budget fail with InvalidData.
  static Result<DocxParser> from_container(container::OoxmlContainer container);

  // Reads the document: properties, the body as one section, headers and footers, chart tables, note
  // blocks, the background picture and a resource per picture relationship of the main part. List
  // counters advance as paragraphs are read, so a parser serves one call: the notes move into the
  // document. The whole model, notes included, is spent in one budget sized by the package, as it
  // is held (see model::StructureBudget): a parse that passes it fails with InvalidData.
  Result<model::Document> parse();

  // One w:p fragment read against the relationships currently in `rels`.
  Result<model::Paragraph> parse_paragraph(std::string_view fragment);
  // The paragraphs of the header (or footer) parts named by `ids`, each distinct id read once, in
  // order; absent when no paragraph was kept. A part missing from the package is skipped; any other
  // failure reading a part or its relationships fails.
  Result<std::optional<std::vector<model::Paragraph>>> resolve_header_footer_parts(const std::vector<std::string>& ids);

  // The package every part is read from.
  const container::OoxmlContainer& package() const { return container_; }
  // The main document part's name.
  const std::string& main_part() const { return main_part_; }
  // What the parse holds of its structure budget: once parse() has returned, the structure of the
  // document it gave.
  const model::StructureBudget& budget() const { return budget_; }

  StyleMap styles;
  NumberingMap numbering;
  // The relationships of the part being read: the main part's, or a header's or footer's while that
  // part is read.
  container::Relationships rels;
  NoteMap footnotes;
  NoteMap endnotes;

 private:
  explicit DocxParser(container::OoxmlContainer package)
      : container_(std::move(package)), budget_(container_.bytes().size()) {}

  container::OoxmlContainer container_;
  std::string main_part_;
  model::StructureBudget budget_;
};

// Ascending numeric order of note ids: "+"? digits read as an unsigned 64-bit number; an id that does
// not read sorts as 18446744073709551615. The order among equal numbers is that of the input.
std::vector<std::string_view> note_id_order(const NoteMap& notes);

}  // namespace quarn::docx
