// Word equations come out as TeX: "$…$" within a line, "$$…$$" on a line of their own, written so
// that a Markdown reader leaves the TeX as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/readback.h"
#include "docx/docx_markdown_support.h"
#include "quarn.h"

namespace quarn::docx_markdown {
namespace {

// The three outputs of one document: Markdown, quarn_to_text and quarn_plain_text.
struct Written {
  std::string markdown;
  std::string text;
  std::string plain;
};

// Builds a minimal package holding only the document part, content types and package
// relationships. A parse failure returns a marker string, so the Markdown checks fail with it
// shown.
Written written_of(const std::string& body) {
  ts::PackageParts parts{{"word/document.xml", ts::word_document(body)}};
  parts.emplace_back("[Content_Types].xml", ts::kWordContentTypes);
  parts.emplace_back("_rels/.rels", ts::kWordPackageRels);
  const std::vector<std::uint8_t> zip = ts::make_zip(parts);
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  if (!doc) return {"<parse failed>", "", ""};
  Written out{take(quarn_to_markdown(doc, 0)), take(quarn_to_text(doc)), take(quarn_plain_text(doc))};
  quarn_free_document(doc);
  return out;
}

std::string mr(const std::string& t) { return "<m:r><m:t>" + t + "</m:t></m:r>"; }
std::string e(const std::string& inner) { return "<m:e>" + inner + "</m:e>"; }
std::string math(const std::string& inner) { return "<m:oMath>" + inner + "</m:oMath>"; }
// oMathPara inside its own paragraph makes a display equation, written as $$…$$. A bare oMath
// inside a paragraph is written inline.
std::string display(const std::string& inner) { return para("<m:oMathPara>" + math(inner) + "</m:oMathPara>"); }

TEST(WordMath, EquationsAreTexThatMarkdownKeeps) {
  // "E = m" followed by c with superscript 2 reads as "E = mc^{2}".
  const std::string e_mc2 = mr("E = m") + "<m:sSup>" + e(mr("c")) + "<m:sup>" + mr("2") + "</m:sup></m:sSup>";
  // An nary without chr is an integral, and ∞ becomes \infty. In the Markdown its subscript
  // underscore is escaped as "\_", and read-back removes the backslash.
  const std::string integral =
      R"(<m:nary><m:naryPr><m:limLoc m:val="subSup"/></m:naryPr><m:sub>)" + mr("0") + "</m:sub><m:sup>" + mr("∞") +
      "</m:sup>" + e(mr("f(x)dx")) + "</m:nary>";
  const std::string sum = R"(<m:nary><m:naryPr><m:chr m:val="∑"/></m:naryPr><m:sub>)" + mr("i=1") + "</m:sub><m:sup>" +
                          mr("n") + "</m:sup>" + e(mr("a") + "<m:sSub>" + e(mr("x")) + "<m:sub>" + mr("i") +
                          "</m:sub></m:sSub>") + "</m:nary>";
  const std::string fraction = "<m:f><m:num>" + mr("α") + "</m:num><m:den>" + mr("β≤γ") + "</m:den></m:f>";
  // degHide drops the degree, giving \sqrt{x+1}. A shown degree 3 gives \sqrt[3]{y}.
  const std::string root = "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" + e(mr("x+1")) + "</m:rad>" +
                           "<m:rad><m:deg>" + mr("3") + "</m:deg>" + e(mr("y")) + "</m:rad>";
  // Square delimiters give \left[…\right]. In the Markdown, & becomes "\&" and the row break "\\"
  // gains one more backslash, so a reader restores the plain TeX.
  const std::string matrix = R"(<m:d><m:dPr><m:begChr m:val="["/><m:endChr m:val="]"/></m:dPr><m:e><m:m>)"
                             "<m:mr>" + e(mr("a")) + e(mr("b")) + "</m:mr><m:mr>" + e(mr("c")) + e(mr("d")) +
                             "</m:mr></m:m></m:e></m:d>";
  // The combining overline accent gives \bar{v}, and a top bar gives \overline{w}.
  const std::string function = "<m:func><m:fName>" + mr("sin") + "</m:fName>" + e(mr("θ")) + "</m:func>" + mr("×") +
                               R"(<m:acc><m:accPr><m:chr m:val="̅"/></m:accPr>)" + e(mr("v")) + "</m:acc>" +
                               R"(<m:bar><m:barPr><m:pos m:val="top"/></m:barPr>)" + e(mr("w")) + "</m:bar>";
  // Two elements inside braces are joined by "|". The underscore in x_1 is escaped in the
  // Markdown.
  const std::string set = R"(<m:d><m:dPr><m:begChr m:val="{"/><m:endChr m:val="}"/></m:dPr>)" + e(mr("x_1")) +
                          e(mr("*y")) + "</m:d>";
  struct Case {
    const char* name;
    std::string body;
    std::string markdown;  // what the Markdown holds
    std::string tex;       // the TeX a Markdown reader reads back
  };
  const Case cases[] = {
      {"inline superscript", para(run("The formula ") + math(e_mc2) + run(" is inline")),
       "The formula $E = mc^{2}$ is inline", "E = mc^{2}"},
      {"display integral", display(integral), "$$\\int\\_{0}^{\\infty} f(x)dx$$", "\\int_{0}^{\\infty} f(x)dx"},
      {"sum and subscript", display(sum), "$$\\sum\\_{i=1}^{n} ax\\_{i}$$", "\\sum_{i=1}^{n} ax_{i}"},
      {"fraction", para(math(fraction)), "$\\frac{\\alpha}{\\beta\\leq\\gamma}$", "\\frac{\\alpha}{\\beta\\leq\\gamma}"},
      {"radicals", para(math(root)), "$\\sqrt{x+1}\\sqrt[3]{y}$", "\\sqrt{x+1}\\sqrt[3]{y}"},
      {"matrix", display(matrix),
       "$$\\left[\\begin{matrix} a \\& b \\\\\\ c \\& d \\end{matrix}\\right]$$",
       "\\left[\\begin{matrix} a & b \\\\ c & d \\end{matrix}\\right]"},
      {"function, accent, bar", para(math(function)), "", "\\sin{\\theta}\\times\\bar{v}\\overline{w}"},
      {"braces and markup characters", para(math(set)), "", "\\left\\{x\\_1|*y\\right\\}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written out = written_of(c.body);
    // When the markdown field is empty, the exact Markdown check is skipped and only the TeX
    // checks below run.
    if (!c.markdown.empty()) {
      EXPECT_NE(out.markdown.find(c.markdown), std::string::npos) << out.markdown;
    }
    // The TeX must survive a Markdown reader unchanged. The text and plain-text outputs must hold
    // the same unescaped TeX.
    EXPECT_NE(render::readback::read_back(out.markdown).text.find(c.tex), std::string::npos)
        << out.markdown << "\nread back: " << render::readback::read_back(out.markdown).text;
    EXPECT_NE(out.text.find(c.tex), std::string::npos) << out.text;
    EXPECT_NE(out.plain.find(c.tex), std::string::npos) << out.plain;
  }
}

TEST(WordMath, DisplayStandsOnItsOwnLineAndDeepNestingKeepsItsText) {
  const Written out = written_of(para(run("Before")) + display(mr("x")) + para(run("After")));
  // The display equation sits between two paragraphs on a line of its own.
  EXPECT_NE(out.markdown.find("\n$$x$$\n"), std::string::npos) << out.markdown;

  // Nesting far beyond the bound: the innermost text is still there, and nothing overflows.
  std::string nested = mr("deep");
  // Each pass puts the previous expression into a fraction's numerator over 1, so "deep" ends up
  // 300 fractions down.
  for (int i = 0; i < 300; ++i) nested = "<m:f><m:num>" + nested + "</m:num><m:den>" + mr("1") + "</m:den></m:f>";
  const Written deep = written_of(para(math(nested)));
  EXPECT_NE(deep.markdown.find("deep"), std::string::npos);
  EXPECT_NE(deep.plain.find("deep"), std::string::npos);
}

}  // namespace
}  // namespace quarn::docx_markdown
