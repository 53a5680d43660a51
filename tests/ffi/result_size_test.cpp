// The sizing every writer does before it builds its text: it must hold the text it stands for (or a
// document could pass the result limit unseen), and a text past the limit is refused with its size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "detect/dispatch.h"
#include "ffi/answers.h"
#include "json/document_json.h"
#include "model/document.h"
#include "render/markdown.h"
#include "render/text.h"
#include "support/result_sizes.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using model::Cell;
using model::Document;
using model::Paragraph;
using model::Row;
using model::Table;
using model::TextRun;

// Builds a run whose only set member is its text, so style, revision, link and note keep their
// defaults.
TextRun run(std::string text) { return TextRun{.text = std::move(text)}; }

Paragraph paragraph(std::vector<TextRun> runs) {
  Paragraph p;
  p.runs = std::move(runs);
  return p;
}

// Spans default to 1, so callers spell out only the spans they want to test; the text goes in
// through Cell::with_text.
Cell cell(std::string text, std::uint32_t col_span = 1, std::uint32_t row_span = 1) {
  Cell c = Cell::with_text(text);
  c.col_span = col_span;
  c.row_span = row_span;
  return c;
}

// For cells that need styled runs or several paragraphs, which Cell::with_text cannot express;
// only the content is set.
Cell cell_of(std::vector<Paragraph> paragraphs) {
  Cell c;
  c.content = std::move(paragraphs);
  return c;
}

// Each inner vector becomes one Row, in order. The rows are taken by value and their cells moved
// out, so a caller's named cells are copied in, not emptied.
Table table(std::vector<std::vector<Cell>> rows) {
  Table t;
  for (auto& cells : rows) {
    Row r;
    for (Cell& c : cells) r.cells.push_back(std::move(c));
    t.rows.push_back(std::move(r));
  }
  return t;
}

// Wraps the blocks in one default section, added through add_section so the document's own section
// bookkeeping runs.
Document document_of(std::vector<model::Block> blocks) {
  Document d;
  model::Section s;
  s.content = std::move(blocks);
  d.add_section(std::move(s));
  return d;
}

// QUARN_SIZES_DIR wins over QUARN_TEST_DATA; with neither set the list is empty, which fails the
// test below. Extensions are matched as exact strings, so ".DOCX" is not picked up, and the walk
// descends into subdirectories.
std::vector<fs::path> sample_files() {
  static const std::set<std::string> kExtensions = {".docx", ".xlsx", ".pptx", ".doc", ".xls", ".ppt"};
  std::vector<fs::path> files;
  const char* dir = std::getenv("QUARN_SIZES_DIR");
  if (dir == nullptr) dir = std::getenv("QUARN_TEST_DATA");
  if (dir == nullptr) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && kExtensions.count(entry.path().extension().string()) != 0)
      files.push_back(entry.path());
  }
  return files;
}

// Every committed sample file (or those of QUARN_SIZES_DIR, to run over a larger corpus by hand).
TEST(ResultSizes, HoldEverySampleFile) {
  const std::vector<fs::path> files = sample_files();
  // Fails when no directory is configured or it holds no file with a listed extension, so a
  // missing corpus cannot pass silently.
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes, with no text-mode newline translation.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto parsed = detect::parse_bytes(bytes);
    // Files the parser rejects are skipped, not failed: only the sizing of parsed documents is
    // under test here.
    if (!parsed) continue;
    const auto violation = test_support::result_size_violation(parsed->document);
    // gtest evaluates the streamed message only when the expectation fails, so the optional is
    // dereferenced only when it holds a message.
    EXPECT_FALSE(violation) << *violation;
  }
}

// Shapes where a writer's text grows most beyond its model: every one of them held by the sizing.
TEST(ResultSizes, HoldShapesThatGrow) {
  // A bold run carrying Markdown markers and a pipe, alone in a cell, so both table delimiters and
  // emphasis markers can be added around it.
  Cell bold_note = cell_of({paragraph({[] {
    TextRun r = run("**callout** | with a bar");
    r.style.bold = true;
    return r;
  }()})});
  // Triple backticks, a pipe and a CRLF in a code run: text that a writer may have to fence or
  // escape.
  TextRun code = run("a ``` b | c\r\nd");
  code.style.code = true;
  TextRun link = run("see [this]");
  // A link with a space, angle brackets, a newline, a backslash, an entity and a pipe, all
  // characters a writer may escape when it spells out the link.
  link.hyperlink = "http://example.com/a b<c>\n\\&amp;|";
  TextRun styled = run("under *sup* _sub_");
  styled.style.underline = true;
  styled.style.superscript = true;
  styled.style.bold = true;
  styled.style.strikethrough = true;
  styled.revision = model::RevisionType::Inserted;
  TextRun deleted = run("gone");
  deleted.revision = model::RevisionType::Deleted;
  // Invalid UTF-8 bytes, markup characters, quotes and blank lines, plus both break flags, so
  // every per-character rewrite and break marker adds length.
  TextRun broken = run("bad \xff\xfe\xc3 bytes & <tags> \"quoted\"\n\n");
  broken.line_break = true;
  broken.page_break = true;
  TextRun math = run("\\frac{a_1}{b*2}\n");
  math.math = model::MathForm::Display;
  // A run with no text and only a note label, so any note marker is the only output it produces.
  TextRun noted;
  noted.note = "note [1]";
  Paragraph item = paragraph({run("1. item"), noted});
  // The largest 32-bit list number (4294967295, ten digits) at level 7, so both the number and any
  // indentation reach their widest.
  item.list_info = model::ListInfo{model::ListType::Numbered, 7, 4294967295u, std::nullopt};
  Paragraph head = paragraph({run("Title ###")});
  head.heading = model::HeadingLevel::H2;
  Paragraph pictured = paragraph({run("- a picture")});
  pictured.images.push_back(model::InlineImage{"rId9", std::string("a \"chart\" & more"), 10, 10});
  Cell nested = cell("outer");
  nested.nested_tables().push_back(table({{cell("inner\r\nline", 2), cell("|")}, {cell("x")}}));
  Row deleted_row;
  deleted_row.cells.push_back(cell_of({paragraph({deleted})}));
  // A kept row plus a row whose only run is marked deleted.
  Table with_deleted = table({{cell("kept")}});
  with_deleted.rows.push_back(deleted_row);

  struct Case {
    const char* name;
    Document doc;
  };
  std::vector<Case> cases;
  // Every cell points at the same SharedText of 3000 'x' plus "|*_\n" (3004 bytes); 50 rows of 4
  // cells repeat it 200 times, about 600 KB of text from one stored string.
  cases.push_back({"one cell of a shared long text, many rows", [] {
                     model::SharedText shared(std::string(3000, 'x') + "|*_\n");
                     Table t;
                     for (int i = 0; i < 50; ++i) {
                       Row r;
                       for (int k = 0; k < 4; ++k) {
                         Cell c;
                         c.content.set_text(shared);
                         r.cells.push_back(std::move(c));
                       }
                       t.rows.push_back(std::move(r));
                     }
                     return document_of({std::move(t)});
                   }()});
  // The first row opens a grid 16384 columns wide while each of the 300 later rows has one cell;
  // any filling of a row out to the grid width is multiplied 300 times (300 × 16384 = 4,915,200
  // cells).
  cases.push_back({"a cell spanning the widest grid over rows of one cell", [] {
                     std::vector<std::vector<Cell>> rows{{cell("wide", 16384)}};
                     for (int i = 0; i < 300; ++i) rows.push_back({cell("r")});
                     return document_of({table(std::move(rows))});
                   }()});
  // Each of the 40 rows starts a cell spanning 100 rows, so the spans overlap and run past the
  // table's end (row 39 would reach row 138).
  cases.push_back({"a staircase of row spans", [] {
                     std::vector<std::vector<Cell>> rows;
                     for (int i = 0; i < 40; ++i) rows.push_back({cell("s", 1, 100)});
                     return document_of({table(std::move(rows))});
                   }()});
  cases.push_back({"merged cells, nested and deleted rows", document_of({table({{cell("a", 2, 2), cell("b")}, {cell("c")}}),
                                                                          table({{nested, cell("y", 1, 3)}}),
                                                                          with_deleted})});
  cases.push_back({"a one-cell bold table", document_of({table({{bold_note}})})});
  cases.push_back({"runs of every kind, in paragraphs and cells",
                   document_of({paragraph({code, link, styled, deleted, broken, math, noted}), item, head, pictured,
                                table({{cell_of({paragraph({code, link, styled, broken, math, noted}), pictured})}}),
                                model::PageBreak{}, model::SectionBreak{},
                                model::Note{"note [1]", {paragraph({broken, run("second\nline")})}},
                                model::Image{"rId9", std::string("alt\ntext"), 1, 1},
                                model::Image{"missing", std::string("only a description *"), 1, 1}})});
  // Captures the runs above by reference. The names hold a comment closer, quotes, a newline and
  // "#"; the format is Xlsx, a keyword holds a control byte and a resource has empty data.
  cases.push_back({"sections with names, headers, footers and notes", [&] {
                     Document d;
                     for (int i = 0; i < 3; ++i) {
                       model::Section s;
                       s.name = "Sheet --> \"" + std::to_string(i) + "\"\n#";
                       s.header = std::vector<Paragraph>{paragraph({run("head")}), item};
                       s.footer = std::vector<Paragraph>{paragraph({broken})};
                       s.notes = std::vector<Paragraph>{item, paragraph({code})};
                       s.content.push_back(paragraph({run("body")}));
                       d.add_section(std::move(s));
                     }
                     d.format = model::DocumentFormat::Xlsx;
                     d.metadata.title = "A \"title\"\n";
                     d.metadata.keywords = {"k\x01", "l"};
                     d.add_resource("rId9", model::Resource::from_part("word/media/image9.png", {}));
                     return d;
                   }()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto violation = test_support::result_size_violation(c.doc);
    EXPECT_FALSE(violation) << *violation;
  }
}

// A shared text of a mebibyte in 2048 cells: 2 GiB and then some of every text. Each call is refused
// with its size, from the model alone: nothing of that size is allocated.
TEST(ResultSizes, RefuseATextPastTheLimit) {
  // 1 MiB is 1,048,576 bytes; 2048 cells of it make 2^31 = 2,147,483,648 bytes of text alone, one
  // byte past the limit 2147483647 (2^31 − 1).
  model::SharedText shared(std::string(std::size_t{1} << 20, 'x'));
  Table t;
  for (int i = 0; i < 2048; ++i) {
    Row r;
    Cell c;
    c.content.set_text(shared);
    r.cells.push_back(std::move(c));
    t.rows.push_back(std::move(r));
  }
  const Document d = document_of({std::move(t)});
  struct Case {
    const char* name;
    Result<std::string> result;
    std::string text;
  };
  const std::string limit = ", past the limit of 2147483647 bytes";
  constexpr std::uint64_t kRows = 2048, kText = std::uint64_t{1} << 20;
  // Rows of the text and a line feed, then one after the table and one after the section.
  const std::uint64_t plain = kRows * (kText + 1) + 2;
  // "[", "]", the table's {"index":1,"section":1,"text":" and "}, rows of the text and an escaped CRLF.
  const std::uint64_t tables = 2 + 31 + 2 + kRows * (kText + 4);
  // Every result is computed while the array is built. Plain text and tables are held to exact
  // lower bounds: plain = 2048 × 1,048,577 + 2 = 2,147,485,698 and tables = 35 + 2048 × 1,048,580
  // = 2,147,491,875; the other three are checked by prefix and suffix only.
  const Case cases[] = {
      {"plain text", d.checked_plain_text(), "the plain text would be at least " + std::to_string(plain) + " bytes" + limit},
      {"JSON", json::to_json(d, false), "the JSON would be at least "},
      {"tables", ffi::tables_json(d, false), "the tables would be at least " + std::to_string(tables) + " bytes" + limit},
      {"text", render::text::to_text(d, render::RenderOptions{}), "the text would be at least "},
      {"Markdown", render::markdown::to_markdown(d, render::RenderOptions{}), "the Markdown would be at least "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT stops at a result that succeeded, because error() is read on the lines after it.
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().kind(), Error::Kind::Render);
    // rfind with position 0 matches only at the start, so this is a starts-with test on the
    // message.
    EXPECT_EQ(c.result.error().text().rfind(c.text, 0), 0u) << c.result.error().text();
    EXPECT_TRUE(c.result.error().text().ends_with(limit)) << c.result.error().text();
  }
}

}  // namespace
}  // namespace quarn
