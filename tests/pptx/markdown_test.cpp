// Presentations through the C interface: list items in Markdown (read back with md4c) and no prompt
// text of layouts and masters in any text output.
#include <gtest/gtest.h>
#include <md4c-html.h>

#include <string>
#include <vector>

#include "pptx/deck.h"
#include "quarn.h"

namespace quarn::pptx {
namespace {

using testing::kNs;
using testing::para;
using testing::shape;

// Copies a string returned by the C interface and passes it back to quarn_free_string, so each
// output is released once the test holds its own copy; a null result becomes the text "<null>", so
// a failing call shows up in the comparisons instead of being read as a C string.
std::string take(char* s) {
  std::string out = s != nullptr ? s : "<null>";
  quarn_free_string(s);
  return out;
}

// Renders the Markdown to HTML with md4c using default parser and renderer flags, so the tests
// check list structure as a CommonMark reader sees it rather than the writer's exact markers and
// spacing; the callback appends each chunk to `out`.
std::string html(const std::string& md) {
  std::string out;
  md_html(
      md.data(), static_cast<MD_SIZE>(md.size()),
      [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out, 0, 0);
  return out;
}

// A master whose body style bullets level 1, numbers level 2 "a)" and bullets level 3, whose title
// and body placeholders hold the usual prompt texts, and a layout that repeats them in French.
testing::Parts deck(const std::vector<std::string>& slides) {
  // The title style turns bullets off; the body style gives lvl 0 a bullet, lvl 1 "a)" numbering
  // and lvl 2 a dash, so slide body paragraphs with no bullet properties of their own take their
  // list kind from their lvl.
  const std::string master =
      std::string("<p:sldMaster") + kNs + "><p:cSld><p:spTree>" +
      shape(para("Click to edit Master title style"), R"( type="title")") +
      shape(para("Click to edit Master text styles") + "<a:p><a:pPr lvl=\"1\"/><a:r><a:t>Second level</a:t></a:r></a:p>",
            R"( type="body" idx="1")") +
      "</p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr><a:buNone/></a:lvl1pPr></p:titleStyle><p:bodyStyle>"
      R"(<a:lvl1pPr><a:buChar char="&#8226;"/></a:lvl1pPr><a:lvl2pPr><a:buAutoNum type="alphaLcParenR"/></a:lvl2pPr>)"
      R"(<a:lvl3pPr><a:buChar char="&#8211;"/></a:lvl3pPr></p:bodyStyle></p:txStyles></p:sldMaster>)";
  // The layout repeats the master's title and body placeholders with different prompt text, so a
  // leak from the layout can be told apart from a leak from the master.
  const std::string layout = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree>" +
                             shape(para("Cliquez pour modifier le style du titre"), R"( type="title")") +
                             shape(para("Modifiez les styles du texte"), R"( type="body" idx="1")") +
                             "</p:spTree></p:cSld></p:sldLayout>";
  std::vector<std::string> trees;
  for (const std::string& tree : slides) trees.push_back(testing::slide(tree));
  // The extra map replaces the default empty master and layout from deck_parts with the two built
  // here.
  return testing::deck_parts(trees, {{"ppt/slideMasters/slideMaster1.xml", master},
                                     {"ppt/slideLayouts/slideLayout1.xml", layout}});
}

// The three text renderings of one parsed package, each taken through the C interface.
struct Outputs {
  std::string markdown, text, plain;
};

// On a parse failure the expectation reports quarn_last_error and empty strings come back, so
// later assertions fail with messages instead of touching a null document.
Outputs outputs(const testing::Parts& parts) {
  const std::vector<std::uint8_t> bytes = testing::zip(parts);
  QuarnDocument* doc = quarn_parse_bytes(bytes.data(), bytes.size());
  EXPECT_NE(doc, nullptr) << quarn_last_error();
  if (doc == nullptr) return {};
  Outputs out{take(quarn_to_markdown(doc, 0)), take(quarn_to_text(doc)), take(quarn_plain_text(doc))};
  // All three outputs are copied by take before the document is freed.
  quarn_free_document(doc);
  return out;
}

// `extra` goes inside a:pPr, for example a buAutoNum that overrides the master's list style for
// that paragraph alone.
std::string leveled(int level, const std::string& text, const std::string& extra = "") {
  return "<a:p><a:pPr lvl=\"" + std::to_string(level) + "\">" + extra + "</a:pPr><a:r><a:t>" + text +
         "</a:t></a:r></a:p>";
}

TEST(PptxMarkdown, ListsNumbersAndNesting) {
  // Through the master's body style, lvl 0 is bulleted, lvl 1 numbered and lvl 2 bulleted; the
  // last two paragraphs override this with arabicPeriod numbering from 5.
  const std::string body = leveled(0, "Plan") + leveled(1, "Step one") + leveled(1, "Step two") +
                           leveled(2, "Detail") + leveled(1, "Step three") + leveled(0, "Review") +
                           leveled(0, "Fifth", R"(<a:buAutoNum type="arabicPeriod" startAt="5"/>)") +
                           leveled(0, "Sixth", R"(<a:buAutoNum type="arabicPeriod" startAt="5"/>)");
  const Outputs out = outputs(deck({shape(para("Agenda"), R"( type="title")") + shape(body, R"( type="body" idx="1")")}));
  // Plan's lvl 1 children become an ordered list nested in its item, and Detail nests under Step
  // two; the startAt=5 paragraphs form their own list starting at 5, kept apart from the bullet
  // list by an HTML comment that md4c passes through as "<!-- -->".
  EXPECT_EQ(html(out.markdown),
            "<h2>Slide 1</h2>\n<h1>Agenda</h1>\n"
            "<ul>\n<li>Plan<ol>\n<li>Step one</li>\n<li>Step two<ul>\n<li>Detail</li>\n</ul>\n</li>\n"
            "<li>Step three</li>\n</ol>\n</li>\n<li>Review</li>\n</ul>\n<!-- -->\n"
            "<ol start=\"5\">\n<li>Fifth</li>\n<li>Sixth</li>\n</ol>\n")
      << out.markdown;
  // The text output shows Step two as the second lvl 1 item, indented two spaces and numbered
  // "2.", not with the master's "a)" letters.
  EXPECT_NE(out.text.find("  2. Step two"), std::string::npos) << out.text;
}

TEST(PptxMarkdown, EmptyPlaceholdersShowNoPromptText) {
  // Both shapes are title and body placeholders matching the layout's and master's, and the body's
  // only paragraph has lvl 1 and no runs, so any inherited text would bring in prompt strings.
  const std::string empty_title = shape("", R"( type="title")");
  const std::string empty_body = shape("<a:p><a:pPr lvl=\"1\"/><a:endParaRPr/></a:p>", R"( type="body" idx="1")");
  // The second slide has its own title, which must still appear, so the test cannot pass just by
  // dropping all placeholder text.
  const Outputs out = outputs(deck({empty_title + empty_body, shape(para("Own title"), R"( type="title")") + empty_body}));
  for (const std::string* s : {&out.markdown, &out.text, &out.plain}) {
    SCOPED_TRACE(*s);
    // Checks the master's English prompts, including its second-level paragraph, and the layout's
    // French ones.
    for (const char* prompt : {"Click to edit", "Second level", "Cliquez", "Modifiez"})
      EXPECT_EQ(s->find(prompt), std::string::npos) << prompt;
    EXPECT_NE(s->find("Own title"), std::string::npos);
  }
}

// A text field is a run: its stored text with its run properties, in slides, tables and notes and in
// every output. A slide-number field shows the slide's number, counted from the presentation's
// first slide number; on a notes page, the number of the notes' slide.
TEST(PptxMarkdown, FieldsAreRuns) {
  // Builds an a:fld with a fixed id, a type, run properties and stored text; `rpr` defaults to an
  // rPr carrying only a lang attribute.
  const auto fld = [](const std::string& type, const std::string& text, const std::string& rpr = "<a:rPr lang=\"en-US\"/>") {
    return "<a:fld id=\"{5C1D}\" type=\"" + type + "\">" + rpr + "<a:pPr/><a:t>" + text + "</a:t></a:fld>";
  };
  const auto r = [](const std::string& text) { return "<a:r><a:t>" + text + "</a:t></a:r>"; };
  // The slide-number field stores an escaped "<#>" and the date and time fields store fixed texts;
  // the expected outputs keep the date texts as stored but replace the slide-number text with the
  // slide's computed number.
  const std::string sentence = "<a:p>" + r("on slide ") + fld("slidenum", "&lt;#&gt;") + r(" dated ") +
                               fld("datetime1", "12/15/26") + r(" at ") + fld("datetime12", "05:34:16 PM") + r(".") +
                               "</a:p>";
  // A one-cell table whose field stores "9"; the expected "Slide 2" shows the number is computed,
  // not read from the stored text.
  const std::string cell =
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:bodyPr/><a:p>" + r("Slide ") +
      fld("slidenum", "9") + "</a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // The notes page holds a date placeholder, a body, and a slide-number placeholder; their stored
  // "7"s differ from the real number, so expecting "2" shows the body's field is computed for the
  // notes' slide.
  const std::string notes =
      std::string("<p:notes") + kNs + "><p:cSld><p:spTree>" +
      shape("<a:p>" + fld("datetime1", "10/23/2007") + "</a:p>", R"( type="dt" idx="1")") +
      shape("<a:p>" + r("See slide ") + fld("slidenum", "7") + r(" again.") + "</a:p>", R"( type="body" idx="1")") +
      shape("<a:p>" + fld("slidenum", "7") + "</a:p>", R"( type="sldNum" idx="5")") + "</p:spTree></p:cSld></p:notes>";
  // Each case replaces only the deck's second slide; the first slide and the notes part are the
  // same in every case.
  struct Case {
    const char* name;
    std::string tree;  // of the deck's second slide
    std::string first_slide_number;  // the presentation's attribute, or none when empty
    std::string plain;               // the second slide's plain text
    std::string markdown;            // a line of the Markdown
  };
  // With no firstSlideNum the second slide is 2; "0" starts counting at 0, giving 1; "-3" is not
  // read and the count falls back to giving 2; a bold rPr makes "**2**" in Markdown; a field with
  // no text still gives 2.
  const Case cases[] = {
      {"slide number, date and time", shape(sentence), "", "on slide 2 dated 12/15/26 at 05:34:16 PM.",
       "on slide 2 dated 12/15/26 at 05:34:16 PM."},
      {"counted from the first slide number", shape(sentence), "0", "on slide 1 dated 12/15/26 at 05:34:16 PM.",
       "on slide 1 dated 12/15/26 at 05:34:16 PM."},
      {"a first slide number that does not read", shape(sentence), "-3", "on slide 2 dated 12/15/26 at 05:34:16 PM.",
       "on slide 2 dated 12/15/26 at 05:34:16 PM."},
      {"run properties", shape("<a:p>" + r("Page ") + fld("slidenum", "9", R"(<a:rPr b="1"/>)") + "</a:p>"), "", "Page 2",
       "Page **2**"},
      {"a field of one empty tag", shape(R"(<a:p><a:fld id="{1}" type="slidenum"/></a:p>)"), "", "2", "2"},
      {"the slide-number placeholder", shape("<a:p>" + fld("slidenum", "9") + "</a:p>", R"( type="sldNum" idx="12")"), "",
       "2", "2"},
      {"in a table cell", cell, "", "Slide 2", "| Slide 2 |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first slide is plain "First", so the plain text starts with "First\n\n" before the
    // second slide's text.
    testing::Parts parts = deck({shape(para("First")), c.tree});
    parts["ppt/notesSlides/notesSlide2.xml"] = notes;
    // Replaces slide 2's default relationship part, which names only the layout, with one that
    // also names the notes part.
    parts["ppt/slides/_rels/slide2.xml.rels"] =
        testing::rels({{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                       {"rIdN", "notesSlide", "../notesSlides/notesSlide2.xml"}});
    // The first '>' in the presentation part ends its start tag, since deck_parts writes no XML
    // declaration there and kNs contains no '>', so the attribute lands inside p:presentation.
    if (!c.first_slide_number.empty()) {
      std::string& presentation = parts["ppt/presentation.xml"];
      presentation.insert(presentation.find('>'), " firstSlideNum=\"" + c.first_slide_number + "\"");
    }
    const Outputs out = outputs(parts);
    // The plain text must match exactly; Markdown and text only need to contain the expected line.
    EXPECT_EQ(out.plain, "First\n\n" + c.plain);
    EXPECT_NE(out.markdown.find(c.markdown), std::string::npos) << out.markdown;
    EXPECT_NE(out.text.find(c.plain), std::string::npos) << out.text;
    // The notes show the body's field, and neither the page's date nor its number.
    const std::string number = c.first_slide_number == "0" ? "1" : "2";
    // The notes body's field follows the same numbering, showing 1 only when the first slide
    // number is "0".
    EXPECT_NE(out.markdown.find("> **Notes:**\n> See slide " + number + " again."), std::string::npos) << out.markdown;
    EXPECT_NE(out.text.find("Notes:\nSee slide " + number + " again."), std::string::npos) << out.text;
    // The notes page's date placeholder text must not appear.
    EXPECT_EQ(out.markdown.find("10/23/2007"), std::string::npos) << out.markdown;
  }
}

}  // namespace
}  // namespace quarn::pptx
