// Reader of Excel workbooks from BIFF2 to BIFF8, in a compound file or as a bare BIFF stream: the
// workbook globals, then one section per worksheet holding its cells as a table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "error/error.h"
#include "legacy/input_bytes.h"
#include "model/document.h"
#include "model/shared_text.h"
#include "model/structure_budget.h"
#include "sheet/sheet_grid.h"
#include "xls/records.h"

namespace quarn::xls {

class XlsParser {
 public:
  // Takes the whole input.
  explicit XlsParser(std::vector<std::uint8_t> bytes) : input_(std::move(bytes)) {}
  // Reads `bytes` in place; they must outlive the parser.
  explicit XlsParser(std::span<const std::uint8_t> bytes) : input_(bytes) {}

  // The workbook. Structural faults are `InvalidData` beginning "Excel workbook: "; an encrypted
  // workbook is `Encrypted`; versions and substreams it does not read are `UnsupportedFormat`.
  Result<model::Document> parse() const;

 private:
  legacy::InputBytes input_;
};

namespace parser {

using records::Bytes;

enum class BiffVersion : std::uint8_t { Biff2, Biff3, Biff4, Biff5, Biff8 };

struct BofInfo {
  BiffVersion version = BiffVersion::Biff8;
  std::uint16_t substream = 0;
};

// The version and substream type of a BOF record; nothing for any other record.
Result<std::optional<BofInfo>> bof_info(const records::Record& record);

// What the globals records of one stream (or of one sheet of a BIFF4 workspace) say.
struct Globals {
  std::vector<std::string> shared_strings;
  std::vector<std::pair<std::string, std::uint32_t>> sheets;  // name, offset of the sheet's BOF
  std::vector<std::uint16_t> xf_formats;                      // number-format index of each XF
  std::map<std::uint16_t, std::string> formats;               // number-format codes by index
  std::uint16_t code_page = 1252;
  bool date_1904 = false;
  BiffVersion version = BiffVersion::Biff8;
  // The texts shared_string_text has made, by index; filled on first use by the one thread that
  // reads the workbook.
  mutable std::vector<model::SharedText> shared_string_texts;

  // Shared string `index` (which must be in range) as a cell shows it, its breaks normalised: made
  // on first use, then held by every cell of the workbook that shows it.
  model::SharedText shared_string_text(std::size_t index) const;
  // A cell's value as a date (when its format shows dates) or as a number. `is_format_index`: the
  // index is a number-format index (BIFF2 cells) rather than an XF index.
  std::string number(bool is_format_index, std::uint16_t index, double value) const;
};

// Bounds the records walked for the sheets of one workbook, so substreams that overlap or nest
// cannot make the reader walk the stream many times over.
struct WalkBudget {
  std::uint64_t records_left = 0;
  // The empty cells the workbook's sheets may make to fill gaps between cells.
  sheet::FillBudget fill = {};
  // What the workbook's sheets may spend on rows, cells and what else they keep beside the texts.
  model::StructureBudget structure{0};
  Result<void> take();
};

// The globals of the substream whose BOF is at `offset`.
Result<Globals> scan(Bytes stream, std::size_t offset, BiffVersion version, bool workspace_sheet,
                     std::uint16_t inherited_code_page, WalkBudget* budget = nullptr);

// The cells of the worksheet whose BOF is at `offset`, as one table. Its records are charged to
// `budget` unless `records_charged` says a scan charged them already; its gaps always draw on the
// budget's fill, and what it keeps on the budget's structure. A sheet whose cells lie too far apart
// for the fill budget fails, named by `sheet_name` when it has one; one that passes the structure
// budget fails with the budget's error. Without a budget, both are the sheet's own.
Result<model::Table> read_sheet(Bytes stream, std::size_t offset, const Globals& globals,
                                WalkBudget* budget = nullptr, bool records_charged = false,
                                std::optional<std::string_view> sheet_name = std::nullopt);

std::string bool_text(bool value);
// "#ERROR:" and the error's name ("#DIV/0!", ...; "#ERROR" for unknown codes).
std::string error_text(std::uint8_t code);
// CR LF and lone CR become LF.
std::string normalize_breaks(std::string_view text);
// The target of a hyperlink object (URL, file path or moniker string); nothing for links inside the
// workbook and unknown monikers.
Result<std::optional<std::string>> hyperlink_target(records::Cursor& cursor);

}  // namespace parser
}  // namespace quarn::xls
