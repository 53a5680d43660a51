// The document's JSON form: members, omissions and both layouts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/document_json.h"

namespace quarn::json {
namespace {

using namespace quarn::model;

// false selects the compact layout; PrettyLayout passes true for the indented one. value() is
// taken directly, so a failed conversion is not handled here.
std::string compact(const Document& d) { return to_json(d, false).value(); }

// One section with default members; the expected outputs show its index as 0.
Document with_blocks(std::vector<Block> blocks) {
  Document d;
  d.add_section(Section{.content = std::move(blocks)});
  return d;
}

// A document with every member of the model set to something other than its default.
Document full_document() {
  // Differs from test_support::full_document: Pptx format, a deleted revision, section index 1, a
  // present but empty footer, filled notes, and a resource built from a part path.
  Document d;
  d.format = DocumentFormat::Pptx;
  d.metadata = Metadata{.title = "T", .author = "A", .subject = "S", .description = "D", .keywords = {"k1", "k2"},
                        .created = "c", .modified = "m", .last_modified_by = "L", .application = "App",
                        .page_count = 2, .word_count = 9};
  TextRun run{.text = "tab\there \"q\" \xC3\xA9",
              .style = TextStyle{.font = "F", .color = "FF0000", .highlight = "yellow", .size = 24, .bold = true,
                                 .italic = true, .underline = true, .strikethrough = true, .superscript = true,
                                 .subscript = true, .code = true},
              .line_break = true,
              .page_break = true,
              .revision = RevisionType::Deleted,
              .hyperlink = "http://x/y",
              .note = "1"};
  Paragraph p{.runs = {run},
              .images = {InlineImage{.resource_id = "img", .alt_text = "alt", .width = 3, .height = 4}},
              .list_info = ListInfo{.list_type = ListType::Numbered, .level = 1, .number = 5, .marker_image = "mk"},
              .style_id = "sid",
              .style_name = "sname",
              .heading = HeadingLevel::H2,
              .alignment = TextAlignment::Justify,
              .indent_level = 2};
  Cell inner_cell = Cell::with_text("in");
  Table inner{.rows = {Row{.cells = {inner_cell}}}};
  Cell c{.content = {Paragraph::with_text("c")},
         .col_span = 2,
         .row_span = 3,
         .alignment = CellAlignment::Right,
         .vertical_alignment = VerticalAlignment::Bottom,
         .is_header = true};
  c.nested_tables() = {inner};
  c.background() = "EEE";
  c.background_image() = "bg";
  // The row's is_header and height follow its cells in the JSON, and the table's column widths,
  // caption and style id follow its rows.
  Table t{.rows = {Row{.cells = {c}, .is_header = true, .height = 7}}, .column_widths = std::vector<std::uint32_t>{10, 20},
          .caption = "cap", .style_id = "ts"};
  Section s{.index = 1,
            .name = "Slide",
            .content = {p, t, PageBreak{}, SectionBreak{}, Note{.label = "1", .content = {Paragraph::with_text("n")}},
                        Image{.resource_id = "img", .alt_text = "a", .width = 1, .height = 2}},
            .header = std::vector<Paragraph>{Paragraph::with_text("h")},
            .footer = std::vector<Paragraph>{},
            .notes = std::vector<Paragraph>{Paragraph::with_text("sn")},
            .background_image = "bgi"};
  d.add_section(s);
  // The expected JSON shows from_part keeping only the file name "image1.png", the mime type
  // "image/png" and size 3 from the three data bytes, with no width or height.
  Resource r = Resource::from_part("ppt/media/image1.png", {1, 2, 3});
  r.alt_text = "ra";
  r.role = ResourceRole::Layer;
  r.companion_of = "other";
  d.add_resource("img", r);
  return d;
}

// An exact string comparison, so the order of members is pinned too: format, metadata, sections,
// resources, and within a run the text, then style, then hyperlink, breaks, revision and note.
TEST(DocumentJson, FullDocumentCompact) {
  EXPECT_EQ(
      compact(full_document()),
      R"({"format":"pptx","metadata":{"title":"T","author":"A","subject":"S","description":"D","keywords":["k1","k2"],)"
      R"("created":"c","modified":"m","last_modified_by":"L","application":"App","page_count":2,"word_count":9},)"
      R"("sections":[{"index":1,"name":"Slide","content":[{"type":"Paragraph","runs":[{"text":"tab\there \"q\" )"
      "\xC3\xA9"
      R"(","style":{"bold":true,"italic":true,"underline":true,"strikethrough":true,"superscript":true,)"
      R"("subscript":true,"code":true,"font":"F","size":24,"color":"FF0000","highlight":"yellow"},)"
      R"("hyperlink":"http://x/y","line_break":true,"page_break":true,"revision":"deleted","note":"1"}],)"
      R"("images":[{"resource_id":"img","alt_text":"alt","width":3,"height":4}],"heading":"H2","alignment":"justify",)"
      R"("list_info":{"list_type":"numbered","level":1,"number":5,"marker_image":"mk"},"style_id":"sid",)"
      R"("style_name":"sname","indent_level":2},)"
      R"({"type":"Table","rows":[{"cells":[{"content":[{"runs":[{"text":"c"}]}],)"
      R"("nested_tables":[{"rows":[{"cells":[{"content":[{"runs":[{"text":"in"}]}]}]}]}],)"
      R"("col_span":2,"row_span":3,"alignment":"right","vertical_alignment":"bottom","is_header":true,)"
      R"("background":"EEE","background_image":"bg"}],"is_header":true,"height":7}],"column_widths":[10,20],)"
      R"("caption":"cap","style_id":"ts"},{"type":"PageBreak"},{"type":"SectionBreak"},)"
      R"({"type":"Note","label":"1","content":[{"runs":[{"text":"n"}]}]},)"
      R"({"type":"Image","resource_id":"img","alt_text":"a","width":1,"height":2}],)"
      R"("header":[{"runs":[{"text":"h"}]}],"footer":[],"notes":[{"runs":[{"text":"sn"}]}],"background_image":"bgi"}],)"
      R"("resources":{"img":{"resource_type":"image","filename":"image1.png","mime_type":"image/png","size":3,)"
      R"("alt_text":"ra","role":"layer","companion_of":"other"}}})");
}

// Indents by two spaces with ": " between key and value. Metadata with no values is written as {},
// and the absent header and notes are left out.
TEST(DocumentJson, PrettyLayout) {
  Document d = with_blocks({Paragraph::with_text("x"), PageBreak{}});
  // Sets the footer to an empty vector so the pretty output shows a present empty list kept as []
  // next to absent ones dropped.
  d.sections[0].footer = std::vector<Paragraph>{};
  EXPECT_EQ(to_json(d, true).value(),
            "{\n"
            "  \"format\": \"docx\",\n"
            "  \"metadata\": {},\n"
            "  \"sections\": [\n"
            "    {\n"
            "      \"index\": 0,\n"
            "      \"content\": [\n"
            "        {\n"
            "          \"type\": \"Paragraph\",\n"
            "          \"runs\": [\n"
            "            {\n"
            "              \"text\": \"x\"\n"
            "            }\n"
            "          ]\n"
            "        },\n"
            "        {\n"
            "          \"type\": \"PageBreak\"\n"
            "        }\n"
            "      ],\n"
            "      \"footer\": []\n"
            "    }\n"
            "  ]\n"
            "}");
  Document full = full_document();
  // Compared as parsed JSON values, so the two layouts may differ only in whitespace, never in
  // content.
  EXPECT_EQ(nlohmann::json::parse(to_json(full, true).value()), nlohmann::json::parse(compact(full)));
}

TEST(DocumentJson, Omissions) {
  Paragraph sized = Paragraph::with_text("s");
  sized.runs[0].style.size = 24;
  Cell zero_span = Cell::with_text("z");
  // A col_span of 0 is written, while the default span of 1 (as in the default-run case) is left
  // out; omission tests for the default value, not for zero.
  zero_span.col_span = 0;
  Paragraph listed = Paragraph::with_text("l");
  // The level of 0 is written whenever list_info is present, while the unset number and marker
  // image are left out.
  listed.list_info = ListInfo{.list_type = ListType::Bullet};
  Section headed{.content = {}, .header = std::vector<Paragraph>{}};
  Document with_header;
  with_header.add_section(headed);
  Document empty_resource;
  // An image resource with no data and no name writes only its type, a size of 0 and the primary
  // role.
  empty_resource.add_resource("r", Resource::image({}, std::nullopt));
  struct Case {
    const char* name;
    Document doc;
    std::string out;
  };
  // Every single-section case shares this prefix and suffix; only the content array between them
  // differs.
  const std::string head = R"({"format":"docx","metadata":{},"sections":[{"index":0,"content":[)";
  const std::string tail = "]}]}";
  const Case cases[] = {
      {"new document", Document{}, R"({"format":"docx","metadata":{},"sections":[]})"},
      {"default run", with_blocks({Paragraph::with_text("t")}), head + R"({"type":"Paragraph","runs":[{"text":"t"}]})" + tail},
      {"size only style", with_blocks({sized}),
       head + R"({"type":"Paragraph","runs":[{"text":"s","style":{"size":24}}]})" + tail},
      {"col_span 0 written", with_blocks({Table{.rows = {Row{.cells = {zero_span}}}}}),
       head + R"({"type":"Table","rows":[{"cells":[{"content":[{"runs":[{"text":"z"}]}],"col_span":0}]}]})" + tail},
      {"level 0 written", with_blocks({listed}),
       head + R"({"type":"Paragraph","runs":[{"text":"l"}],"list_info":{"list_type":"bullet","level":0}})" + tail},
      {"present empty header", with_header, head + R"(],"header":[]}]})"},
      {"empty resource", empty_resource,
       R"({"format":"docx","metadata":{},"sections":[],"resources":{"r":{"resource_type":"image","size":0,"role":"primary"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compact(c.doc), c.out);
  }
}

TEST(DocumentJson, DeeplyNestedTablesDoNotExhaustTheStack) {
  // 100000 levels of tables nested in cells: a writer recursing once per level could overflow the
  // stack.
  const int depth = 100000;
  Table t{.rows = {Row{.cells = {Cell::with_text("leaf")}}}};
  // Each pass moves the previous table into a cell of a new one-row table; t is then reassigned so
  // it is no longer read in its moved-from state.
  for (int i = 0; i < depth; ++i) {
    Cell c;
    c.nested_tables().push_back(std::move(t));
    Row r;
    r.cells.push_back(std::move(c));
    t = Table{};
    t.rows.push_back(std::move(r));
  }
  Document d;
  d.add_section(Section{});
  d.sections[0].content.emplace_back(std::move(t));
  std::string json = compact(d);
  EXPECT_NE(json.find(R"("leaf")"), std::string::npos);
  std::size_t opened = 0;
  // "leaf" holds no brackets, so equal counts of '[' and ']' show that every array opened at each
  // of the 100000 levels was closed.
  for (char ch : json) opened += ch == '[';
  std::size_t closed = 0;
  for (char ch : json) closed += ch == ']';
  EXPECT_EQ(opened, closed);
  // Release the model without recursing through it either.
  std::vector<Table> pending;
  // The table is moved out of the section first, so clearing the sections destroys only a
  // moved-from table.
  pending.push_back(std::move(std::get<Table>(d.sections[0].content[0])));
  d.sections.clear();
  // An explicit stack: each table's nested tables are moved onto it before the table is destroyed,
  // so no destruction has to descend through all the levels at once.
  while (!pending.empty()) {
    Table cur = std::move(pending.back());
    pending.pop_back();
    for (Row& r : cur.rows)
      for (Cell& c : r.cells)
        for (Table& n : c.nested_tables()) pending.push_back(std::move(n));
  }
}

}  // namespace
}  // namespace quarn::json
