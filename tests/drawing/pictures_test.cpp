// Picture references and background pictures of DrawingML and VML parts.
#include "drawing/pictures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quarn::drawing {
namespace {

using Ids = std::vector<std::string>;
using Descr = std::map<std::string, std::string>;

// Copies the unordered map into an ordered one, so EXPECT_EQ compares contents without depending
// on hash order and prints a failure in key order.
Descr sorted(const std::unordered_map<std::string, std::string>& m) { return Descr(m.begin(), m.end()); }

// Builds a Word inline drawing whose docPr carries descr only when the argument is non-empty. The
// inner pic:cNvPr always has descr="", so each case also shows that an empty description read
// after docPr does not replace it.
std::string drawing(const std::string& descr, const std::string& blip) {
  return "<w:drawing><wp:inline><wp:docPr id=\"1\" name=\"P\"" + (descr.empty() ? std::string() : " descr=\"" + descr + "\"") +
         "/><a:graphic><a:graphicData><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"x\" descr=\"\"/></pic:nvPicPr>"
         "<pic:blipFill>" + blip + "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>";
}

// ordered_ids lists every embedded reference in document order, repeats included. descriptions
// maps each id to one text, and the first text found wins.
TEST(ScanPictures, OrderAndDescriptions) {
  struct Case {
    const char* name;
    std::string xml;
    Ids ids;
    Descr descriptions;
  };
  // A pending description is dropped when its drawing or shape ends without a picture. A linked
  // blip (r:link) is not listed and hands its description to the next embedded blip. A bullet blip
  // uses the description up without recording it. A whitespace-only description leaves the earlier
  // one standing. Entities are decoded but spaces are kept. An ill-formed end tag stops the scan
  // but keeps what came before.
  const Case cases[] = {
      {"description of the drawing", "<w:body>" + drawing("A cat", "<a:blip r:embed=\"rId5\"/>") + "</w:body>", {"rId5"}, {{"rId5", "A cat"}}},
      {"first description stays", "<w:body>" + drawing("one", "<a:blip r:embed=\"rId5\"/>") + drawing("two", "<a:blip r:embed=\"rId5\"/>") + "</w:body>",
       {"rId5", "rId5"}, {{"rId5", "one"}}},
      {"description does not pass into the next drawing",
       "<w:body><w:drawing><wp:docPr descr=\"lost\"/></w:drawing>" + drawing("", "<a:blip r:embed=\"rId2\"/>") + "</w:body>", {"rId2"}, {}},
      {"description ends with its shape",
       "<p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" descr=\"shape\"/></p:nvSpPr></p:sp><p:pic><p:nvPicPr><p:cNvPr id=\"3\"/></p:nvPicPr>"
       "<p:blipFill><a:blip r:embed=\"rId1\"/></p:blipFill></p:pic></p:spTree>",
       {"rId1"}, {}},
      {"linked picture hands its description on",
       "<p:spTree><p:pic><p:nvPicPr><p:cNvPr id=\"2\" descr=\"waits\"/></p:nvPicPr><p:blipFill><a:blip r:link=\"rId9\"/></p:blipFill></p:pic>"
       "<p:pic><p:nvPicPr><p:cNvPr id=\"3\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId4\"/></p:blipFill></p:pic></p:spTree>",
       {"rId4"}, {{"rId4", "waits"}}},
      {"bullet picture uses the description up",
       "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" descr=\"d\"/></p:nvSpPr><p:txBody><a:p><a:pPr><a:buBlip><a:blip r:embed=\"rId3\"/></a:buBlip></a:pPr></a:p></p:txBody>"
       "<a:blip r:embed=\"rId6\"/></p:sp>",
       {"rId3", "rId6"}, {}},
      {"blank description ignored", "<x><xdr:cNvPr descr=\"kept\"/><xdr:cNvPr descr=\" &#9; \"/><a:blip r:embed=\"rId1\"/></x>", {"rId1"}, {{"rId1", "kept"}}},
      {"description decoded, untrimmed", "<x><wp:docPr descr=\" a &amp; b\"/><a:blip r:embed=\"rId1\"/></x>", {"rId1"}, {{"rId1", " a & b"}}},
      {"broken part keeps what came before",
       "<w:body>" + drawing("a", "<a:blip r:embed=\"rId1\"/>") + drawing("b", "<a:blip r:embed=\"rId2\"/>") + "</w:nope><a:blip r:embed=\"rId3\"/>",
       {"rId1", "rId2"}, {{"rId1", "a"}, {"rId2", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refs = scan_pictures(c.xml);
    // Even the ill-formed case must succeed; a failure here means the scan returned an error
    // instead of partial results.
    ASSERT_TRUE(refs) << refs.error().message();
    EXPECT_EQ(refs->ordered_ids, c.ids);
    EXPECT_EQ(sorted(refs->descriptions), c.descriptions);
  }
}

// An svgBlip or imgLayer inside a blip's extLst is listed right after its host and mapped to it
// with its role. An svgBlip outside any blip (rId10, rId12) is neither listed nor mapped.
TEST(ScanPictures, Companions) {
  const PictureRefs refs =
      scan_pictures(
          "<x><a:blip r:embed=\"rId7\"><a:extLst><a:ext><asvg:svgBlip r:embed=\"rId8\"/></a:ext>"
          "<a:ext><a14:imgProps><a14:imgLayer r:embed=\"rId9\"/></a14:imgProps></a:ext></a:extLst></a:blip>"
          "<asvg:svgBlip r:embed=\"rId10\"/><a:blip r:embed=\"rId11\"/><asvg:svgBlip r:embed=\"rId12\"/></x>")
          .value();
  EXPECT_EQ(refs.ordered_ids, (Ids{"rId7", "rId8", "rId9", "rId11"}));
  // Only the two nested companions are mapped; rId11, a plain blip, gets no entry.
  ASSERT_EQ(refs.companions.size(), 2u);
  EXPECT_EQ(refs.companions.at("rId8"), std::make_pair(model::ResourceRole::Alternate, std::string("rId7")));
  EXPECT_EQ(refs.companions.at("rId9"), std::make_pair(model::ResourceRole::Layer, std::string("rId7")));
}

// The picture is the first one inside a background element: a VML fill or imagedata r:id, or a
// DrawingML blip under p:bg. A fill without r:id is passed over. A bgRef, a blip outside the
// background, and a blip after a nested v:background closes all give none. Ill-formed XML gives
// none rather than an error.
TEST(BackgroundPicture, Cases) {
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"VML fill", "<w:document><w:background w:color=\"FFFFFF\"><v:background id=\"b\"><v:fill r:id=\"rId9\" type=\"frame\"/></v:background></w:background></w:document>", "rId9"},
      {"slide blip", "<p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/></a:blipFill></p:bgPr></p:bg></p:cSld>", "rId2"},
      {"background reference only", "<p:cSld><p:bg><p:bgRef idx=\"1001\"/></p:bg></p:cSld>", std::nullopt},
      {"blip outside the background", "<p:cSld><a:blip r:embed=\"rId2\"/><p:bg/></p:cSld>", std::nullopt},
      {"fill without id then imagedata", "<w:background><v:fill color=\"red\"/><v:imagedata r:id=\"rId4\"/></w:background>", "rId4"},
      {"left after nested background ends", "<w:background><v:background></v:background><a:blip r:embed=\"rId1\"/></w:background>", std::nullopt},
      {"ill-formed", "<w:background><v:fill></w:background>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(background_picture(c.xml), c.id);
  }
}

}  // namespace
}  // namespace quarn::drawing
