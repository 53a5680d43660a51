// One worksheet substream: cell records, merged ranges, hyperlinks and comments, built into a table.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>

#include "legacy/codepage.h"
#include "model/shared_text.h"
#include "sheet/sheet_grid.h"
#include "xls/parser.h"
#include "xls/try.h"

namespace quarn::xls::parser {
namespace {

using records::Cursor;
using records::invalid;
using records::Record;
using records::Records;

using namespace records::ids;

// Hyperlink ranges are capped per record; the cells they reach are looked up among the cells that
// exist, within a budget of steps per sheet.
constexpr std::uint32_t kMaxLinkRows = 4096;
constexpr std::uint32_t kMaxLinkCols = 256;
constexpr std::uint64_t kMaxLinkSteps = std::uint64_t{1} << 24;

// A linked or commented cell holds its own copy of a shared string and of its comment, which a few
// bytes of records can ask for many times over. The copies of one sheet are bounded by a floor plus
// a share of the sheet's own bytes.
constexpr std::uint64_t kCopiedTextFloor = std::uint64_t{64} << 20;
constexpr std::uint64_t kCopiedTextPerSourceByte = 64;

constexpr std::uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                          0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Cells are keyed by row, then column.
using Key = std::uint64_t;
Key key(std::uint32_t row, std::uint32_t col) { return (static_cast<Key>(row) << 16) | col; }
std::uint32_t row_of(Key k) { return static_cast<std::uint32_t>(k >> 16); }
std::uint32_t col_of(Key k) { return static_cast<std::uint32_t>(k & 0xFFFF); }

// A cell as the records leave it: its text, or for a LABELSST cell the index of its shared string,
// which is only looked up when the cell is built, so many cells of one long string do not copy it.
// Rows and columns are 16-bit, so its key fits 32 bits.
struct StoredCell {
  static constexpr std::uint32_t kOwnText = 0xFFFFFFFF;

  StoredCell(Key k, std::string t) : at(static_cast<std::uint32_t>(k)), text(std::move(t)) {}
  StoredCell(Key k, std::uint32_t index) : at(static_cast<std::uint32_t>(k)), shared_index(index) {}

  std::uint32_t at;
  std::uint32_t shared_index = kOwnText;
  std::string text;
};

struct CellHead {
  std::uint16_t row = 0;
  std::uint16_t col = 0;
  bool is_format_index = false;
  std::uint16_t index = 0;
};

// Row, column, then BIFF2's three attribute bytes (the second holds a number-format index) or an XF
// index.
Result<CellHead> cell_head(Cursor& c, BiffVersion version) {
  CellHead h;
  QUARN_TRY(row, c.u16());
  QUARN_TRY(col, c.u16());
  h.row = row;
  h.col = col;
  if (version == BiffVersion::Biff2) {
    QUARN_CHECK(c.skip(1));
    QUARN_TRY(format, c.u8());
    QUARN_CHECK(c.skip(1));
    h.is_format_index = true;
    h.index = format & 0x3F;
  } else {
    QUARN_TRY(xf, c.u16());
    h.index = xf;
  }
  return h;
}

Result<double> f64_le(Cursor& c) {
  QUARN_TRY(lo, c.u32());
  QUARN_TRY(hi, c.u32());
  return std::bit_cast<double>((static_cast<std::uint64_t>(hi) << 32) | lo);
}

double rk_value(std::uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  return (rk & 0x01) ? value / 100 : value;
}

struct HyperlinkRange {
  std::uint32_t first_row, last_row, first_col, last_col;
  std::size_t target;  // index into the sheet's link targets
};

// What an entry of a map kept while the sheet is read costs besides its text: the node.
template <typename Map>
constexpr std::size_t kNodeCost = sizeof(typename Map::value_type) + 4 * sizeof(void*);

// The state of one sheet walk.
struct SheetState {
  SheetState(const Globals& g, model::StructureBudget& s) : globals(g), structure(s) {}

  const Globals& globals;
  // Spent on the ranges, links and comments kept. The cells themselves are not: each takes six
  // bytes of its record or more, and they are gone once the table is built from them.
  model::StructureBudget& structure;
  // Cells in record order; where records write one cell twice, the later one counts (see
  // keep_last_by_key).
  std::vector<StoredCell> cells;
  std::vector<sheet::MergeRange> merges;
  std::vector<model::SharedText> link_targets;  // shared by every cell of a link
  std::vector<HyperlinkRange> links;
  std::map<std::uint16_t, std::string> comment_texts;  // by object id
  std::map<Key, std::string> comments;
  std::vector<std::pair<Key, std::vector<std::uint8_t>>> old_notes;
  std::optional<Key> pending_formula;
  std::uint16_t object_id = 0;
  bool object_is_comment = false;

  bool biff8() const { return globals.version == BiffVersion::Biff8; }
  std::string decode(const std::vector<std::uint8_t>& bytes) const {
    return legacy::codepage::decode_lossy(bytes, globals.code_page);
  }
  // A record writing the cell the previous one wrote replaces it at once.
  void set_cell(Key at, std::string text) {
    if (!cells.empty() && cells.back().at == at) {
      cells.back() = StoredCell(at, std::move(text));
    } else {
      cells.emplace_back(at, std::move(text));
    }
  }
  void set_shared_cell(Key at, std::uint32_t index) {
    if (!cells.empty() && cells.back().at == at) {
      cells.back() = StoredCell(at, index);
    } else {
      cells.emplace_back(at, index);
    }
  }
  void number(const CellHead& h, double value) {
    set_cell(key(h.row, h.col), globals.number(h.is_format_index, h.index, value));
  }
  // LABEL, RSTRING and STRING text: BIFF8 strings, else 8-bit bytes with a 16-bit length.
  Result<std::string> label(Cursor& c) const {
    if (biff8()) return c.unicode_string();
    QUARN_TRY(bytes, c.byte_string16());
    return decode(bytes);
  }

  Result<void> read(const Record& r);
  Result<void> read_hlink(const Record& r);
};

Result<void> SheetState::read(const Record& r) {
  const BiffVersion v = globals.version;
  const bool biff2 = v == BiffVersion::Biff2;
  const bool biff3_up = v >= BiffVersion::Biff3;
  Cursor c(r);
  switch (r.type) {
    case kInteger2: {
      if (!biff2) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(value, c.u16());
      number(h, value);
      break;
    }
    case kNumber2:
    case kNumber: {
      if ((r.type == kNumber2) != biff2) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(value, f64_le(c));
      number(h, value);
      break;
    }
    case kLabel2: {
      if (!biff2) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(bytes, c.byte_string8());
      set_cell(key(h.row, h.col), decode(bytes));
      break;
    }
    case kLabel:
    case kRstring: {
      if (!biff3_up) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(text, label(c));
      set_cell(key(h.row, h.col), std::move(text));
      break;
    }
    case kBoolErr2:
    case kBoolErr: {
      if ((r.type == kBoolErr2) != biff2) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(value, c.u8());
      QUARN_TRY(is_error, c.u8());
      set_cell(key(h.row, h.col), is_error ? error_text(value) : bool_text(value != 0));
      break;
    }
    case kRk: {
      if (!biff3_up) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(rk, c.u32());
      number(h, rk_value(rk));
      break;
    }
    case kMulRk: {
      if (v < BiffVersion::Biff5) break;
      const std::size_t n = r.body.size() < 6 ? 0 : (r.body.size() - 6) / 6;
      QUARN_TRY(row, c.u16());
      QUARN_TRY(first, c.u16());
      for (std::size_t k = 0; k < n; ++k) {
        QUARN_TRY(xf, c.u16());
        QUARN_TRY(rk, c.u32());
        const std::size_t col = first + k;
        if (col > 0xFFFF) continue;  // past the last column a sheet can have
        number(CellHead{row, static_cast<std::uint16_t>(col), false, xf}, rk_value(rk));
      }
      break;
    }
    case kLabelSst: {
      if (!biff8()) break;
      QUARN_TRY(h, cell_head(c, v));
      QUARN_TRY(index, c.u32());
      if (index >= globals.shared_strings.size()) {
        return make_error(invalid(fmt::format("shared string index out of range: {}", index)));
      }
      set_shared_cell(key(h.row, h.col), index);
      break;
    }
    case kFormula:
    case kFormula3:
    case kFormula4: {
      const bool ours = (r.type == kFormula && (biff2 || v >= BiffVersion::Biff5)) ||
                        (r.type == kFormula3 && v == BiffVersion::Biff3) ||
                        (r.type == kFormula4 && v == BiffVersion::Biff4);
      if (!ours) break;
      QUARN_TRY(h, cell_head(c, v));
      std::array<std::uint8_t, 8> result;
      QUARN_CHECK(c.copy_to(result));
      if (result[6] == 0xFF && result[7] == 0xFF) {
        switch (result[0]) {
          case 0: pending_formula = key(h.row, h.col); break;
          case 1: set_cell(key(h.row, h.col), bool_text(result[2] != 0)); break;
          case 2: set_cell(key(h.row, h.col), error_text(result[2])); break;
          default: break;  // an empty result
        }
      } else {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | result[static_cast<std::size_t>(i)];
        number(h, std::bit_cast<double>(bits));
      }
      break;
    }
    case kString2:
    case kString: {
      if ((r.type == kString2) != biff2) break;
      const std::optional<Key> target = pending_formula;
      pending_formula.reset();
      if (!target) break;
      if (biff2) {
        QUARN_TRY(bytes, c.byte_string8());
        set_cell(*target, decode(bytes));
      } else {
        QUARN_TRY(text, label(c));
        set_cell(*target, std::move(text));
      }
      break;
    }
    case kMergeCells: {
      if (!biff8()) break;
      QUARN_TRY(count, c.u16());
      for (std::uint16_t i = 0; i < count; ++i) {
        QUARN_TRY(r1, c.u16());
        QUARN_TRY(r2, c.u16());
        QUARN_TRY(c1, c.u16());
        QUARN_TRY(c2, c.u16());
        QUARN_CHECK(structure.spend_objects<sheet::MergeRange>(1));
        merges.push_back({std::min(c1, c2), static_cast<std::uint32_t>(std::min(r1, r2)) + 1u, std::max(c1, c2),
                          static_cast<std::uint32_t>(std::max(r1, r2)) + 1u});
      }
      break;
    }
    case kHlink: {
      if (!biff8()) break;
      return read_hlink(r);
    }
    case kObj: {
      if (!biff8()) break;
      QUARN_TRY(ft, c.u16());
      QUARN_CHECK(c.skip(2));
      QUARN_TRY(ot, c.u16());
      QUARN_TRY(id, c.u16());
      object_id = id;
      object_is_comment = ft == 0x15 && ot == 0x19;
      break;
    }
    case kTxo: {
      if (!biff8()) break;
      const bool comment = object_is_comment;
      object_is_comment = false;
      if (!comment) break;
      QUARN_CHECK(c.skip(10));
      QUARN_TRY(length, c.u16());
      if (length == 0 || r.more.empty()) break;
      Cursor text_cursor(r, 1);
      if (auto text = text_cursor.flagged_chars(length)) {
        if (comment_texts.insert_or_assign(object_id, std::move(*text)).second)
          QUARN_CHECK(structure.spend(kNodeCost<decltype(comment_texts)>));
      }
      break;
    }
    case kNote: {
      QUARN_TRY(row, c.u16());
      QUARN_TRY(col, c.u16());
      if (biff8()) {
        QUARN_CHECK(c.skip(2));
        QUARN_TRY(id, c.u16());
        if (auto text = comment_texts.find(id); text != comment_texts.end()) {
          if (comments.insert_or_assign(key(row, col), text->second).second)
            QUARN_CHECK(structure.spend(kNodeCost<decltype(comments)>));
        }
        break;
      }
      QUARN_CHECK(c.skip(2));
      std::vector<std::uint8_t> bytes = c.rest();
      if (row == 0xFFFF) {
        if (!old_notes.empty()) {
          auto& previous = old_notes.back().second;
          previous.insert(previous.end(), bytes.begin(), bytes.end());
        }
      } else {
        QUARN_CHECK(structure.spend_objects<decltype(old_notes)::value_type>(1));
        old_notes.emplace_back(key(row, col), std::move(bytes));
      }
      break;
    }
    default: break;
  }
  return {};
}

Result<void> SheetState::read_hlink(const Record& r) {
  Cursor c(r);
  QUARN_TRY(first_row, c.u16());
  QUARN_TRY(last_row, c.u16());
  QUARN_TRY(first_col, c.u16());
  QUARN_TRY(last_col, c.u16());
  auto target = hyperlink_target(c);
  if (!target || !*target) return {};
  if (last_row < first_row || last_col < first_col) return {};
  const std::uint32_t rows_to = std::min<std::uint32_t>({last_row, first_row + kMaxLinkRows, 0xFFFF});
  const std::uint32_t cols_to = std::min<std::uint32_t>({last_col, first_col + kMaxLinkCols, 0xFFFF});
  QUARN_CHECK(structure.spend(sizeof(model::SharedText) + sizeof(HyperlinkRange)));
  link_targets.emplace_back(std::move(**target));
  links.push_back({first_row, rows_to, first_col, cols_to, link_targets.size() - 1});
  return {};
}

}  // namespace

std::string bool_text(bool value) { return value ? "TRUE" : "FALSE"; }

std::string error_text(std::uint8_t code) {
  const char* name = "#ERROR";
  switch (code) {
    case 0x00: name = "#NULL!"; break;
    case 0x07: name = "#DIV/0!"; break;
    case 0x0F: name = "#VALUE!"; break;
    case 0x17: name = "#REF!"; break;
    case 0x1D: name = "#NAME?"; break;
    case 0x24: name = "#NUM!"; break;
    case 0x2A: name = "#N/A"; break;
    case 0x2B: name = "#GETTING_DATA"; break;
    default: break;
  }
  return fmt::format("#ERROR:{}", name);
}

std::string normalize_breaks(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Hyperlink object: class id, stream version, flags; optional display name and target frame; then
// the moniker (a string, a URL moniker or a file moniker).
Result<std::optional<std::string>> hyperlink_target(Cursor& c) {
  QUARN_CHECK(c.skip(20));
  QUARN_TRY(flags, c.u32());
  if (flags & 0x10) {
    QUARN_TRY(count, c.u32());
    QUARN_CHECK(c.utf16_within(2ull * count));
  }
  if (flags & 0x80) QUARN_CHECK(c.hyperlink_string());
  if (!(flags & 0x01)) return std::optional<std::string>{};
  std::string target;
  if (flags & 0x100) {
    QUARN_TRY(text, c.hyperlink_string());
    target = std::move(text);
  } else {
    QUARN_TRY(clsid, c.bytes(16));
    if (std::memcmp(clsid.data(), kUrlMoniker, 16) == 0) {
      QUARN_TRY(length, c.u32());
      QUARN_TRY(url, c.utf16_within(length));
      target = std::move(url);
    } else if (std::memcmp(clsid.data(), kFileMoniker, 16) == 0) {
      QUARN_CHECK(c.u16());
      QUARN_TRY(length, c.u32());
      QUARN_TRY(path_bytes, c.bytes(length));
      std::string path;
      for (std::uint8_t b : path_bytes) {
        if (b == 0) break;
        if (b < 0x80) {
          path.push_back(static_cast<char>(b));
        } else {
          path.push_back(static_cast<char>(0xC0 | (b >> 6)));
          path.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
      }
      QUARN_CHECK(c.skip(24));
      QUARN_TRY(extension, c.u32());
      if (extension < 6) {
        target = std::move(path);
      } else {
        QUARN_TRY(bytes, c.u32());
        QUARN_CHECK(c.u16());
        QUARN_TRY(wide, c.utf16_within(bytes));
        target = wide.empty() ? std::move(path) : std::move(wide);
      }
    } else {
      return std::optional<std::string>{};
    }
  }
  if (target.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(target)};
}

model::SharedText Globals::shared_string_text(std::size_t index) const {
  if (shared_string_texts.size() != shared_strings.size()) shared_string_texts.resize(shared_strings.size());
  model::SharedText& held = shared_string_texts[index];
  if (!held) held = model::SharedText(normalize_breaks(shared_strings[index]));
  return held;
}

// Orders `entries` by the key `key_of` gives, keeping for each key the last entry that has it.
// Entries nearly always come in order already, so the sort is only done when they do not.
template <typename Entry, typename KeyOf>
void keep_last_by_key(std::vector<Entry>& entries, KeyOf key_of) {
  const auto out_of_order = std::adjacent_find(
      entries.begin(), entries.end(), [&key_of](const Entry& a, const Entry& b) { return key_of(a) >= key_of(b); });
  if (out_of_order == entries.end()) return;
  std::stable_sort(entries.begin(), entries.end(),
                   [&key_of](const Entry& a, const Entry& b) { return key_of(a) < key_of(b); });
  auto kept = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (std::next(it) != entries.end() && key_of(*std::next(it)) == key_of(*it)) continue;  // replaced later
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  entries.erase(kept, entries.end());
}

Result<model::Table> read_sheet(Bytes stream, std::size_t offset, const Globals& globals, WalkBudget* budget,
                                bool records_charged, std::optional<std::string_view> sheet_name) {
  Records walk(stream, offset);
  QUARN_TRY(head, walk.next());
  if (!head) return make_error(invalid(fmt::format("no worksheet begins at offset {}", offset)));
  QUARN_TRY(bof, bof_info(*head));
  if (!bof) return make_error(invalid(fmt::format("no worksheet begins at offset {}", offset)));

  model::StructureBudget own_structure(stream.size());
  model::StructureBudget& structure = budget ? budget->structure : own_structure;
  SheetState state(globals, structure);
  std::size_t depth = 0;
  while (true) {
    if (budget && !records_charged) QUARN_CHECK(budget->take());
    QUARN_TRY(next, walk.next());
    if (!next) break;
    QUARN_TRY(nested, bof_info(*next));
    if (nested) {
      ++depth;
      continue;
    }
    if (next->type == kEof) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (depth > 0) continue;
    QUARN_CHECK(state.read(*next));
  }

  for (auto& [at, bytes] : state.old_notes) state.comments.insert_or_assign(at, state.decode(bytes));
  std::vector<StoredCell>& cells = state.cells;
  const auto cell_key = [](const StoredCell& cell) { return cell.at; };
  keep_last_by_key(cells, cell_key);
  // The index of the first of the first `count` cells whose key is not below `at`.
  const auto cell_at_or_after = [&cells](Key at, std::size_t count) {
    const auto first = cells.begin();
    const auto found = std::lower_bound(first, first + static_cast<std::ptrdiff_t>(count), at,
                                        [](const StoredCell& cell, Key k) { return cell.at < k; });
    return static_cast<std::size_t>(found - first);
  };

  // A comment on a cell without a value makes an empty cell; those are added after the cells with
  // values, in key order, and merged in.
  const std::size_t valued = cells.size();
  for (const auto& [at, text] : state.comments) {
    const std::size_t i = cell_at_or_after(at, valued);
    if (i == valued || cells[i].at != at) cells.emplace_back(at, std::string());
  }
  std::inplace_merge(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(valued), cells.end(),
                     [](const StoredCell& a, const StoredCell& b) { return a.at < b.at; });
  cells.shrink_to_fit();  // the spare room of its growth would otherwise stay beside the whole table

  // Hyperlink targets of the cells that exist, as (cell index, target index), later records
  // replacing earlier ones.
  std::vector<std::pair<std::size_t, std::size_t>> cell_links;
  std::uint64_t steps = 0;
  for (const HyperlinkRange& link : state.links) {
    std::size_t i = cell_at_or_after(key(link.first_row, link.first_col), cells.size());
    while (i < cells.size() && row_of(cells[i].at) <= link.last_row && steps < kMaxLinkSteps) {
      ++steps;
      const std::uint32_t row = row_of(cells[i].at), col = col_of(cells[i].at);
      if (col < link.first_col) {
        i = cell_at_or_after(key(row, link.first_col), cells.size());
      } else if (col > link.last_col) {
        i = cell_at_or_after(key(row + 1, link.first_col), cells.size());
      } else {
        QUARN_CHECK(structure.spend_objects<decltype(cell_links)::value_type>(1));
        cell_links.emplace_back(i, link.target);
        ++i;
      }
    }
  }
  keep_last_by_key(cell_links, [](const std::pair<std::size_t, std::size_t>& link) { return link.first; });

  sheet::FillBudget own_fill;
  sheet::FillBudget& fill = budget ? budget->fill : own_fill;
  fill.add_source(walk.offset() - offset);
  sheet::SheetTableBuilder builder(std::move(state.merges), fill, structure);
  std::optional<std::uint32_t> current_row;
  auto next_link = cell_links.begin();
  const std::uint64_t copy_limit = kCopiedTextFloor + kCopiedTextPerSourceByte * (walk.offset() - offset);
  std::uint64_t copied = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Key at = cells[i].at;
    const std::uint32_t row = row_of(at);
    if (current_row != row) {
      builder.end_row();
      builder.start_row(row + 1);
      current_row = row;
      if (builder.overflowed()) return make_error(builder.overflow_error(sheet_name));
    }
    // A shared string short enough to sit in the cell is copied there; a longer one is held once.
    const bool shared = cells[i].shared_index != StoredCell::kOwnText;
    const bool shared_short =
        shared && globals.shared_strings[cells[i].shared_index].size() <= model::CellContent::kInlineBytes;
    model::TextRun run;
    if (!shared || shared_short) {
      std::string_view text = shared ? globals.shared_strings[cells[i].shared_index] : cells[i].text;
      if (text.find('\r') == std::string_view::npos) {
        run.text = shared ? std::string(text) : std::move(cells[i].text);
      } else {
        run.text = normalize_breaks(text);
      }
      std::string().swap(cells[i].text);
    }
    model::Cell cell;
    const bool linked = next_link != cell_links.end() && next_link->first == i;
    const auto comment = state.comments.find(at);
    if (!linked && comment == state.comments.end()) {
      if (shared && !shared_short) {
        cell.content.set_text(globals.shared_string_text(cells[i].shared_index));
      } else {
        cell.content.set_text(std::string_view(run.text));
      }
    } else {
      if (shared && !shared_short) run.text = *globals.shared_string_text(cells[i].shared_index);
      copied += run.text.size() + (comment != state.comments.end() ? comment->second.size() : 0);
      if (copied > copy_limit) {
        const std::string sheet =
            sheet_name ? fmt::format("sheet \"{}\"", *sheet_name) : std::string("the worksheet");
        return make_error(invalid(fmt::format("{} repeats more text in linked and commented cells than its size allows", sheet)));
      }
      model::Paragraph paragraph;
      if (linked) run.hyperlink = state.link_targets[(next_link++)->second];
      paragraph.runs.push_back(std::move(run));
      if (comment != state.comments.end()) {
        model::TextRun note;
        note.text = fmt::format(" [Comment: {}]", normalize_breaks(comment->second));
        note.style.italic = true;
        paragraph.runs.push_back(std::move(note));
      }
      // The cell holds paragraphs rather than its text alone.
      QUARN_CHECK(structure.spend(sizeof(std::vector<model::Paragraph>) + sizeof(model::Paragraph) +
                                  paragraph.runs.size() * sizeof(model::TextRun)));
      cell.content.push_back(std::move(paragraph));
    }
    cell.is_header = !builder.has_rows();
    builder.place(std::move(cell), sheet::CellPosition{col_of(at), row + 1});
    if (builder.overflowed()) {
      if (builder.over_structure_budget()) return make_error(builder.overflow_error(sheet_name));
      return make_error(invalid(sheet::fill_bound_message(sheet_name)));
    }
  }
  // The last row is spent for as it joins the table.
  builder.end_row();
  if (builder.overflowed()) return make_error(builder.overflow_error(sheet_name));
  return std::move(builder).finish();
}

}  // namespace quarn::xls::parser
