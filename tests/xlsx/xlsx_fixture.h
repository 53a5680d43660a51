// Loading spreadsheet packages built in code, and a compact view of the tables read from them.
#pragma once

#include <string>
#include <vector>

#include "support/row_cells.h"
#include "support/sample_xlsx.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {

inline Result<XlsxParser> load(const test_support::PackageParts& parts) {
  auto pkg = container::OoxmlContainer::from_bytes(test_support::make_zip(parts));
  if (!pkg) return make_error(pkg.error());
  return XlsxParser::from_container(std::move(*pkg));
}

inline Result<model::Document> parse(const test_support::PackageParts& parts) {
  auto parser = load(parts);
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

// One line per row: the cells' plain texts joined with "|", each followed by "{cols,rows}" when spanned.
inline std::vector<std::string> shape(const model::Table& table) {
  std::vector<std::string> out;
  for (const model::Row& row : table.rows) {
    std::string line;
    const std::vector<const model::Cell*> cells = test_support::shown_cells(row);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const model::Cell& c = *cells[i];
      if (i != 0) line += "|";
      line += c.plain_text();
      if (c.col_span != 1 || c.row_span != 1) {
        line += "{";
        line += std::to_string(c.col_span) + "," + std::to_string(c.row_span);
        line += "}";
      }
    }
    out.push_back(line);
  }
  return out;
}

// The table of a section's first block (empty when the first block is no table).
inline const model::Table* first_table(const model::Section& section) {
  if (section.content.empty()) return nullptr;
  return std::get_if<model::Table>(&section.content.front());
}

}  // namespace quarn::xlsx
