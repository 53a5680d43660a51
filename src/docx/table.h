// The table reader: one w:tbl fragment into a model table with header rows, spans, vertical merges and
// nested tables.
#pragma once

#include <cstddef>
#include <string_view>

#include "decode/xml_reader.h"
#include "docx/paragraph.h"
#include "error/error.h"
#include "model/table.h"

namespace quarn::docx {

// Tables are read to this nesting depth (the outermost table is depth 1); a table nested deeper is
// left out of its cell, as a nested table that fails to parse is.
inline constexpr std::size_t kMaxTableDepth = 32;

// Reads one w:tbl fragment. Cell paragraphs are read by the paragraph reader against `ctx` (styles,
// relationships for link targets, notes), so they keep every run with its formatting, breaks, tabs,
// links, note references and revision marks, and their pictures; they are never numbered, their
// paragraph properties (heading, alignment, style) are not kept, and the paragraphs of text boxes
// anchored in them follow them in the cell. Blank cell paragraphs are dropped; every other one is kept.
// A row inserted or deleted as a tracked change (w:ins, w:del, w:moveTo or w:moveFrom in w:trPr) carries
// that revision, and so do the runs of its cells (a deleted row's every run; an inserted row's runs
// that have no mark of their own). Old properties of tracked changes (w:tcPrChange, w:trPrChange,
// w:rPrChange, w:pPrChange) are ignored. `depth` is the nesting depth of this table. An XML error fails with
// `XmlParseIn` at "table".
Result<model::Table> read_table(const ParagraphContext& ctx, std::string_view fragment, std::size_t depth = 1);

struct TableRead {
  model::Table table;
  // False when the input ended before the table's end tag.
  bool complete = true;
};

// Reads a table straight from a token stream: `reader` has just delivered the table's "w:tbl" start
// tag, and is left after its end tag. The reader's XML faults are returned unchanged (the caller names
// the part).
Result<TableRead> read_table(const ParagraphContext& ctx, decode::XmlReader& reader);

}  // namespace quarn::docx
