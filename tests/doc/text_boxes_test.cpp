// Text boxes of Word 97-2003 documents stand where their shapes are anchored: the box table of the
// text-box story, the shape anchors of the main text and the groups of the drawing lead from one to
// the other; whatever cannot be followed leaves the box after the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/doc_test_support.h"

namespace quarn::doc::testing {
namespace {

// The blocks of the first section as texts; a table as its plain text.
std::vector<std::string> block_texts(const model::Document& doc) {
  std::vector<std::string> out;
  for (const model::Block& b : doc.sections.at(0).content) {
    if (const auto* p = std::get_if<model::Paragraph>(&b)) out.push_back(p->plain_text());
    if (const auto* t = std::get_if<model::Table>(&b)) out.push_back("table: " + t->plain_text());
  }
  return out;
}

// OfficeArt records: header (version and instance, type, length) and body.
std::string record(std::uint16_t ver_instance, std::uint16_t type, const std::string& body) {
  std::string s;
  add16(s, ver_instance);
  add16(s, type);
  add32(s, static_cast<std::uint32_t>(body.size()));
  return s + body;
}
std::string container(std::uint16_t type, const std::string& body) { return record(0x000F, type, body); }
std::string shape(std::uint32_t id) {
  std::string fsp;
  add32(fsp, id);
  add32(fsp, 0);
  return container(0xF004, record(0x0002, 0xF00A, fsp));
}
std::string group(std::uint32_t id, const std::string& members) { return container(0xF003, shape(id) + members); }
// A drawing of the main text (label 0) or of the headers (label 1) whose patriarch holds `shapes`.
std::string drawing(char label, const std::string& shapes) {
  return std::string(1, label) +
         container(0xF002, record(0x0010, 0xF008, std::string(8, '\0')) + container(0xF003, shape(1024) + shapes));
}
std::string drawings(const std::string& main_drawing, const std::string& header_drawing = "") {
  return container(0xF000, "") + header_drawing + main_drawing;
}

TEST(DocTextBoxes, EachBoxStandsAfterTheParagraphOfItsAnchor) {
  // Shape anchors (0x08) at 6 and 15; two boxes and the spare entry that ends every box table.
  const std::u16string two_anchors = u"Before\x08\rAnchor \x08here\rAfter\r";
  const std::vector<TextBoxEntry> two_boxes = {{0, 1026}, {8, 1027}, {16, 0, true}};
  struct Case {
    const char* name;
    std::u16string main;
    std::vector<TextBoxEntry> box_table;
    std::uint32_t box_table_end;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> anchors;
    std::string drawings;
    bool table = false;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"each at its own anchor", two_anchors, two_boxes, 17, {{6, 1027}, {15, 1026}}, "", false,
       {"Before", "Box two", "Anchor here", "Box one", "After"}},
      {"the spare entry's end far past the story", two_anchors, two_boxes, 900, {{6, 1027}, {15, 1026}}, "", false,
       {"Before", "Box two", "Anchor here", "Box one", "After"}},
      {"a shape without anchor follows the body", two_anchors, two_boxes, 17, {{15, 1026}}, "", false,
       {"Before", "Anchor here", "Box one", "After", "Box two"}},
      {"grouped shapes at the group's anchor; the headers' drawing is not the main text's", two_anchors, two_boxes,
       17, {{15, 2048}}, drawings(drawing(0, group(2048, shape(1026) + group(2049, shape(1027)))),
                                  drawing(1, group(4096, shape(1026)))),
       false, {"Before", "Anchor here", "Box one", "Box two", "After"}},
      {"a drawing whose group overruns it gives no group", two_anchors, two_boxes, 17, {{15, 2048}},
       drawings(drawing(0, group(2048, shape(1026))).substr(0, 40)), false,
       {"Before", "Anchor here", "After", "Box one", "Box two"}},
      {"box positions out of order: the story follows the body whole", two_anchors,
       {{8, 1026}, {0, 1027}, {16, 0, true}}, 17, {{6, 1027}, {15, 1026}}, "", false,
       {"Before", "Anchor here", "After", "Box one", "Box two"}},
      {"a spare entry is never anchored", two_anchors, {{0, 1026, true}, {8, 1027}, {16, 0, true}}, 17,
       {{6, 1027}, {15, 1026}}, "", false, {"Before", "Box two", "Anchor here", "After", "Box one"}},
      {"an anchor inside a field instruction is never met", u"Before\x13 SHAPE \x08\x14" u"shown\x15\rAfter\r",
       two_boxes, 17, {{14, 1026}}, "", false, {"Beforeshown", "After", "Box one", "Box two"}},
      {"an anchor in a table cell adds the box's paragraphs to the cell", u"Cell \x08\x07\x07" u"After\r", two_boxes,
       17, {{5, 1026}}, "", true, {"table: Cell \nBox one\n", "After", "Box two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = c.main;
    spec.text_boxes = u"Box one\rBox two\r\r";
    spec.box_table = c.box_table;
    spec.box_table_end = c.box_table_end;
    spec.shape_anchors = c.anchors;
    spec.drawings = c.drawings;
    if (c.table) {
      spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
        return ParaRunSpec{0, 0, 0, i == 0 ? in_table() : i == 1 ? row_end() : ""};
      });
    }
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(block_texts(*doc), c.blocks);
  }
}

}  // namespace
}  // namespace quarn::doc::testing
