// Direct character and paragraph formatting (the property pages of the WordDocument stream) and the
// stylesheet's names and built-in identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/bytes.h"
#include "doc/fib.h"
#include "error/error.h"

namespace quarn::doc::props {

struct CharProps {
  std::optional<std::uint32_t> pic_location;  // byte offset of the picture in the Data stream
  std::optional<std::pair<std::int16_t, std::int16_t>> symbol;  // (font index, character code)
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool superscript = false;
  bool subscript = false;
  bool hidden = false;
  bool deleted = false;
  bool inserted = false;

  friend bool operator==(const CharProps&, const CharProps&) = default;
};

struct ParaProps {
  std::int32_t depth = 0;  // table nesting depth
  std::uint16_t istd = 0;  // style index
  std::int16_t ilfo = 0;   // 1-based list override index; 0 is no list
  std::uint8_t ilvl = 0;
  std::optional<std::uint8_t> outline;
  bool in_table = false;
  bool ttp = false;        // the mark ends a table row
  bool inner_ttp = false;  // the mark ends a row of a nested table
  // The row's table definition on a row-end mark: its cell count, cell boundaries and per-cell flags,
  // a view of the WordDocument stream (empty when the mark has none).
  Bytes table_def;

  friend bool operator==(const ParaProps& a, const ParaProps& b);
};

// One table row's cells as its table definition gives them, after horizontal merges: each cell's left
// and right boundary (twips) and how many defined cells it covers. Empty when `table_def` is empty or
// malformed.
struct RowCell {
  std::int16_t left = 0;
  std::int16_t right = 0;
  std::uint32_t merged = 1;  // defined cells this cell covers: itself and the merged ones after it
};
std::vector<RowCell> row_cells(Bytes table_def);

// Properties over the WordDocument bytes [fc_start, fc_end).
template <typename P>
struct PropRun {
  std::uint32_t fc_start = 0;
  std::uint32_t fc_end = 0;
  P props;
};
using CharRun = PropRun<CharProps>;
using ParaRun = PropRun<ParaProps>;

struct StyleInfo {
  std::string name;      // empty when the slot is empty or the name cannot be read
  std::uint16_t sti = 0;  // built-in style identifier
};

// "Word document: " followed by `text`, as `InvalidData`.
Error invalid(std::string_view text);

// Paragraph runs from the pages listed by PlcfBtePapx, sorted by fc_start (stable). Fails only when the
// bin table or one of its pages lies outside its stream.
Result<std::vector<ParaRun>> read_papx(Bytes word_document, Bytes table, fib::FcLcb bte);

// The stylesheet's entries, indexed by istd. Never fails: malformed input gives fewer or empty entries.
std::vector<StyleInfo> read_styles(Bytes table, fib::FcLcb stshf);

// The run of `runs` (sorted by fc_start) that holds byte `fc`: the last one starting at or before it,
// when `fc` is below its end.
template <typename P>
const P* find_run(const std::vector<PropRun<P>>& runs, std::uint32_t fc);

// Applies the sprms of a property body to `out`; shared by characters and paragraphs.
void apply_char_sprms(Bytes body, CharProps& out);
void apply_para_sprms(Bytes body, ParaProps& out);

// The pages listed by a bin table (PlcfBteChpx or PlcfBtePapx), each a 512-byte view of the
// WordDocument stream, in table order; a page listed twice is read once. `what` is "character" or
// "paragraph" for the error texts.
Result<std::vector<Bytes>> bin_table_pages(Bytes word_document, Bytes table, fib::FcLcb bte, std::string_view what);

template <typename P>
const P* find_run(const std::vector<PropRun<P>>& runs, std::uint32_t fc) {
  std::size_t lo = 0, hi = runs.size();
  while (lo < hi) {  // first run starting after fc
    const std::size_t mid = lo + (hi - lo) / 2;
    if (runs[mid].fc_start <= fc) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return nullptr;
  const PropRun<P>& r = runs[lo - 1];
  return fc < r.fc_end ? &r.props : nullptr;
}

}  // namespace quarn::doc::props

namespace quarn::doc::chars {

// Character runs from the pages listed by PlcfBteChpx, sorted by fc_start (stable).
Result<std::vector<props::CharRun>> read_chpx(Bytes word_document, Bytes table, fib::FcLcb bte);

}  // namespace quarn::doc::chars
