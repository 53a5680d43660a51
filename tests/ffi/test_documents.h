// Documents built in code for the C interface tests, handed over through adopt_document.
#pragma once

#include <string>

#include "ffi/handle.h"
#include "model/document.h"

namespace quarn::test_support {

// Moves the cells taken by value into a fresh row; nothing else on the row is set.
inline model::Row row_of(model::CellList cells) {
  model::Row r;
  r.cells = std::move(cells);
  return r;
}

// Only the index is set, for tests that need sections at given positions and nothing else.
inline model::Section section_at(std::size_t index) {
  model::Section s;
  s.index = index;
  return s;
}

// One section holding every block kind with every member of the model set, and two resources
// (one with every property, one with none).
inline model::Document full_document() {
  using namespace model;
  // Every field set here appears in kFullDocumentJson, so changing either one requires changing
  // the other.
  Document doc;
  doc.format = DocumentFormat::Docx;
  doc.metadata = Metadata{.title = "T",
                          .author = "A",
                          .subject = "S",
                          .description = "D",
                          .keywords = {"k1", "k2"},
                          .created = "2024-01-02T03:04:05Z",
                          .modified = "2024-02-03T04:05:06Z",
                          .last_modified_by = "L",
                          .application = "App",
                          .page_count = 2,
                          .word_count = 10};

  // The text holds a tab, quotes and a two-byte UTF-8 sequence: the expected JSON escapes the tab
  // and quotes but keeps that sequence as raw bytes. The JSON writes the style's flags before
  // font, size, color and highlight, whatever order the initializer uses.
  TextRun run{.text = "Hi\t\"x\" \xC3\xA9",
              .style = TextStyle{.font = "Arial",
                                 .color = "FF0000",
                                 .highlight = "yellow",
                                 .size = 24,
                                 .bold = true,
                                 .italic = true,
                                 .underline = true,
                                 .strikethrough = true,
                                 .superscript = true,
                                 .subscript = true,
                                 .code = true},
              .line_break = true,
              .page_break = true,
              .revision = RevisionType::Inserted,
              .hyperlink = "https://e.com/",
              .note = "1"};
  Paragraph para;
  para.runs.push_back(run);
  // The image refers to rId1 and the list marker to rId2, the two resources added at the end, so
  // the references match real resources.
  para.images.push_back(InlineImage{.resource_id = "rId1", .alt_text = "pic", .width = 10, .height = 20});
  para.heading = HeadingLevel::H2;
  para.alignment = TextAlignment::Center;
  para.list_info = ListInfo{.list_type = ListType::Numbered, .level = 1, .number = 3, .marker_image = "rId2"};
  para.style_id = "Heading2";
  para.style_name = "heading 2";
  para.indent_level = 1;

  Table nested;
  nested.rows.push_back(row_of({Cell::with_text("n")}));
  Cell cell = Cell::with_text("c");
  // nested_tables(), background() and background_image() are used as assignable references; the
  // JSON writes them after the content and before the spans, in its own order.
  cell.nested_tables().push_back(nested);
  cell.col_span = 2;
  cell.row_span = 3;
  cell.alignment = CellAlignment::Right;
  cell.vertical_alignment = VerticalAlignment::Bottom;
  cell.is_header = true;
  cell.background() = "EEEEEE";
  cell.background_image() = "rId1";
  Table table;
  Row row = row_of({cell});
  row.is_header = true;
  row.height = 300;
  table.rows.push_back(row);
  // Two column widths for a row whose single cell spans two columns; the JSON writes the widths as
  // given, with no check against the cells.
  table.column_widths = std::vector<std::uint32_t>{100, 200};
  table.caption = "Cap";
  table.style_id = "Grid";

  Section s;
  s.index = 0;
  s.name = "Body";
  s.content.emplace_back(para);
  s.content.emplace_back(table);
  s.content.emplace_back(PageBreak{});
  s.content.emplace_back(SectionBreak{});
  s.content.emplace_back(Note{.label = "1", .content = {Paragraph::with_text("note")}});
  s.content.emplace_back(Image{.resource_id = "rId1", .alt_text = "big", .width = 5, .height = 6});
  s.header = std::vector<Paragraph>{Paragraph::with_text("H")};
  s.footer = std::vector<Paragraph>{Paragraph::with_text("F")};
  // An empty but present notes list, which the JSON keeps as "notes":[], while header and footer
  // carry one paragraph each.
  s.notes = std::vector<Paragraph>{};
  s.background_image = "rId2";
  doc.add_section(std::move(s));

  // The data bytes {1,2,3} do not appear in kFullDocumentJson; only their declared size 3 does.
  doc.add_resource("rId1", Resource{.resource_type = ResourceType::Image,
                                    .filename = "a.png",
                                    .mime_type = "image/png",
                                    .size = 3,
                                    .width = 1,
                                    .height = 1,
                                    .alt_text = "alt",
                                    .role = ResourceRole::Alternate,
                                    .companion_of = "rId2",
                                    .data = {1, 2, 3}});
  // A default resource still writes three members in the expected JSON: resource_type "other",
  // size 0 and role "primary".
  doc.add_resource("rId2", Resource{});
  return doc;
}

// The compact JSON form of full_document().
inline const std::string kFullDocumentJson =
    R"({"format":"docx","metadata":{"title":"T","author":"A","subject":"S","description":"D","keywords":["k1","k2"],)"
    R"("created":"2024-01-02T03:04:05Z","modified":"2024-02-03T04:05:06Z","last_modified_by":"L","application":"App",)"
    R"("page_count":2,"word_count":10},"sections":[{"index":0,"name":"Body","content":[)"
    R"({"type":"Paragraph","runs":[{"text":"Hi\t\"x\" )" "\xC3\xA9" R"(","style":{"bold":true,"italic":true,)"
    R"("underline":true,"strikethrough":true,"superscript":true,"subscript":true,"code":true,"font":"Arial",)"
    R"("size":24,"color":"FF0000","highlight":"yellow"},"hyperlink":"https://e.com/","line_break":true,)"
    R"("page_break":true,"revision":"inserted","note":"1"}],"images":[{"resource_id":"rId1","alt_text":"pic",)"
    R"("width":10,"height":20}],"heading":"H2","alignment":"center","list_info":{"list_type":"numbered","level":1,)"
    R"("number":3,"marker_image":"rId2"},"style_id":"Heading2","style_name":"heading 2","indent_level":1},)"
    R"({"type":"Table","rows":[{"cells":[{"content":[{"runs":[{"text":"c"}]}],"nested_tables":[{"rows":[{"cells":)"
    R"([{"content":[{"runs":[{"text":"n"}]}]}]}]}],"col_span":2,"row_span":3,"alignment":"right",)"
    R"("vertical_alignment":"bottom","is_header":true,"background":"EEEEEE","background_image":"rId1"}],)"
    R"("is_header":true,"height":300}],"column_widths":[100,200],"caption":"Cap","style_id":"Grid"},)"
    R"({"type":"PageBreak"},{"type":"SectionBreak"},{"type":"Note","label":"1","content":[{"runs":[{"text":"note"}]}]},)"
    R"({"type":"Image","resource_id":"rId1","alt_text":"big","width":5,"height":6}],)"
    R"("header":[{"runs":[{"text":"H"}]}],"footer":[{"runs":[{"text":"F"}]}],"notes":[],"background_image":"rId2"}],)"
    R"("resources":{"rId1":{"resource_type":"image","filename":"a.png","mime_type":"image/png","size":3,"width":1,)"
    R"("height":1,"alt_text":"alt","role":"alternate","companion_of":"rId2"},)"
    R"("rId2":{"resource_type":"other","size":0,"role":"primary"}}})";

// A handle the caller releases with quarn_free_document.
inline QuarnDocument* handle_of(model::Document doc) { return ffi::adopt_document(std::move(doc)); }

}  // namespace quarn::test_support
