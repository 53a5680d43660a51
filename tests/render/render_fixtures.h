// Small builders for paragraphs, runs and tables used by the renderer tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/document.h"

namespace quarn::render::fixtures {

// Each builder starts from a default-constructed model value and sets only the named fields;
// everything else keeps the model's defaults.
inline model::TextRun run(std::string text) {
  model::TextRun r;
  r.text = std::move(text);
  return r;
}
inline model::TextRun bold(std::string text) {
  auto r = run(std::move(text));
  r.style.bold = true;
  return r;
}
inline model::TextRun italic(std::string text) {
  auto r = run(std::move(text));
  r.style.italic = true;
  return r;
}
inline model::TextRun linked(std::string text, std::string url) {
  auto r = run(std::move(text));
  r.hyperlink = std::move(url);
  return r;
}
// The run carries only the note label and no text; the renderers write it as [^label], as the
// expected outputs of the end-to-end tests show.
inline model::TextRun note_ref(std::string label) {
  model::TextRun r;
  r.note = std::move(label);
  return r;
}

inline model::Paragraph para(std::vector<model::TextRun> runs) {
  model::Paragraph p;
  p.runs = std::move(runs);
  return p;
}
// The string overload lets tests write para("x"), with Paragraph::with_text building the
// paragraph's content from the string.
inline model::Paragraph para(std::string text) { return model::Paragraph::with_text(std::move(text)); }

inline model::Paragraph heading(model::HeadingLevel level, std::vector<model::TextRun> runs) {
  auto p = para(std::move(runs));
  p.heading = level;
  return p;
}

// number may be std::nullopt, in which case the text renderer still writes "1."; the fourth
// ListInfo field is left empty.
inline model::Paragraph list_item(model::ListType type, std::uint8_t level, std::optional<std::uint32_t> number,
                                  std::string text) {
  auto p = para(std::move(text));
  p.list_info = model::ListInfo{type, level, number, std::nullopt};
  return p;
}

inline model::Cell cell(std::string text) { return model::Cell::with_text(std::move(text)); }
// For cells of several paragraphs, which the text renderer joins with a single space inside the
// cell.
inline model::Cell cell(std::vector<model::Paragraph> paragraphs) {
  model::Cell c;
  c.content = std::move(paragraphs);
  return c;
}

// header defaults to false; the text renderer draws the = rule only when the first row is the
// header.
inline model::Row row(model::CellList cells, bool header = false) {
  model::Row r;
  r.cells = std::move(cells);
  r.is_header = header;
  return r;
}

inline model::Table table(std::vector<model::Row> rows) {
  model::Table t;
  t.rows = std::move(rows);
  return t;
}

// Puts all blocks in one unnamed section, so no section title line appears in the output.
inline model::Document document(std::vector<model::Block> blocks) {
  model::Document d;
  model::Section s;
  s.content = std::move(blocks);
  d.sections.push_back(std::move(s));
  return d;
}

// The document of the end-to-end check: heading, bold word with a footnote, numbered list,
// header-row table, hyperlink, and the footnote's body.
inline model::Document sample_document() {
  model::Document d;
  model::Section s;
  s.content.emplace_back(heading(model::HeadingLevel::H1, {run("Intro")}));
  s.content.emplace_back(para({run("Hello "), bold("world"), note_ref("1")}));
  s.content.emplace_back(list_item(model::ListType::Numbered, 0, 1, "one"));
  s.content.emplace_back(list_item(model::ListType::Numbered, 0, 2, "two"));
  s.content.emplace_back(table({row({cell("A"), cell("B")}, true), row({cell("1"), cell("2")})}));
  s.content.emplace_back(para({linked("site", "https://example.com")}));
  // The note is a separate block at the end of the section, matched by the same label "1" that
  // note_ref("1") uses above.
  s.content.emplace_back(model::Note{"1", {para("Note text")}});
  d.sections.push_back(std::move(s));
  return d;
}

}  // namespace quarn::render::fixtures
