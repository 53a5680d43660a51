// A row's gaps held as counts on the cells after them are written by every output exactly as the
// same empty cells stored one by one.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ffi/handle.h"
#include "model/document.h"
#include "quarn.h"

namespace {

using quarn::model::Cell;
using quarn::model::Row;
using quarn::model::Table;

struct Stored {
  const char* text;
  std::uint32_t gap = 0;  // empty cells before it
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;
  bool bold = false;
};

Cell cell_of(const Stored& s) {
  Cell cell;
  if (s.bold) {
    quarn::model::Paragraph p = quarn::model::Paragraph::with_text(s.text);
    p.runs[0].style.bold = true;
    cell.content.push_back(std::move(p));
  } else if (*s.text != '\0') {
    cell.content.set_text(s.text);
  }
  cell.col_span = s.col_span;
  cell.row_span = s.row_span;
  return cell;
}

// The table with each gap held as a count (`compact`) or as empty cells stored one by one; the
// first row is the header row.
Table table_of(const std::vector<std::vector<Stored>>& rows, bool compact) {
  Table t;
  for (const std::vector<Stored>& cells : rows) {
    Row row;
    row.is_header = t.rows.empty();
    for (const Stored& s : cells) {
      Cell cell = cell_of(s);
      if (compact) {
        cell.empty_before = s.gap;
      } else {
        for (std::uint32_t g = 0; g < s.gap; ++g) {
          Cell empty;
          empty.is_header = row.is_header;
          row.cells.push_back(std::move(empty));
        }
      }
      row.cells.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

// Every output of a document holding the table.
std::vector<std::string> outputs(Table table) {
  quarn::model::Document doc;
  quarn::model::Section section;
  section.content.emplace_back(std::move(table));
  doc.add_section(std::move(section));
  QuarnDocument* handle = quarn::ffi::adopt_document(std::move(doc));
  std::vector<std::string> out;
  auto take = [&](char* text) {
    out.push_back(text != nullptr ? text : "(null)");
    quarn_free_string(text);
  };
  take(quarn_to_markdown(handle, 0));
  take(quarn_to_markdown_with_options(handle, "{\"table_fallback\":\"html\"}"));
  take(quarn_to_markdown_with_options(handle, "{\"callout_blockquote\":true}"));
  take(quarn_to_text(handle));
  take(quarn_plain_text(handle));
  take(quarn_to_json(handle, 1));
  take(quarn_tables(handle, 0));
  take(quarn_tables(handle, 1));
  quarn_free_document(handle);
  return out;
}

TEST(GapCells, WrittenAsStoredEmptyCells) {
  // Wide enough that the layout leaves out columns in which no cell starts: a gap's cells start in
  // theirs.
  std::vector<std::vector<Stored>> wide = {{{"a"}, {"z", 16200}}};
  for (int r = 1; r < 260; ++r) wide.push_back({{"r"}});
  struct Case {
    const char* name;
    std::vector<std::vector<Stored>> rows;
  };
  const Case cases[] = {
      {"gaps before and between values", {{{"h1"}, {"h2", 3}}, {{"a", 2}, {"b"}, {"c", 5}}, {{"", 4}}}},
      {"gaps beside spans",
       {{{"t", 1, 2}, {"x", 2}}, {{"m", 0, 1, 2}, {"y", 3}}, {{"z", 4}}, {{"", 0, 3}, {"w", 1}}}},
      {"one cell after a gap is no callout", {{{"Note", 1, 1, 1, true}}}},
      {"one cell after a gap spanning below", {{{"", 2, 1, 2}}, {{"v"}}}},
      {"a wide table", wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputs(table_of(c.rows, true)), outputs(table_of(c.rows, false)));
  }
}

}  // namespace
