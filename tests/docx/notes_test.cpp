// Footnote and endnote parts read into note texts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "container/relationships.h"
#include "docx/notes.h"
#include "docx/numbering.h"
#include "docx/styles.h"

namespace quarn::docx {
namespace {

// Wraps note elements in a footnotes root that declares the w namespace.
std::string footnotes(std::string_view body) {
  return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">{}</w:footnotes>)",
                     body);
}

using Texts = std::map<std::string, std::string>;

// Each note's paragraphs as accepted plain text, one line each.
Texts read_texts(std::string_view part, std::string_view element = "w:footnote") {
  // Notes are parsed with empty styles, numbering and relationships.
  StyleMap styles;
  NumberingMap numbering;
  container::Relationships rels;
  Texts out;
  auto notes = parse_notes_xml(part, element, styles, numbering, rels);
  // Every case must parse, even the empty part and the one with another prefix.
  EXPECT_TRUE(notes);
  if (!notes) return out;
  for (const auto& [id, note] : *notes) {
    std::string text;
    // Paragraphs become lines joined by '\n', each taken as plain text.
    for (const model::Paragraph& p : note.paragraphs) {
      if (!text.empty()) text += '\n';
      text += p.plain_text();
    }
    out.emplace(id, std::move(text));
  }
  return out;
}

TEST(NotesPart, Texts) {
  struct Case {
    const char* name;
    std::string text;
    Texts want;
  };
  // The separator and continuationSeparator notes are skipped, while continuationNotice id 5 is
  // kept. Whitespace-only text gives no entry. Ends are trimmed, \r\n becomes \n and tabs stay.
  // The empty <w:p/> adds no line. &amp; and &#x2014; are decoded, but &foo; stays as written. A
  // note with no id is dropped, and the later of two id 7 notes wins, without deleted text or
  // instructions. A broken part keeps only the notes completed before the break. Elements under x:
  // give no notes.
  const Case cases[] = {
      {"separators skipped",
       footnotes(R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:t>sep</w:t></w:r></w:p></w:footnote>
         <w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:t>cont</w:t></w:r></w:p></w:footnote>
         <w:footnote w:type="continuationNotice" w:id="5"><w:p><w:r><w:t>notice</w:t></w:r></w:p></w:footnote>
         <w:footnote w:id="1"><w:p><w:r><w:t>One</w:t></w:r></w:p></w:footnote>)"),
       {{"1", "One"}, {"5", "notice"}}},
      {"space only gives no entry", footnotes(R"(<w:footnote w:id="2"><w:p><w:r><w:t xml:space="preserve"> </w:t></w:r></w:p></w:footnote>)"), {}},
      {"paragraphs and runs joined, ends trimmed",
       footnotes("<w:footnote w:id=\"3\"><w:p><w:r><w:t xml:space=\"preserve\">  First \r\nline</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>Second</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\"> end  </w:t></w:r></w:p></w:footnote>"),
       {{"3", "First \nline\nSecond\t end"}}},
      {"paragraphs set apart by one space",
       footnotes("<w:footnote w:id=\"3\"><w:p><w:r><w:t>note.</w:t></w:r></w:p><w:p><w:r><w:t>Second</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t xml:space=\"preserve\">ends in a space </w:t></w:r></w:p><w:p/><w:p><w:r><w:t>&amp; more</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>last</w:t></w:r></w:p></w:footnote>"),
       {{"3", "note.\nSecond\nends in a space \n& more\nlast"}}},
      {"references", footnotes(R"(<w:footnote w:id="4"><w:p><w:r><w:t>A &amp; B &#x2014; &foo;</w:t></w:r></w:p></w:footnote>)"),
       {{"4", "A & B \u2014 &foo;"}}},
      {"no id, duplicate id, deleted text and instructions",
       footnotes(R"(<w:footnote><w:p><w:r><w:t>lost</w:t></w:r></w:p></w:footnote>
         <w:footnote w:id="7"><w:p><w:r><w:t>old</w:t></w:r></w:p></w:footnote>
         <w:footnote w:id="7"><w:p><w:r><w:t>new</w:t></w:r><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>
           <w:r><w:instrText> PAGE </w:instrText></w:r></w:p></w:footnote>)"),
       {{"7", "new"}}},
      {"truncated part keeps completed notes",
       footnotes(R"(<w:footnote w:id="1"><w:p><w:r><w:t>a</w:t></w:r></w:p></w:footnote><w:footnote w:id="2"><w:p><w:r><w:t>b</w:t></w:r></w:p></w:footnote><w:footnote w:id="3"><w:p><w:r><w:t>c</w:t></w:r></w:p></w:foo)"),
       {{"1", "a"}, {"2", "b"}}},
      {"mismatched end tag keeps completed notes",
       footnotes(R"(<w:footnote w:id="1"><w:p><w:r><w:t>a</w:t></w:r></w:p></w:footnote><w:footnote w:id="2"><w:p><w:r><w:t>b</w:p></w:footnote>)"),
       {{"1", "a"}}},
      {"another prefix", R"(<x:footnotes><x:footnote x:id="1"><x:p><x:r><x:t>a</x:t></x:r></x:p></x:footnote></x:footnotes>)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_texts(c.text), c.want);
  }
  // Endnotes use the same parser, with "w:endnote" as the element name.
  EXPECT_EQ(read_texts(R"(<w:endnotes><w:endnote w:id="2"><w:p><w:r><w:t>E</w:t></w:r></w:p></w:endnote></w:endnotes>)", "w:endnote"),
            (Texts{{"2", "E"}}));
  // An empty part parses successfully to no notes.
  EXPECT_TRUE(read_texts("").empty());
}

}  // namespace
}  // namespace quarn::docx
