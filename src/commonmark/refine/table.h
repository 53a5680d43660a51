// Pipe-table repair on Markdown text: missing delimiter rows and rows wider than their header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::commonmark::refine::table {

// The cells of a pipe row (trimmed, escaped pipes kept as "\|"), or nothing when `line` has no
// unescaped pipe or holds only a lone pipe.
std::optional<std::vector<std::string_view>> split_cells(std::string_view line);

// "| " + cells joined with " | " + " |", padded with `fill` up to `columns` (never cut).
std::string rebuild_row(std::string_view line, std::size_t columns, std::string_view fill);

// True for '---', ':--', '--:', ':-:' and the like.
bool is_delimiter_cell(std::string_view cell);

// Inserts a delimiter row under a pipe row that stands after a blank line and is followed by a
// row of the same cell count that is not itself a delimiter row. Fenced code is left alone.
std::string insert_missing_delimiters(std::string_view body);

// A table whose rows hold more cells than its header: the header row's source range and the
// widest cell count found.
struct RaggedTable {
  std::size_t head_start = 0;
  std::size_t head_end = 0;  // after the header line's line end
  std::size_t widest = 0;
};

// At least as many cells as the Markdown parser gives the tables of `text`: each table, from its
// delimiter row (block quote markers aside) to the next blank line, as many rows as lines times the
// delimiter row's cells. Work for the parser and the writer grows with that count, not with the text.
std::size_t table_cell_bound(std::string_view text);

// Finds the ragged tables of `text` with the Markdown parser; sets `too_many_cells` and stops once
// the parser has given more cells than `max_cells`. The parser gives every row of a table as many
// cells as its header has, so a few megabytes of short rows under a wide header can be billions.
std::vector<RaggedTable> find_ragged(std::string_view text, std::size_t max_cells, bool& too_many_cells);
inline std::vector<RaggedTable> find_ragged(std::string_view text) {
  bool too_many = false;
  return find_ragged(text, static_cast<std::size_t>(-1), too_many);
}

// Widens the header and delimiter rows of each ragged table.
std::string widen_ragged(std::string_view text, const std::vector<RaggedTable>& tables);

}  // namespace quarn::commonmark::refine::table
