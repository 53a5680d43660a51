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

std::string take(char* s) {
  std::string out = s != nullptr ? s : "<null>";
  quarn_free_string(s);
  return out;
}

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
  const std::string master =
      std::string("<p:sldMaster") + kNs + "><p:cSld><p:spTree>" +
      shape(para("Click to edit Master title style"), R"( type="title")") +
      shape(para("Click to edit Master text styles") + "<a:p><a:pPr lvl=\"1\"/><a:r><a:t>Second level</a:t></a:r></a:p>",
            R"( type="body" idx="1")") +
      "</p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr><a:buNone/></a:lvl1pPr></p:titleStyle><p:bodyStyle>"
      R"(<a:lvl1pPr><a:buChar char="&#8226;"/></a:lvl1pPr><a:lvl2pPr><a:buAutoNum type="alphaLcParenR"/></a:lvl2pPr>)"
      R"(<a:lvl3pPr><a:buChar char="&#8211;"/></a:lvl3pPr></p:bodyStyle></p:txStyles></p:sldMaster>)";
  const std::string layout = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree>" +
                             shape(para("Cliquez pour modifier le style du titre"), R"( type="title")") +
                             shape(para("Modifiez les styles du texte"), R"( type="body" idx="1")") +
                             "</p:spTree></p:cSld></p:sldLayout>";
  std::vector<std::string> trees;
  for (const std::string& tree : slides) trees.push_back(testing::slide(tree));
  return testing::deck_parts(trees, {{"ppt/slideMasters/slideMaster1.xml", master},
                                     {"ppt/slideLayouts/slideLayout1.xml", layout}});
}

struct Outputs {
  std::string markdown, text, plain;
};

Outputs outputs(const testing::Parts& parts) {
  const std::vector<std::uint8_t> bytes = testing::zip(parts);
  QuarnDocument* doc = quarn_parse_bytes(bytes.data(), bytes.size());
  EXPECT_NE(doc, nullptr) << quarn_last_error();
  if (doc == nullptr) return {};
  Outputs out{take(quarn_to_markdown(doc, 0)), take(quarn_to_text(doc)), take(quarn_plain_text(doc))};
  quarn_free_document(doc);
  return out;
}

std::string leveled(int level, const std::string& text, const std::string& extra = "") {
  return "<a:p><a:pPr lvl=\"" + std::to_string(level) + "\">" + extra + "</a:pPr><a:r><a:t>" + text +
         "</a:t></a:r></a:p>";
}

TEST(PptxMarkdown, ListsNumbersAndNesting) {
  const std::string body = leveled(0, "Plan") + leveled(1, "Step one") + leveled(1, "Step two") +
                           leveled(2, "Detail") + leveled(1, "Step three") + leveled(0, "Review") +
                           leveled(0, "Fifth", R"(<a:buAutoNum type="arabicPeriod" startAt="5"/>)") +
                           leveled(0, "Sixth", R"(<a:buAutoNum type="arabicPeriod" startAt="5"/>)");
  const Outputs out = outputs(deck({shape(para("Agenda"), R"( type="title")") + shape(body, R"( type="body" idx="1")")}));
  EXPECT_EQ(html(out.markdown),
            "<h2>Slide 1</h2>\n<h1>Agenda</h1>\n"
            "<ul>\n<li>Plan<ol>\n<li>Step one</li>\n<li>Step two<ul>\n<li>Detail</li>\n</ul>\n</li>\n"
            "<li>Step three</li>\n</ol>\n</li>\n<li>Review</li>\n</ul>\n<!-- -->\n"
            "<ol start=\"5\">\n<li>Fifth</li>\n<li>Sixth</li>\n</ol>\n")
      << out.markdown;
  EXPECT_NE(out.text.find("  2. Step two"), std::string::npos) << out.text;
}

TEST(PptxMarkdown, EmptyPlaceholdersShowNoPromptText) {
  const std::string empty_title = shape("", R"( type="title")");
  const std::string empty_body = shape("<a:p><a:pPr lvl=\"1\"/><a:endParaRPr/></a:p>", R"( type="body" idx="1")");
  const Outputs out = outputs(deck({empty_title + empty_body, shape(para("Own title"), R"( type="title")") + empty_body}));
  for (const std::string* s : {&out.markdown, &out.text, &out.plain}) {
    SCOPED_TRACE(*s);
    for (const char* prompt : {"Click to edit", "Second level", "Cliquez", "Modifiez"})
      EXPECT_EQ(s->find(prompt), std::string::npos) << prompt;
    EXPECT_NE(s->find("Own title"), std::string::npos);
  }
}

}  // namespace
}  // namespace quarn::pptx
