// Pipe-table repair: delimiter rows and ragged tables.
#include "commonmark/refine/table.h"

#include <md4c.h>

#include <algorithm>
#include "commonmark/refine/lines.h"

namespace quarn::commonmark::refine::table {
namespace {

// The characters trim drops, line ends included, so a trimmed piece carries no trailing "\r" or
// "\n".
constexpr std::string_view kSpace = " \t\r\n\f\v";

// Returns an empty view for an all-space string; otherwise the span from the first to the last
// non-space character, so "  a b \n" gives "a b".
std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// Drops every trailing "\r" and "\n", so "x\r\n" and "x\n\n" both give "x".
std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The line's own ending, or nothing for a last line without one; rebuilt rows append it so CRLF
// text keeps CRLF.
std::string_view line_end_of(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return {};
}

// A line that opens a block quote or a list item: a delimiter row inserted under it at the left
// margin would not belong to that container, and the table it makes would not survive a second pass.
bool starts_container(std::string_view content) {
  std::size_t b = content.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  std::string_view s = content.substr(b);
  if (s[0] == '>') return true;
  // A bullet marker counts only with a space or tab after it, so "-x" or "**bold**" does not open
  // an item.
  if ((s[0] == '-' || s[0] == '+' || s[0] == '*') && s.size() > 1 && (s[1] == ' ' || s[1] == '\t')) return true;
  // The digit count is capped at 10 so that ten or more digits fail the "d <= 9" test: "12. x"
  // gives d = 2 and counts, "1234567890. x" does not.
  std::size_t d = 0;
  while (d < s.size() && d < 10 && s[d] >= '0' && s[d] <= '9') ++d;
  return d > 0 && d <= 9 && d + 1 < s.size() && (s[d] == '.' || s[d] == ')') && (s[d + 1] == ' ' || s[d + 1] == '\t');
}

// Only the first three characters after leading spaces and tabs are checked; a longer fence or an
// info string still matches.
bool starts_fence(std::string_view content) {
  std::size_t b = content.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  std::string_view s = content.substr(b);
  return s.substr(0, 3) == "```" || s.substr(0, 3) == "~~~";
}

}  // namespace

// At most one colon is stripped from each end and the rest must be dashes: ":-:" leaves "-" and is
// true, "::" leaves "" and is false.
bool is_delimiter_cell(std::string_view cell) {
  if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
  if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
  return !cell.empty() && cell.find_first_not_of('-') == std::string_view::npos;
}

std::optional<std::vector<std::string_view>> split_cells(std::string_view line) {
  if (line.find('|') == std::string_view::npos) return std::nullopt;
  line = trim(line);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Counts the backslashes just before the current character; a pipe splits only after an even
  // count, so "\|" stays in its cell while "\\|" splits.
  std::size_t backslashes = 0;
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '|' && backslashes % 2 == 0) {
      pieces.push_back(line.substr(start, i - start));
      start = i + 1;
      any = true;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  if (!any) return std::nullopt;
  pieces.push_back(line.substr(start));
  // Leading and trailing pipes leave empty end pieces that are dropped: "| a | b |" splits into
  // "", " a ", " b ", "" and gives "a", "b". A lone "|" leaves one empty piece and gives nothing.
  if (pieces.front().empty()) pieces.erase(pieces.begin());
  if (!pieces.empty() && pieces.back().empty()) {
    if (pieces.size() == 1) return std::nullopt;
    pieces.pop_back();
  }
  if (pieces.empty()) return std::nullopt;
  for (std::string_view& p : pieces) p = trim(p);
  return pieces;
}

// A line without pipes yields no cells, so the row is all fill: "a|b" with 3 columns and fill
// "---" gives "| a | b | --- |".
std::string rebuild_row(std::string_view line, std::size_t columns, std::string_view fill) {
  std::vector<std::string_view> cells = split_cells(line).value_or(std::vector<std::string_view>{});
  while (cells.size() < columns) cells.push_back(fill);
  std::string out = "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i != 0) out += " | ";
    out += cells[i];
  }
  out += " |";
  return out;
}

std::string insert_missing_delimiters(std::string_view body) {
  std::vector<std::string_view> lines = lines_of(body);
  std::string out;
  out.reserve(body.size() + 64);
  bool in_fence = false;
  // Starts true so a pipe row on the first line counts as standing after a blank line.
  bool prev_blank = true;
  bool in_table = false;
  auto is_blank = [](std::string_view line) { return trim(strip_line_end(line)).empty(); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view content = strip_line_end(line);
    // While a table is open, every following pipe row is copied as part of it; the first line
    // without one ends it and is then handled like any other line.
    if (in_table) {
      if (split_cells(content)) {
        out += line;
        continue;
      }
      in_table = false;
      prev_blank = false;
    }
    if (starts_fence(content)) {
      out += line;
      // Leaving a fence counts as a blank line, so a pipe row right after a closed code block can
      // still start a table.
      prev_blank = in_fence ? true : is_blank(line);
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) {
      out += line;
      continue;
    }
    auto cells = split_cells(content);
    if (!cells || i + 1 == lines.size()) {
      out += line;
      prev_blank = is_blank(line);
      continue;
    }
    std::string_view next = strip_line_end(lines[i + 1]);
    auto next_cells = split_cells(next);
    const std::size_t n = cells->size();
    bool same_count = next_cells && next_cells->size() == n;
    bool next_delimiter = next_cells && std::all_of(next_cells->begin(), next_cells->end(), is_delimiter_cell);
    // A header already followed by a delimiter row of the same count is a table: both lines are
    // copied as they stand.
    if (same_count && next_delimiter) {
      out += line;
      out += lines[i + 1];
      ++i;
      in_table = true;
      continue;
    }
    bool self_delimiter = std::all_of(cells->begin(), cells->end(), is_delimiter_cell);
    // Example: after a blank line, "a | b" over "1 | 2" gets "| --- | --- |" between them, and "1
    // | 2" is then copied as a row of that table.
    if (n >= 2 && same_count && prev_blank && !next_delimiter && !self_delimiter && !starts_container(content) &&
        content.find("\\|") == std::string_view::npos && next.find("\\|") == std::string_view::npos) {
      out += line;
      if (line_end_of(line).empty()) out += '\n';  // not reached: the last line is copied above
      out += "| ";
      for (std::size_t c = 0; c < n; ++c) {
        if (c != 0) out += " | ";
        out += "---";
      }
      out += " |";
      out += line_end_of(line);
      in_table = true;
      continue;
    }
    out += line;
    prev_blank = is_blank(line);
  }
  return out;
}

// Example: "| a | b |", "| - | - |", "| 1 |", blank: the header has no dash and is skipped, the
// delimiter row opens a 2-column table with rows 2, "| 1 |" makes 3, the blank line adds 2 × 3 =
// 6.
std::size_t table_cell_bound(std::string_view text) {
  std::size_t total = 0;
  std::size_t columns = 0;  // of the table open, 0 when none
  std::size_t rows = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // A table inside block quotes has their markers on each of its lines.
    const std::size_t content = line.find_first_not_of("> \t");
    line = content == std::string_view::npos ? std::string_view() : line.substr(content);
    if (columns != 0) {
      if (!trim(strip_line_end(line)).empty()) {
        ++rows;
        continue;
      }
      total += columns * rows;
      columns = 0;
    }
    // A delimiter row needs both a pipe and a dash; other lines are not split at all.
    if (line.find('|') == std::string_view::npos || line.find('-') == std::string_view::npos) continue;
    auto cells = split_cells(strip_line_end(line));
    if (cells && std::all_of(cells->begin(), cells->end(), is_delimiter_cell)) {
      columns = cells->size();
      rows = 2;  // the header row and the delimiter row
    }
  }
  // A table still open at the end of the text is counted as well.
  return total + columns * rows;
}

namespace {

// Gathers, per table, the parser's column count and the source line of each row. md4c reports no
// source ranges, so a row's line is found from the first of its text pieces that points into the
// source; a row without such a piece takes the line after the previous row.
struct TableScan {
  std::string_view text;
  int container_depth = 0;
  int table_depth_at = -1;  // container depth of the open table, -1 when none
  unsigned columns = 0;
  // One entry per row of the open table, cleared when a table starts; finish_table reads it when
  // the table ends.
  std::vector<long> row_lines;  // start offset of each row's line, -1 when unknown
  bool in_row = false;
  // The cells given so far across all tables, not reset per table.
  std::size_t cells = 0;
  std::size_t max_cells = 0;
  std::vector<RaggedTable> found;

  // Searching from off - 1 keeps a "\n" at off itself on the line of off; off 0 gives 0.
  std::size_t line_start(std::size_t off) const {
    std::size_t nl = off == 0 ? std::string_view::npos : text.rfind('\n', off - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
  }
  std::size_t next_line(std::size_t off) const {
    std::size_t nl = text.find('\n', off);
    return nl == std::string_view::npos ? text.size() : nl + 1;
  }
  std::size_t cells_on_line(std::size_t start) const {
    std::string_view line = text.substr(start, next_line(start) - start);
    auto cells = split_cells(strip_line_end(line));
    return cells ? cells->size() : 0;
  }

  // Example: a header at 0, a delimiter line at 10 and row 1 of unknown line: row 1 takes
  // next_line twice from 0 and gets 20.
  void finish_table() {
    // Fill unknown lines from their neighbours: the head is followed by the delimiter line.
    std::vector<long>& r = row_lines;
    if (r.empty()) return;
    for (std::size_t i = 1; i < r.size(); ++i) {
      if (r[i] >= 0 || r[i - 1] < 0) continue;
      std::size_t after = next_line(static_cast<std::size_t>(r[i - 1]));
      if (i == 1) after = next_line(after);
      r[i] = static_cast<long>(after);
    }
    if (r[0] < 0) return;
    // Starts from the parser's column count, so only a source row that splits into more cells than
    // the header reports the table, e.g. a 1-column header over "| 1 | 2 | 3 |" gives widest 3.
    std::size_t widest = columns;
    for (long start : r)
      if (start >= 0) widest = std::max(widest, cells_on_line(static_cast<std::size_t>(start)));
    if (widest > columns) {
      std::size_t head = static_cast<std::size_t>(r[0]);
      found.push_back(RaggedTable{head, next_line(head), widest});
    }
  }
};

// Depth counts only block quotes and list items; it lets scan_leave tell tables at the top level
// from those inside containers.
int scan_enter(MD_BLOCKTYPE type, void* detail, void* user) {
  auto* s = static_cast<TableScan*>(user);
  switch (type) {
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_LI: ++s->container_depth; break;
    case MD_BLOCK_TABLE:
      s->table_depth_at = s->container_depth;
      s->columns = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
      s->row_lines.clear();
      break;
    case MD_BLOCK_TR:
      s->in_row = true;
      s->row_lines.push_back(-1);
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      // Stops the parse.
      if (++s->cells > s->max_cells) return 1;
      break;
    default: break;
  }
  return 0;
}

// A table still open when the parse stops early gets no leave event and is never finished.
int scan_leave(MD_BLOCKTYPE type, void*, void* user) {
  auto* s = static_cast<TableScan*>(user);
  switch (type) {
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_LI: --s->container_depth; break;
    case MD_BLOCK_TABLE:
      // Rows inside containers carry the containers' markers on their lines; leave those alone.
      if (s->table_depth_at == 0) s->finish_table();
      s->table_depth_at = -1;
      break;
    case MD_BLOCK_TR: s->in_row = false; break;
    default: break;
  }
  return 0;
}

// Spans carry nothing the scan needs; both span callbacks reuse this one.
int scan_span(MD_SPANTYPE, void*, void*) { return 0; }

int scan_text(MD_TEXTTYPE, const MD_CHAR* p, MD_SIZE, void* user) {
  auto* s = static_cast<TableScan*>(user);
  // Only the first text piece of a row that points into the source sets the row's line.
  if (!s->in_row || s->row_lines.back() >= 0) return 0;
  const char* base = s->text.data();
  // Text the parser built outside the source, such as replaced entities, is skipped.
  if (p < base || p >= base + s->text.size()) return 0;
  s->row_lines.back() = static_cast<long>(s->line_start(static_cast<std::size_t>(p - base)));
  return 0;
}

}  // namespace

std::vector<RaggedTable> find_ragged(std::string_view text, std::size_t max_cells, bool& too_many_cells) {
  TableScan scan;
  scan.text = text;
  scan.max_cells = max_cells;
  // Text without a pipe returns before parsing and leaves `too_many_cells` as the caller set it.
  if (text.find('|') == std::string_view::npos) return {};
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
  parser.enter_block = scan_enter;
  parser.leave_block = scan_leave;
  parser.enter_span = scan_span;
  parser.leave_span = scan_span;
  parser.text = scan_text;
  // The parse's result is not read; an early stop shows as a cell count above `max_cells` instead.
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &scan);
  if (scan.cells > max_cells) too_many_cells = true;
  // After an early stop, the tables finished before it are still returned.
  return scan.found;
}

std::string widen_ragged(std::string_view text, const std::vector<RaggedTable>& tables) {
  std::string out(text);
  // Last to first, so the earlier offsets stay valid.
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    const RaggedTable& t = *it;
    // A range that does not fit the text is skipped rather than cut.
    if (t.head_start > t.head_end || t.head_end > out.size()) continue;
    std::string_view head(out.data() + t.head_start, t.head_end - t.head_start);
    std::string new_head = rebuild_row(strip_line_end(head), t.widest, "");
    new_head += line_end_of(head);
    // The delimiter row is taken to be the line right after the header, up to and including its
    // "\n".
    std::size_t delim_end = out.find('\n', t.head_end);
    delim_end = delim_end == std::string::npos ? out.size() : delim_end + 1;
    std::string_view delim(out.data() + t.head_end, delim_end - t.head_end);
    std::string new_delim = rebuild_row(strip_line_end(delim), t.widest, "---");
    new_delim += line_end_of(delim);
    std::string replaced = new_head + new_delim;
    // Example: widest 3, header "| a |" becomes "| a |  |  |" and delimiter "| - |" becomes "| - |
    // --- | --- |", both replaced in one step.
    out.replace(t.head_start, delim_end - t.head_start, replaced);
  }
  return out;
}

}  // namespace quarn::commonmark::refine::table
