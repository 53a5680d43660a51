// Footnotes, endnotes, headers and footers: the stories besides the main text, read as plain text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "doc/assembler.h"
#include "doc/bytes.h"
#include "doc/fib.h"
#include "doc/parser.h"
#include "doc/text.h"
#include "error/error.h"
#include "model/paragraph.h"
#include "model/structure_budget.h"

namespace quarn::doc::notes {

// The notes whose references are listed by `ref` and whose texts by `txt` (relative to `base`), labelled
// with `prefix` and their 1-based position. No note's text reaches past `story_end`, the end of the notes
// story, into the story that follows it. Each note is assembled as the main text is, against `inputs`
// (formatting, fields with their results only, HYPERLINK fields as links); its paragraphs are kept
// without heading or list, a table's cell paragraphs among them, and the white space at its two ends
// is trimmed. A note without text has no paragraphs. The notes spend the budget of `inputs`, when it has
// one.
Result<std::vector<parser::Note>> read_notes(Bytes table, Bytes word_document, std::span<const text::Piece> pieces,
                                             fib::FcLcb ref, fib::FcLcb txt, std::uint32_t base,
                                             std::uint32_t story_end, std::string_view prefix,
                                             const AssemblerInputs& inputs);

// Story `k` of the header and footer stories as plain paragraphs (field results kept, instructions
// dropped), or none when the story is absent or empty. Its paragraphs and runs are spent from `budget`.
Result<std::optional<std::vector<model::Paragraph>>> read_header_footer(std::span<const std::uint32_t> positions,
                                                                       Bytes word_document,
                                                                       std::span<const text::Piece> pieces,
                                                                       std::uint32_t base, std::size_t k,
                                                                       model::StructureBudget& budget);

}  // namespace quarn::doc::notes
