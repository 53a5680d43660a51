// Constructors, resource replacement and table listings of the document model.
#include <gtest/gtest.h>

#include "model/document.h"

namespace quarn::model {
namespace {

// Builds a one-row table with one cell per entry, each with the text "x" and that entry's tables
// nested in it, so trees of nested tables can be written inline.
Table table_with(std::vector<std::vector<Table>> nested_per_cell) {
  Table t;
  Row row;
  for (auto& nested : nested_per_cell) {
    Cell c = Cell::with_text("x");
    // nested_tables() returns a reference the vector can be moved into.
    c.nested_tables() = std::move(nested);
    row.cells.push_back(std::move(c));
  }
  t.rows.push_back(std::move(row));
  return t;
}

// A default Document is Docx with no sections, resources or metadata.
TEST(ModelTypes, NewDocumentIsEmpty) {
  Document d;
  EXPECT_EQ(d.format, DocumentFormat::Docx);
  EXPECT_TRUE(d.sections.empty());
  EXPECT_TRUE(d.resources.empty());
  EXPECT_EQ(d.metadata, Metadata{});
}

// with_text makes one run even for an empty string, so a cell made this way has exactly one
// paragraph of one run.
TEST(ModelTypes, WithTextKeepsOneRunEvenWhenEmpty) {
  Paragraph p = Paragraph::with_text("");
  ASSERT_EQ(p.runs.size(), 1u);
  EXPECT_EQ(p.runs[0].text, "");
  Cell c = Cell::with_text("abc");
  ASSERT_EQ(c.content.size(), 1u);
  ASSERT_EQ(c.content[0].runs.size(), 1u);
  EXPECT_EQ(c.content[0].runs[0].text, "abc");
}

// A second add_resource under the same id replaces the first, leaving one entry that holds the
// later size.
TEST(ModelTypes, AddResourceReplaces) {
  Document d;
  Resource a, b;
  a.size = 1;
  b.size = 2;
  d.add_resource("r", a);
  d.add_resource("r", b);
  ASSERT_EQ(d.resources.size(), 1u);
  EXPECT_EQ(d.resources.at("r").size, 2u);
}

// with_nested_tables lists a table and then, depth first and in cell order, the tables nested in
// it. A's nested B therefore comes before C, which sits in top's second cell.
TEST(ModelTypes, NestedTablesDepthFirst) {
  Table b = table_with({{}});
  b.caption = "B";
  Table a = table_with({{b}});
  a.caption = "A";
  Table c = table_with({{}});
  c.caption = "C";
  Table top = table_with({{a}, {c}});
  top.caption = "top";
  std::vector<const Table*> out;
  with_nested_tables(top, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(*out[0]->caption, "top");
  EXPECT_EQ(*out[1]->caption, "A");
  EXPECT_EQ(*out[2]->caption, "B");
  EXPECT_EQ(*out[3]->caption, "C");
}

// Each section holds first, inner nested in it, then second: three tables, six over two sections.
// The index counts tables within a section, nested ones included, and skips the paragraph, so
// second is index 2. The count restarts at 0 in section 1.
TEST(ModelTypes, DocumentTablesCountNestedPerSection) {
  Table inner = table_with({{}});
  Table first = table_with({{inner}});
  Table second = table_with({{}});
  Section s;
  s.content.emplace_back(first);
  s.add_paragraph(Paragraph::with_text("between"));
  s.content.emplace_back(second);
  Document d;
  d.add_section(s);
  d.add_section(s);
  auto tables = d.tables();
  ASSERT_EQ(tables.size(), 6u);
  EXPECT_EQ(tables[2].section, 0u);
  EXPECT_EQ(tables[2].index, 2u);
  EXPECT_EQ(tables[2].table->rows.size(), second.rows.size());
  EXPECT_EQ(tables[3].section, 1u);
  EXPECT_EQ(tables[3].index, 0u);
}

// Font names compare case-sensitively, and every field, size included, takes part in equality.
TEST(ModelTypes, StyleEqualityIsExact) {
  TextStyle a, b;
  a.font = "Arial";
  b.font = "arial";
  EXPECT_NE(a, b);
  b.font = "Arial";
  b.size = 24;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quarn::model
