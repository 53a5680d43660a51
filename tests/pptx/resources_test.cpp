// Presentation media: one resource per file name, alt texts, companions and bullet pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pptx/deck.h"
#include "pptx/parser.h"

namespace quarn::pptx {
namespace {

using testing::kNs;
using testing::Parts;
using testing::Rel;
using testing::slide;

// The length 26 is passed explicitly because the literal holds NUL bytes, which would end a
// std::string built from a plain char pointer; every image part below uses these bytes, so each
// has the same size.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\x05\x08\x02\0\0\0", 26);

// Builds a picture whose blip embeds the relationship id; descr becomes the alt text the parser
// reports, and inner goes inside the blip, which is where svg_companion puts its extension.
std::string pic(const std::string& id, const std::string& descr = "", const std::string& inner = "") {
  return R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="p" descr=")" + descr +
         R"("/></p:nvPicPr><p:blipFill><a:blip r:embed=")" + id + R"(">)" + inner +
         "</a:blip></p:blipFill><p:spPr/></p:pic>";
}

// Adds an extension that names a second image, by relationship id, for the same blip; the parser
// reports that image with role Alternate and companion_of set to the main picture's file name,
// unless a slide also shows it as a picture of its own.
std::string svg_companion(const std::string& id) {
  return R"(<a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip xmlns:asvg="s" r:embed=")" + id +
         R"("/></a:ext></a:extLst>)";
}

// Opens the parts as a package and extracts only the resources, without a full parse; a failed
// extraction is recorded by a non-fatal EXPECT and gives an empty list, so the comparisons still
// run and show what is missing.
std::vector<model::Resource> resources(const Parts& parts) {
  auto parser = PptxParser::from_container(testing::package(parts));
  EXPECT_TRUE(parser) << parser.error().message();
  auto r = parser->extract_resources();
  EXPECT_TRUE(r) << r.error().message();
  return r ? std::move(*r) : std::vector<model::Resource>{};
}

// name|role|companion_of|alt text for each resource.
std::vector<std::string> show(const std::vector<model::Resource>& list) {
  std::vector<std::string> out;
  for (const model::Resource& r : list) {
    // Any role other than Primary or Alternate prints as "layer".
    const char* role = r.role == model::ResourceRole::Primary ? "primary"
                       : r.role == model::ResourceRole::Alternate ? "alternate"
                                                                  : "layer";
    out.push_back(r.filename.value_or("?") + "|" + role + "|" + r.companion_of.value_or("") + "|" +
                  r.alt_text.value_or(""));
  }
  return out;
}

TEST(PresentationResources, MediaOfTheSlides) {
  // Slide 1 shows image1.png, image10.png and logo.png with logo.svg as its companion; slide 2
  // points rId2 at a different part that also ends in image1.png, and shows logo.svg directly.
  Parts parts = testing::deck_parts(
      {slide(pic("rId2", "first cat") + pic("rId10", "") + pic("rId3", "logo", svg_companion("rId4"))),
       slide(pic("rId2", "second cat") + pic("rId4", "plain svg"))},
      {{"ppt/media/image1.png", kPng},
       {"ppt/media/image10.png", kPng},
       {"ppt/media/logo.png", kPng},
       {"ppt/media/logo.svg", "<svg/>"},
       {"ppt/embeddings/image1.png", "other bytes"},
       {"ppt/media/photo.wdp", "wdp"}});
  const Rel layout{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"};
  // Of the extra relationships, the external video, the missing file and the OLE object leave no
  // resource, while the hdphoto part does, even though no picture references it.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      testing::rels({layout,
                     {"rId2", "image", "../media/image1.png"},
                     {"rId10", "image", "../media/image10.png"},
                     {"rId3", "image", "../media/logo.png"},
                     {"rId4", "image", "../media/logo.svg"},
                     {"rId5", "video", "https://example.com/v.mp4", true},
                     {"rId6", "image", "../media/missing.png"},
                     {"rId7", "oleObject", "../embeddings/o.bin"},
                     {"rId8", "hdphoto", "../media/photo.wdp"}});
  parts["ppt/slides/_rels/slide2.xml.rels"] =
      testing::rels({layout, {"rId2", "image", "../embeddings/image1.png"}, {"rId4", "image", "../media/logo.svg"}});
  // Because slide 2 uses logo.svg as a picture of its own, it stays primary and takes slide 2's
  // description instead of becoming the logo's alternate.
  const auto list = resources(parts);
  // Ids in byte order: rId10 before rId2; the same file name is read once, the first description wins.
  EXPECT_EQ(show(list), (std::vector<std::string>{"image10.png|primary||", "image1.png|primary||first cat",
                                                  "logo.png|primary||logo", "logo.svg|primary||plain svg",
                                                  "photo.wdp|primary||"}));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[1].data.size(), kPng.size());  // from ppt/media, not ppt/embeddings
  // Width and height come from the image data, since the slide XML gives no pixel size.
  EXPECT_EQ(list[1].width, 4u);
  EXPECT_EQ(list[1].height, 5u);
}

// With only slide 1, logo.svg is reached solely through the companion extension, so it comes out
// as the alternate of logo.png with no alt text of its own.
TEST(PresentationResources, CompanionsOnlyUsedAsSuch) {
  Parts parts = testing::deck_parts({slide(pic("rId3", "logo", svg_companion("rId4")))},
                                    {{"ppt/media/logo.png", kPng}, {"ppt/media/logo.svg", "<svg/>"}});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      testing::rels({{"rId3", "image", "../media/logo.png"}, {"rId4", "image", "../media/logo.svg"}});
  EXPECT_EQ(show(resources(parts)),
            (std::vector<std::string>{"logo.png|primary||logo", "logo.svg|alternate|logo.png|"}));
}

// The picture bullet exists only in the master's body style, reached through the layout's body
// placeholder with idx 1; no slide relationship names image9.png, yet it is extracted through the
// master's relationships.
TEST(PresentationResources, InheritedBulletPictures) {
  const std::string body = R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr>)"
                           R"(<p:txBody><a:p><a:r><a:t>point</a:t></a:r></a:p></p:txBody></p:sp>)";
  const std::string master = std::string("<p:sldMaster") + kNs +
                             R"(><p:cSld><p:spTree/></p:cSld><p:txStyles><p:bodyStyle><a:lvl1pPr><a:buBlip>)"
                             R"(<a:blip r:embed="rId5"/></a:buBlip></a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>)";
  const std::string layout = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree>" +
                             R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr></p:sp>)" +
                             "</p:spTree></p:cSld></p:sldLayout>";
  Parts parts = testing::deck_parts(
      {slide(body)}, {{"ppt/slideMasters/slideMaster1.xml", master},
                      {"ppt/slideLayouts/slideLayout1.xml", layout},
                      {"ppt/slideMasters/_rels/slideMaster1.xml.rels", testing::rels({{"rId5", "image", "../media/image9.png"}})},
                      {"ppt/media/image9.png", kPng}});
  EXPECT_EQ(show(resources(parts)), std::vector<std::string>{"image9.png|primary||"});

  // The whole parse gives the paragraph the bullet and the document the resource.
  auto parser = PptxParser::from_container(testing::package(parts));
  ASSERT_TRUE(parser);
  auto doc = parser->parse();
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_TRUE(doc->resources.contains("image9.png"));
  // The paragraph sets no level, so it takes the master's first-level bullet, and the marker names
  // the resource by file name, the same key as in doc->resources.
  const auto& p = std::get<model::Paragraph>(doc->sections[0].content[0]);
  ASSERT_TRUE(p.list_info.has_value());
  EXPECT_EQ(p.list_info->marker_image, "image9.png");
}

// A deck with no slides yields an empty list rather than an error.
TEST(PresentationResources, NoSlidesNoResources) { EXPECT_TRUE(resources(testing::deck_parts({})).empty()); }

}  // namespace
}  // namespace quarn::pptx
