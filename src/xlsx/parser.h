// The spreadsheet (XLSX) reader: built from a package with the workbook-wide parts, then run once to
// read one section per sheet and the package's media.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "container/ooxml_container.h"
#include "container/part_text.h"
#include "container/relationships.h"
#include "container/text_budget.h"
#include "decode/xml_reader.h"
#include "error/error.h"
#include "model/document.h"
#include "model/structure_budget.h"
#include "sheet/sheet_grid.h"
#include "xlsx/shared_strings.h"

namespace quarn::xlsx {

// Where the workbook, shared strings and styles are looked for when no relationship names them.
inline constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
inline constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";
inline constexpr std::string_view kStylesPart = "xl/styles.xml";

struct Styles {
  // Number-format id of each cell style (xf of cellXfs), by style index.
  std::vector<std::uint32_t> cell_format_ids;
  // Custom number-format codes by format id.
  std::unordered_map<std::uint32_t, std::string> custom_formats;
};

// One sheet entry of the workbook.
struct SheetInfo {
  std::string name;  // never empty: a sheet written without one is named from its place in the list
  std::string sheet_id;
  std::string rel_id;  // as written, matched against the workbook's relationship ids

  friend bool operator==(const SheetInfo&, const SheetInfo&) = default;
};

// The attributes of one c element that the cell reader uses.
struct CellAttributes {
  std::optional<std::string> r;  // upper-cased reference
  std::optional<std::string> t;
  std::optional<std::uint64_t> s;
  std::optional<std::uint32_t> vm;
};

// Relationship id to (type, raw target).
using TypedTargets = container::StringMap<std::pair<std::string, std::string>>;
// A part's relationships ordered by id, so that several of one kind read the same way on every run.
using SortedRels = std::vector<const TypedTargets::value_type*>;
// Upper-cased cell reference to a link target or a comment text.
using CellTextMap = container::StringMap<std::string>;
// Value-metadata index of a cell to the media file name of its in-cell picture.
using RichValueImages = std::unordered_map<std::uint32_t, std::string>;

// Value-metadata index to rich value index.
using ValueMetadata = std::unordered_map<std::uint32_t, std::size_t>;
// One rich value: its structure index and its values in key order.
struct RichValue {
  std::uint32_t structure = 0;
  std::vector<std::string> values;
};

// What the first pass over a sheet part found, and what the cells pass finds on the way.
struct SheetScan {
  std::vector<sheet::MergeRange> merges;
  bool picture_named = false;  // the part's text holds "picture"
  bool cells_named = false;    // the part's text holds "sheetData"
  bool late_merges = false;    // merged ranges are looked for with the cells and applied once all are met
  std::optional<std::string> background_id;
};

class XlsxParser {
 public:
  // Finds the workbook through the package relationships and reads its relationships, the shared
  // strings and cell styles' number formats they name (the usual "xl/..." parts when they name none)
  // and its sheet list. A missing shared-strings or styles part gives an empty table; a missing
  // workbook or workbook relationship part fails.
  static Result<XlsxParser> from_container(container::OoxmlContainer container);

  // The document: properties (page count = sheet count), one section per sheet in workbook order, and
  // every media part as a resource. The first failing sheet fails the whole parse.
  Result<model::Document> parse() const;

  // One sheet as a section: its table, then its drawing pictures. Empty cells that fill the gaps
  // between cells come from `fill`, the budget of the whole workbook, which grows with every byte
  // of sheet read; a sheet that needs more fails (InvalidData naming the sheet) rather than placing
  // a cell in another column. Its rows, cells, merged ranges, links and comments are spent from
  // `structure`, the workbook's too; a sheet that passes it fails (InvalidData). The texts of its
  // comments and drawings are spent from `text`, the workbook's as well (parse spends the sheet
  // parts themselves before it reads the first). Without them, the sheet has budgets of its own.
  Result<model::Section> parse_sheet_as_section(std::size_t index, const SheetInfo& sheet,
                                                const RichValueImages& images) const;
  Result<model::Section> parse_sheet_as_section(std::size_t index, const SheetInfo& sheet,
                                                const RichValueImages& images, sheet::FillBudget& fill,
                                                model::StructureBudget& structure, container::TextBudget& text) const;

  // The package path of a sheet's part: its workbook relationship's target, "/x" from the package
  // root and anything else in the workbook's folder ("xl/"); nothing when the relationship is unknown.
  std::optional<std::string> sheet_part_path(const SheetInfo& sheet) const;

  // The in-cell pictures of the workbook; empty when any part of the chain is missing.
  Result<RichValueImages> parse_rich_value_images() const;

  // Every media part as a resource under its file name, with alt texts and companion roles from the
  // drawings, whose texts are spent from `text`.
  Result<void> extract_resources(model::Document& document, container::TextBudget& text) const;

  // The cell a c element makes from its collected value text (inline and formula strings with their
  // escapes undone). Fails only for a shared-string index beyond the table.
  Result<model::Cell> build_sheet_cell(std::string_view value, const std::optional<std::string>& t,
                                       std::optional<std::uint64_t> s, const std::optional<std::string>& r,
                                       const CellTextMap& hyperlinks, const CellTextMap& comments,
                                       bool is_header) const;
  // The shared string at `index` (within the table) as one SharedText for all the cells holding it.
  model::SharedText long_shared_string(std::size_t index) const;

  // The relationships of `part` as id to (type, raw target); an absent relationship part gives none.
  Result<TypedTargets> read_optional_relationships_for_part(std::string_view part) const;

  // The package path `target` names from `base_folder`: "/x" from the root, otherwise components
  // applied to the folder ("." and empty skipped, ".." drops one).
  static std::string resolve_relative_path(std::string_view base_folder, std::string_view target);

  // (0-based column, row as written) of a reference such as "$B$3"; letters and digits are taken
  // wherever they stand, anything else skipped.
  static std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_ref(std::string_view ref);
  // The attributes of a c start or empty-element tag; malformed values are left absent.
  static void parse_cell_attributes(const decode::XmlEvent& tag, CellAttributes& out);

  // The in-cell picture chain, one part each.
  static Result<ValueMetadata> parse_value_metadata(std::string_view xml);
  static Result<std::vector<std::optional<std::size_t>>> parse_rich_value_structures(std::string_view xml);
  static Result<std::vector<RichValue>> parse_rich_values(std::string_view xml);
  static Result<std::vector<std::string>> parse_rich_value_rel_ids(std::string_view xml);
  // Puts the picture mapped for `vm` into the cell's first paragraph; an error cell loses its text.
  static void attach_rich_value_image(std::vector<model::Paragraph>& content, std::optional<std::uint32_t> vm,
                                      const std::optional<std::string>& t, const RichValueImages& images);

  const container::OoxmlContainer& package() const { return container_; }
  // The workbook part's name, and its folder with a final "/" ("xl/"; empty at the package root).
  const std::string& workbook_part() const { return workbook_part_; }
  std::string_view workbook_folder() const;

  SharedStrings shared_strings;
  Styles styles;
  std::vector<SheetInfo> sheets;
  // The workbook counts its date serials from 1904-01-01 (workbookPr's date1904 is "1" or "true").
  bool date1904 = false;
  // Workbook relationship id to raw target.
  container::StringMap<std::string> rels;

 private:
  explicit XlsxParser(container::OoxmlContainer package) : container_(std::move(package)) {}

  // The steps of parse_sheet_as_section, over the sheet part's text and its relationships in id order.
  Result<CellTextMap> read_sheet_comments(std::string_view folder, const SortedRels& ordered,
                                          model::StructureBudget& structure, container::TextBudget& text) const;
  Result<model::Table> read_sheet_table(container::PartText& text, SheetScan& scan, const SheetInfo& info,
                                        const CellTextMap& hyperlinks,
                                        const CellTextMap& comments, const RichValueImages& images,
                                        sheet::FillBudget& fill, model::StructureBudget& structure) const;
  Result<void> append_drawing_pictures(std::string_view folder, const SortedRels& ordered, model::Section& section,
                                       container::TextBudget& text) const;

  container::OoxmlContainer container_;
  std::string workbook_part_{kWorkbookPart};
  // Drawing parts whose pictures a sheet has taken. Sound workbooks give each sheet a drawing of its
  // own; a drawing that many sheets name gives its pictures to the first of them only, so a few bytes
  // of relationships cannot repeat a large drawing's pictures per sheet.
  mutable std::set<std::string, std::less<>> drawings_read_;
  // Shared strings too long to keep in a cell, each made once on first use and held by its cells; by
  // table index, for the strings used only (a table may hold tens of millions).
  mutable std::unordered_map<std::size_t, model::SharedText> long_shared_strings_;
};

}  // namespace quarn::xlsx
