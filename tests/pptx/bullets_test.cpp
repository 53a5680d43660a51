// Bullets of layouts and masters, and what slide shapes inherit of them.
#include <gtest/gtest.h>

#include <string>

#include "pptx/bullets.h"
#include "pptx/deck.h"
#include "pptx/parser.h"

namespace quarn::pptx {
namespace {

using testing::kNs;

// Relationship ids of the master part. Targets are relative to ppt/slideMasters/, so
// "../media/image6.png" is expected back as "ppt/media/image6.png". rId9 is left out, so a bullet
// that names it finds no target.
const Targets kMasterTargets{{"rId5", "../media/image2.png"}, {"rId6", "../media/image6.png"}};

// Builds a level element whose bullet is a picture given by relationship id. n is the 1-based
// number in the tag, so blip_level(1, ...) fills level 0 as printed by show.
std::string blip_level(int n, const std::string& id) {
  const std::string tag = "a:lvl" + std::to_string(n) + "pPr";
  return "<" + tag + "><a:buBlip><a:blip r:embed=\"" + id + "\"/></a:buBlip></" + tag + ">";
}
// Builds the same element with a character bullet "-". show prints it as "-" because it has no
// picture path.
std::string char_level(int n) {
  const std::string tag = "a:lvl" + std::to_string(n) + "pPr";
  return "<" + tag + "><a:buChar char=\"-\"/></" + tag + ">";
}
// Builds a shape whose nvPr holds `ph` and whose list style holds `levels`. An empty `ph` gives a
// shape that is not a placeholder.
std::string ph_shape(const std::string& ph, const std::string& levels) {
  return "<p:sp><p:nvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:txBody><a:lstStyle>" + levels +
         "</a:lstStyle></p:txBody></p:sp>";
}
// Wraps shapes and text styles in a slide master root that declares the namespaces in kNs.
std::string master(const std::string& shapes, const std::string& styles) {
  return std::string("<p:sldMaster") + kNs + "><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld><p:txStyles>" +
         styles + "</p:txStyles></p:sldMaster>";
}

// The level map as "level=file" pairs ("level=-" for a bullet that is not a picture).
std::string show(const LevelMap& m) {
  std::string out;
  // Walks every level in order and skips absent ones, so each printed pair ends with a space and
  // an empty map prints nothing.
  for (std::uint8_t l = 0; l < LevelMap::kLevels; ++l) {
    if (!m.has(l)) continue;
    const std::string* picture = m.at(l).picture_path();
    out += std::to_string(l) + "=" + (picture != nullptr ? *picture : "-") + " ";
  }
  return out;
}

TEST(Bullets, ScanPart) {
  // Three shapes: a typed, indexed body placeholder with a picture at level 0 and a character at
  // level 1; a plain shape; and a placeholder whose type holds an escaped ampersand and whose
  // bullet names the unknown rId9. In the body style, the buBlip after the self-closed lvl1pPr
  // lies outside any level.
  const std::string xml = master(
      ph_shape(R"(<p:ph type="body" idx="1"/>)", blip_level(1, "rId6") + char_level(2)) +
          ph_shape("", blip_level(1, "rId5")) +  // no placeholder: no entry
          ph_shape(R"(<p:ph type="t&amp;x"/>)", blip_level(1, "rId9")),
      "<p:titleStyle>" + blip_level(1, "rId5") + "</p:titleStyle><p:bodyStyle>" + blip_level(2, "rId6") +
          "<a:lvl1pPr/><a:buBlip><a:blip r:embed=\"rId5\"/></a:buBlip></p:bodyStyle><p:otherStyle>" + char_level(1) +
          "</p:otherStyle>");
  // The part path is what the relative targets in kMasterTargets are resolved against.
  const bullets::PartBullets part =
      bullets::scan_part(xml, "ppt/slideMasters/slideMaster1.xml", kMasterTargets).value();
  // The plain shape is dropped, while the third placeholder is kept even though none of its levels
  // resolves.
  ASSERT_EQ(part.shapes.size(), 2u);
  EXPECT_EQ(part.shapes[0].type, "body");
  EXPECT_EQ(part.shapes[0].idx, "1");
  EXPECT_EQ(show(part.shapes[0].levels), "0=ppt/media/image6.png 1=- ");
  EXPECT_EQ(part.shapes[1].type, "t&x");  // values read through attribute normalization
  EXPECT_EQ(show(part.shapes[1].levels), "");  // unknown id records nothing
  EXPECT_EQ(show(part.title), "0=ppt/media/image2.png ");
  EXPECT_EQ(show(part.body), "1=ppt/media/image6.png ");  // the empty lvl1pPr opens no level
  EXPECT_EQ(show(part.other), "0=- ");

  // Cut after the first shape: that shape is kept, nothing is reported.
  const bullets::PartBullets cut = bullets::scan_part(xml.substr(0, xml.find("</p:sp>") + 7 + 20),
                                                      "ppt/slideMasters/slideMaster1.xml", kMasterTargets)
                                       .value();
  // 7 is the length of "</p:sp>". The 20 extra characters make the XML end inside the second
  // shape's opening tags, and scan_part must still return a value that holds only the complete
  // shape.
  EXPECT_EQ(cut.shapes.size(), 1u);
}

TEST(Bullets, CharactersAndNumbers) {
  // The master's body placeholder sets buNone on lvl3pPr, which is level 2, while the body style
  // gives that level an automatic number. The entity &#8226; is expected back as its three UTF-8
  // bytes.
  const std::string xml = master(
      ph_shape(R"(<p:ph type="body" idx="1"/>)", "<a:lvl3pPr><a:buNone/></a:lvl3pPr>"),
      R"(<p:bodyStyle><a:lvl1pPr><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/></a:lvl1pPr>)"
      R"(<a:lvl2pPr><a:buAutoNum type="alphaLcParenR" startAt="3"/></a:lvl2pPr><a:lvl3pPr><a:buAutoNum/></a:lvl3pPr>)"
      R"(<a:lvl4pPr><a:buAutoNum type="arabicPeriod" startAt="0"/></a:lvl4pPr></p:bodyStyle>)"
      R"(<p:otherStyle><a:lvl1pPr><a:buChar char="-"/></a:lvl1pPr></p:otherStyle>)");
  const bullets::PartBullets part =
      bullets::scan_part(xml, "ppt/slideMasters/slideMaster1.xml", kMasterTargets).value();
  using K = Bullet::Kind;
  // For an automatic number the third member follows startAt; the character bullet carries 1
  // there.
  EXPECT_EQ(part.body.at(0), (Bullet{K::Character, "\xE2\x80\xA2", 1}));
  EXPECT_EQ(part.body.at(1), (Bullet{K::AutoNumber, "alphaLcParenR", 3}));
  EXPECT_EQ(part.body.at(2), (Bullet{K::AutoNumber, "arabicPeriod", 1}));  // the default scheme
  EXPECT_EQ(part.body.at(3), (Bullet{K::AutoNumber, "arabicPeriod", 1}));  // numbers start at 1 or later

  // The layout part is empty, so every entry comes from the master: its style maps and its
  // placeholder shapes.
  const InheritedBullets inherited(part, bullets::PartBullets{});
  // by_type has a "body" entry even though the layout has no shapes; the entry is taken from the
  // master's body placeholder.
  const LevelMap& body = inherited.by_type.at("body");
  EXPECT_TRUE(body.at(0).shows());
  EXPECT_FALSE(body.at(2).shows());  // the master's body placeholder ends level 2
  EXPECT_EQ(inherited.other.at(0), (Bullet{K::Character, "-", 1}));
  // A character bullet with no character counts as not shown.
  EXPECT_FALSE((Bullet{K::Character, "", 1}).shows());
}

TEST(Bullets, Inheritance) {
  // Each source gets a distinct picture name, so the printed maps show which source supplied each
  // level: T, B and O stand for the title, body and other styles.
  bullets::PartBullets m;
  m.title.put(0, Bullet::picture("T0"));
  m.body.put(0, Bullet::picture("B0"));
  m.body.put(1, Bullet::picture("B1"));
  m.other.put(0, Bullet::picture("O0"));
  auto shape = [](std::string type, std::optional<std::string> idx, LevelMap levels) {
    return bullets::PlaceholderShape{std::move(type), std::move(idx), std::move(levels)};
  };
  // One level map per master placeholder. Names that start with M mark levels that come from
  // master shapes.
  LevelMap body_shape, untyped_shape, title_shape, ctr_shape, dt_shape, hdr_shape;
  body_shape.put(2, Bullet::picture("MB2"));
  untyped_shape.put(3, Bullet::picture("MU3"));
  title_shape.put(1, Bullet::picture("MT1"));
  ctr_shape.put(1, Bullet::picture("MC1"));
  dt_shape.put(1, Bullet::picture("MD1"));
  hdr_shape.put(1, Bullet::picture("MH1"));
  m.shapes = {shape("body", "1", body_shape), shape("", "9", untyped_shape), shape("title", std::nullopt, title_shape),
              shape("ctrTitle", std::nullopt, ctr_shape), shape("dt", std::nullopt, dt_shape),
              shape("hdr", std::nullopt, hdr_shape)};

  bullets::PartBullets l;
  // The layout's body placeholder sets a character bullet at level 0, which takes the place of the
  // master body style's B0.
  LevelMap char0;
  char0.put(0, Bullet{Bullet::Kind::Character, "-", 1});
  // Layout placeholders: a typed and indexed body, an untyped one with index 2, a ctrTitle without
  // index and a header with index 7. The last three bring no levels of their own.
  l.shapes = {shape("body", "1", char0), shape("", "2", {}), shape("ctrTitle", std::nullopt, {}),
              shape("hdr", "7", {})};

  const InheritedBullets inherited(m, l);
  // map refers to inherited.by_type or inherited.by_idx and is looked up with key.
  struct Case {
    const char* name;
    const container::StringMap<LevelMap>& map;
    const char* key;
    const char* expected;
  };
  // Trace of the body case: level 0 is the layout's "-", level 1 is the body style's B1, level 2
  // is MB2 from the master body shape and level 3 is MU3 from the untyped master shape. The header
  // gets MB2 and MU3 from the master body shapes, and MH1 from the master's hdr shape does not
  // appear.
  const Case cases[] = {
      {"layout body with its own character bullet", inherited.by_type, "body", "0=- 1=B1 2=MB2 3=MU3 "},
      {"same under its index", inherited.by_idx, "1", "0=- 1=B1 2=MB2 3=MU3 "},
      {"untyped layout placeholder by index only", inherited.by_idx, "2", "0=B0 1=B1 2=MB2 3=MU3 "},
      {"centre title takes the title style and title shapes", inherited.by_type, "ctrTitle", "0=T0 1=MT1 "},
      {"header takes the other style and body shapes", inherited.by_type, "hdr", "0=O0 2=MB2 3=MU3 "},
      {"master date not in the layout", inherited.by_type, "dt", "0=O0 1=MD1 "},
      {"master title not in the layout", inherited.by_type, "title", "0=T0 1=MT1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = c.map.find(c.key);
    ASSERT_NE(it, c.map.end());
    EXPECT_EQ(show(it->second), c.expected);
  }
  EXPECT_FALSE(inherited.by_idx.contains("9"));  // master indexes are never used
  EXPECT_FALSE(inherited.by_type.contains(""));
  // Only the layout's indexes 1, 2 and 7 are keys.
  EXPECT_EQ(inherited.by_idx.size(), 3u);
}

TEST(Bullets, BuiltFromTheSlidesLayoutAndMaster) {
  // A layout with a body placeholder whose list style is empty, so its level 0 must come from the
  // master's body style.
  const std::string layout = std::string("<p:sldLayout") + kNs + "><p:cSld><p:spTree>" +
                             ph_shape(R"(<p:ph type="body" idx="1"/>)", "") + "</p:spTree></p:cSld></p:sldLayout>";
  // Besides the one slide, the package holds this layout, a master whose body style has the
  // picture bullet rId5, and the master's relationships that map rId5 to an image.
  testing::Parts parts = testing::deck_parts(
      {testing::slide("")},
      {{"ppt/slideLayouts/slideLayout1.xml", layout},
       {"ppt/slideMasters/slideMaster1.xml", master("", "<p:bodyStyle>" + blip_level(1, "rId5") + "</p:bodyStyle>")},
       {"ppt/slideMasters/_rels/slideMaster1.xml.rels", testing::rels({{"rId5", "image", "../media/image2.png"}})}});
  auto parser = PptxParser::from_container(testing::package(parts));
  ASSERT_TRUE(parser);
  auto rels = parser->container().read_relationships_for_part("ppt/slides/slide1.xml");
  ASSERT_TRUE(rels);
  auto inherited = parser->build_inherited_bullets("ppt/slides/slide1.xml", *rels);
  ASSERT_TRUE(inherited) << inherited.error().message();
  // The target is resolved against the master part, which gives a path under ppt/media.
  EXPECT_EQ(show(inherited->by_idx.at("1")), "0=ppt/media/image2.png ");
  EXPECT_EQ(show(inherited->by_type.at("body")), "0=ppt/media/image2.png ");

  // With no slide relationships, no layout or master is reached; the result is still a value, only
  // empty.
  auto none = parser->build_inherited_bullets("ppt/slides/slide1.xml", container::Relationships{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The master's relationships are replaced by one with no type and no target. The package still
  // opens, but building the bullets then fails.
  parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = "<Relationships><Relationship Id=\"x\"/></Relationships>";
  auto broken = PptxParser::from_container(testing::package(parts));
  ASSERT_TRUE(broken);
  // rels was read from the first package; the slide's relationships are the same in the second.
  auto failed = broken->build_inherited_bullets("ppt/slides/slide1.xml", *rels);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), Error::Kind::XmlParseIn);
}

}  // namespace
}  // namespace quarn::pptx
