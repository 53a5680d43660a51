// Slide text through the whole rendering: what is counted as not drawn or substituted, and where the
// ink of anchored, aligned, scaled and bulleted text falls. Fonts come only from the Debian font
// folders named here, so other fonts on the machine never change the pixels.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/render_slide.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"

namespace quarn::raster {
namespace {

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2";
constexpr const char* kWqy = "/usr/share/fonts/truetype/wqy";

constexpr const char* kNs = test_support::kPresentationNs;

// A text box at (x, y) of (cx, cy) EMU; no insets unless `body_pr` sets them.
std::string text_box(long x, long y, long cx, long cy, const std::string& body_pr, const std::string& paragraphs,
                     const std::string& list_style = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
         "<a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
         "<p:txBody><a:bodyPr lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" " + body_pr + "/><a:lstStyle>" + list_style +
         "</a:lstStyle>" + paragraphs + "</p:txBody></p:sp>";
}

std::string run(const std::string& text, const std::string& props = "") {
  return "<a:r><a:rPr lang=\"en-US\" " + props + "</a:rPr><a:t>" + text + "</a:t></a:r>";
}

// A paragraph of Liberation Sans runs at `size` hundredths of a point.
std::string para(const std::string& text, int size = 2400, const std::string& ppr = "") {
  return "<a:p>" + ppr + run(text, "sz=\"" + std::to_string(size) + "\"><a:latin typeface=\"Liberation Sans\"/>") +
         "</a:p>";
}

struct Deck {
  std::map<std::string, std::string> parts;
  std::vector<std::string> font_dirs = {kLiberation};
  bool system_fonts = false;

  // Text in black (the master maps tx1 to the theme's dk1), set in `theme_fonts`.
  explicit Deck(const std::string& shapes, const std::string& theme_fonts = "")
      : parts(test_support::one_slide_deck(shapes)) {
    parts["ppt/slideMasters/slideMaster1.xml"] =
        std::string("<p:sldMaster ") + kNs + "><p:cSld><p:spTree/></p:cSld><p:clrMap tx1=\"dk1\"/></p:sldMaster>";
    parts["ppt/theme/theme1.xml"] =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme "
        "name=\"x\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1></a:clrScheme><a:fontScheme name=\"f\">" +
        theme_fonts + "</a:fontScheme></a:themeElements></a:theme>";
  }

  RasteredSlide render(float dpi = 72) const {
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    auto package = container::OoxmlContainer::from_bytes(test_support::make_zip(entries));
    EXPECT_TRUE(package.has_value());
    const std::vector<std::string> ids = {"rId1"};
    SlideSource source{*package, ids, [](std::string_view) -> std::optional<std::string_view> {
                         return "slides/slide1.xml";
                       }};
    SlideRasterOptions options;
    options.dpi = dpi;
    options.system_fonts = system_fonts;
    options.font_dirs = font_dirs;
    auto r = render_slide(source, 0, options);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r ? std::move(*r) : RasteredSlide{};
  }
};

// The bounding box of pixels darker than light grey in a region; empty (left > right) without ink.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
};

Ink ink(const RasteredSlide& s, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = static_cast<int>(s.width);
  if (y1 < 0) y1 = static_cast<int>(s.height);
  Ink box;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * s.width + static_cast<std::size_t>(x)) * 4;
      if (std::min({s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]}) < 160) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

// At 72 dpi one pixel is 12700 EMU: boxes below are given in pixels.
constexpr long px(long n) { return n * 12700; }

TEST(SlideText, Counters) {
  const std::string hangul = "\xEA\xB0\x80";  // U+AC00
  const std::string arabic = "\xD8\xB9";      // U+0639
  struct Case {
    const char* name;
    std::string paragraphs;
    std::vector<std::string> dirs;
    std::uint32_t text_runs, substituted, approximated, images;
    std::string body_pr = "";
  };
  const std::string calibri = "><a:latin typeface=\"Calibri\"/>";
  const Case cases[] = {
      {"a face of the asked family", para("Hello world"), {kLiberation}, 0, 0, 0, 0},
      {"a family that is missing", "<a:p>" + run("One", calibri) + run("Two", calibri) + "</a:p>", {kLiberation}, 0, 2,
       0, 0},
      {"the theme's minor font", "<a:p>" + run("Theme", ">") + "</a:p>", {kLiberation}, 0, 0, 0, 0},
      {"no face covers Hangul", "<a:p>" + run("A" + hangul + hangul, ">") + run("  ", ">") + "</a:p>", {kLiberation},
       1, 0, 0, 0},
      {"Hangul from the East Asian face", "<a:p>" + run(hangul, "><a:ea typeface=\"WenQuanYi Micro Hei\"/>") + "</a:p>",
       {kLiberation, kWqy}, 0, 0, 0, 0},
      {"complex script is counted once per run, not as substituted",
       "<a:p>" + run("x" + arabic + arabic, calibri) + run("y", calibri) + "</a:p>", {kLiberation}, 1, 1, 0, 0},
      {"vertical text is not drawn", para("One") + para("Two"), {kLiberation}, 2, 0, 0, 0, "vert=\"vert\""},
      {"a field of vertical text is counted like a run",
       "<a:p><a:fld id=\"{1}\" type=\"datetime1\"><a:t>5/6/26</a:t></a:fld></a:p>", {kLiberation}, 1, 0, 0, 0,
       "vert=\"vert\""},
      {"gradient text", "<a:p>" + run("G", "><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>"
                                            "</a:gsLst></a:gradFill>") + "</a:p>",
       {kLiberation}, 0, 0, 1, 0},
      {"a picture bullet without picture",
       "<a:p><a:pPr><a:buBlip><a:blip r:embed=\"rId9\"/></a:buBlip></a:pPr>" + run("B", ">") + "</a:p>", {kLiberation},
       0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deck deck(text_box(px(10), px(10), px(600), px(200), c.body_pr, c.paragraphs),
              "<a:majorFont><a:latin typeface=\"Liberation Serif\"/></a:majorFont><a:minorFont><a:latin "
              "typeface=\"Liberation Sans\"/></a:minorFont>");
    deck.font_dirs = c.dirs;
    const RasteredSlide s = deck.render();
    EXPECT_EQ(s.gaps.text_runs, c.text_runs);
    EXPECT_EQ(s.substituted_text_runs, c.substituted);
    EXPECT_EQ(s.gaps.approximated_fills, c.approximated);
    EXPECT_EQ(s.gaps.images, c.images);
  }
}

TEST(SlideText, TextIsDrawnInItsColour) {
  const Deck deck(text_box(px(100), px(100), px(400), px(100), "",
                           "<a:p>" + run("Red", "sz=\"4000\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                                                "<a:latin typeface=\"Liberation Sans\"/>") + "</a:p>"));
  const RasteredSlide s = deck.render();
  const Ink box = ink(s);
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.left, 100);
  EXPECT_LE(box.left, 105);
  EXPECT_GE(box.top, 100);
  // 40 pt capitals are about 29 pt high.
  EXPECT_NEAR(box.height(), 29, 3);
  bool red = false;
  for (std::size_t i = 0; i < s.pixels.size(); i += 4) {
    red = red || (s.pixels[i] == 255 && s.pixels[i + 1] == 0 && s.pixels[i + 2] == 0);
  }
  EXPECT_TRUE(red);
}

TEST(SlideText, AnchorsAlignmentAndScale) {
  // A 200 px high box from y = 100; one line of 20 pt text is 24 pt high.
  struct Case {
    const char* name;
    std::string body_pr, ppr;
    int top, bottom;  // expected ink rows, within 3 px
    int left, right;  // expected ink columns, within 3 px (-1: not checked)
    int height;       // ink height, within 2 px
  };
  const Case cases[] = {
      {"top", "", "", 104, 118, 100, -1, 15},
      {"bottom", "anchor=\"b\"", "", 282, 296, 100, -1, 15},
      {"centre", "anchor=\"ctr\"", "", 193, 207, 100, -1, 15},
      {"right aligned", "", "<a:pPr algn=\"r\"/>", 104, 118, -1, 499, 15},
      {"half size", "", "", 102, 109, 100, -1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body_pr = c.body_pr;
    const bool half = std::string(c.name) == "half size";
    const std::string paragraphs = para("HIH", 2000, c.ppr);
    std::string shape = text_box(px(100), px(100), px(400), px(200), body_pr, paragraphs);
    if (half) {
      shape.replace(shape.find("/><a:lstStyle>"), 2, "><a:normAutofit fontScale=\"50000\"/></a:bodyPr>");
    }
    const RasteredSlide s = Deck(shape).render();
    const Ink box = ink(s);
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR(box.top, c.top, 3);
    EXPECT_NEAR(box.bottom, c.bottom, 3);
    if (c.left >= 0) { EXPECT_NEAR(box.left, c.left, 3); }
    if (c.right >= 0) { EXPECT_NEAR(box.right, c.right, 3); }
    EXPECT_NEAR(box.height(), c.height, 2);
  }
}

TEST(SlideText, ARunOfOnlyASpaceSeparatesItsNeighbours) {
  const std::string font = "sz=\"2000\"><a:latin typeface=\"Liberation Sans\"/>";
  const auto width_of = [&](const std::string& runs) {
    const std::string shape = text_box(px(100), px(100), px(400), px(100), "", "<a:p>" + runs + "</a:p>");
    return ink(Deck(shape).render()).width();
  };
  const int glued = width_of(run("HI", font) + run("IH", font));
  const int spaced = width_of(run("HI", font) + run(" ", font) + run("IH", font));
  // A 20 pt space is about 5.6 px wide at 72 dpi.
  EXPECT_NEAR(spaced - glued, 6, 2);
}

// A field is drawn as a run of its stored text, except that a slide-number field shows the slide's
// number, counted from the presentation's first slide number.
TEST(SlideText, FieldsAreDrawnAsRuns) {
  const std::string font = "sz=\"2000\"><a:latin typeface=\"Liberation Sans\"/>";
  const auto field = [&](const std::string& type, const std::string& text) {
    return "<a:fld id=\"{1}\" type=\"" + type + "\"><a:rPr lang=\"en-US\" " + font + "</a:rPr><a:pPr/><a:t>" + text +
           "</a:t></a:fld>";
  };
  const auto width_of = [&](const std::string& runs, const std::string& first_slide_number = "") {
    Deck deck(text_box(px(100), px(100), px(400), px(100), "", "<a:p>" + runs + "</a:p>"));
    if (!first_slide_number.empty()) {
      std::string& presentation = deck.parts["ppt/presentation.xml"];
      presentation.insert(presentation.find("<p:presentation") + 15, " firstSlideNum=\"" + first_slide_number + "\"");
    }
    return ink(deck.render()).width();
  };
  struct Case {
    const char* name;
    std::string drawn, same_as;
    std::string first_slide_number = "";
  };
  const Case cases[] = {
      {"a date shows its stored text", run("on ", font) + field("datetime1", "HIH"), run("on HIH", font)},
      {"a slide number shows the slide's", run("Slide ", font) + field("slidenum", "WWWW"), run("Slide 1", font)},
      {"counted from the first slide number", run("Slide ", font) + field("slidenum", "WWWW"), run("Slide 41", font),
       "41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int drawn = width_of(c.drawn, c.first_slide_number);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(drawn, width_of(c.same_as));
  }
}

TEST(SlideText, RightToLeftParagraphs) {
  // "מעבדה" (laboratory) in a 400 px box from x = 100; before, it was drawn left-aligned in stored
  // order, every word reversed.
  const std::string hebrew = "\xD7\x9E\xD7\xA2\xD7\x91\xD7\x93\xD7\x94";
  struct Case {
    const char* name;
    std::string ppr;
    bool at_right;
  };
  const Case cases[] = {
      {"stated right to left", "<a:pPr rtl=\"1\"/>", true},
      {"first strong letter is Hebrew", "", true},
      {"a stated alignment wins", "<a:pPr rtl=\"1\" algn=\"l\"/>", false},
      {"stated left to right", "<a:pPr rtl=\"0\"/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RasteredSlide s = Deck(text_box(px(100), px(100), px(400), px(100), "", para(hebrew, 2400, c.ppr))).render();
    EXPECT_EQ(s.gaps.text_runs, 0u);
    const Ink box = ink(s);
    ASSERT_FALSE(box.empty());
    if (c.at_right) {
      EXPECT_NEAR(box.right, 499, 3);
      EXPECT_GT(box.left, 300);
    } else {
      EXPECT_NEAR(box.left, 101, 3);
      EXPECT_LT(box.right, 300);
    }
  }

  // Letters of one run are drawn right to left whatever the paragraph's direction; Latin ones left
  // to right inside a right-to-left paragraph. The first letter is red, the second blue.
  const auto coloured = [](const std::string& text, const char* rgb) {
    return run(text, std::string("sz=\"4000\"><a:solidFill><a:srgbClr val=\"") + rgb +
                         "\"/></a:solidFill><a:latin typeface=\"Liberation Sans\"/>");
  };
  struct Order {
    const char* name;
    std::string first, second, ppr;
    bool first_at_right;
  };
  const Order orders[] = {
      {"Hebrew in a right-to-left paragraph", "\xD7\x90", "\xD7\x91", "<a:pPr rtl=\"1\"/>", true},
      {"Hebrew in a left-to-right paragraph", "\xD7\x90", "\xD7\x91", "<a:pPr rtl=\"0\"/>", true},
      {"Latin in a right-to-left paragraph", "a", "b", "<a:pPr rtl=\"1\"/>", false},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    const RasteredSlide s = Deck(text_box(px(100), px(100), px(400), px(100), "",
                                          "<a:p>" + o.ppr + coloured(o.first, "FF0000") + coloured(o.second, "0000FF") +
                                              "</a:p>"))
                                .render();
    long red_x = 0, red_n = 0, blue_x = 0, blue_n = 0;
    for (std::size_t i = 0; i < s.pixels.size(); i += 4) {
      const long x = static_cast<long>((i / 4) % s.width);
      if (s.pixels[i] > 200 && s.pixels[i + 1] < 60 && s.pixels[i + 2] < 60) red_x += x, ++red_n;
      if (s.pixels[i] < 60 && s.pixels[i + 1] < 60 && s.pixels[i + 2] > 200) blue_x += x, ++blue_n;
    }
    ASSERT_GT(red_n, 0);
    ASSERT_GT(blue_n, 0);
    EXPECT_EQ(red_x / red_n > blue_x / blue_n, o.first_at_right);
  }
}

TEST(SlideText, RightToLeftBulletsHangAtTheRight) {
  // The margin and hanging indent are measured from the right edge: the bullet at the box's right
  // edge, the text 50 px in from it.
  const std::string hebrew = "\xD7\x9E\xD7\xA2\xD7\x91\xD7\x93\xD7\x94";
  const std::string ppr = "<a:pPr rtl=\"1\" marL=\"" + std::to_string(px(50)) + "\" indent=\"-" +
                          std::to_string(px(50)) + "\"><a:buFont typeface=\"Liberation Sans\"/>"
                          "<a:buChar char=\"&#8226;\"/></a:pPr>";
  const RasteredSlide s = Deck(text_box(px(100), px(100), px(400), px(100), "", para(hebrew, 2400, ppr))).render();
  const Ink bullet = ink(s, 480, 0, static_cast<int>(s.width), static_cast<int>(s.height));
  ASSERT_FALSE(bullet.empty());
  EXPECT_LE(bullet.height(), 12);
  EXPECT_GE(bullet.right, 485);
  const Ink text = ink(s, 0, 0, 480, static_cast<int>(s.height));
  ASSERT_FALSE(text.empty());
  EXPECT_NEAR(text.right, 449, 3);
  EXPECT_GT(text.left, 300);
}

TEST(SlideText, BulletCharactersWithoutTheirFont) {
  // A missing bullet font draws an ordinary character in any face that has it; a symbol font's
  // private-use code becomes its Unicode look-alike. Each is compared with the look-alike asked for
  // directly, in no font, and with a "•" bullet, which it must not be.
  const auto deck = [](const std::string& font, const std::string& ch) {
    const std::string bu_font = font.empty() ? "" : "<a:buFont typeface=\"" + font + "\"/>";
    Deck d(text_box(px(100), px(100), px(400), px(100), "",
                    para("H", 2400, "<a:pPr marL=\"" + std::to_string(px(50)) + "\" indent=\"-" + std::to_string(px(50)) +
                                        "\">" + bu_font + "<a:buChar char=\"" + ch + "\"/></a:pPr>")));
    d.font_dirs = {kLiberation, "/usr/share/fonts/truetype/dejavu"};
    return d.render();
  };
  struct Case {
    const char* name;
    std::string font, ch, look_alike;
  };
  const Case cases[] = {
      {"en dash", "Missing", "&#8211;", "&#8211;"},
      {"guillemet", "Missing", "&#187;", "&#187;"},
      {"Wingdings small square", "Wingdings", "&#61607;", "&#9642;"},
      {"Wingdings check mark", "Wingdings", "&#61692;", "&#10003;"},
      {"Wingdings arrowhead, plain code", "Wingdings", "&#216;", "&#10146;"},
      {"Wingdings code without a look-alike", "Wingdings", "&#61521;", "&#8226;"},
  };
  const RasteredSlide dot = deck("", "&#8226;");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RasteredSlide asked = deck(c.font, c.ch);
    const RasteredSlide expected = deck("", c.look_alike);
    EXPECT_FALSE(ink(asked, 0, 0, 150, static_cast<int>(asked.height)).empty());
    EXPECT_TRUE(asked.pixels == expected.pixels);
    EXPECT_EQ(asked.pixels == dot.pixels, c.look_alike == "&#8226;");
  }
  // The dash is a dash: wide and flat.
  const RasteredSlide dash = deck("Missing", "&#8211;");
  const Ink d = ink(dash, 0, 0, 150, static_cast<int>(dash.height));
  ASSERT_FALSE(d.empty());
  EXPECT_GT(d.width(), 3 * d.height());
}

TEST(SlideText, Bullets) {
  const std::string buchar = "<a:buFont typeface=\"Liberation Sans\"/><a:buChar char=\"&#8226;\"/>";
  struct Case {
    const char* name;
    std::string ppr;
    int text_left;    // first ink column of the text after the bullet, within 2 px (-1: no bullet)
    int bullet_max_height;
  };
  const Case cases[] = {
      {"hanging indent puts the text at the margin",
       "<a:pPr marL=\"" + std::to_string(px(50)) + "\" indent=\"-" + std::to_string(px(50)) + "\">" + buchar + "</a:pPr>",
       150, 12},
      {"without a hanging indent a quarter of the size follows the bullet",
       "<a:pPr>" + buchar + "</a:pPr>", 100 + 8 + 6, 12},  // U+2022 is 0.35 em wide
      {"a missing bullet font falls back to U+2022",
       "<a:pPr marL=\"" + std::to_string(px(50)) + "\" indent=\"-" + std::to_string(px(50)) +
           "\"><a:buFont typeface=\"Missing\"/><a:buChar char=\"&#61623;\"/></a:pPr>",
       150, 12},
      {"half-size bullet",
       "<a:pPr marL=\"" + std::to_string(px(50)) + "\" indent=\"-" + std::to_string(px(50)) + "\"><a:buSzPct "
       "val=\"50000\"/>" + buchar + "</a:pPr>",
       150, 6},
      {"buNone removes the bullet", "<a:pPr><a:buNone/></a:pPr>", -1, 0},
      {"buChar without char is no bullet", "<a:pPr><a:buChar/></a:pPr>", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RasteredSlide s = Deck(text_box(px(100), px(100), px(400), px(100), "", para("H", 2400, c.ppr))).render();
    const Ink all = ink(s);
    ASSERT_FALSE(all.empty());
    if (c.text_left < 0) {
      EXPECT_NEAR(all.left, 102, 2);  // the H alone, at the box's edge
      continue;
    }
    const Ink bullet = ink(s, 0, 0, 100 + 12, static_cast<int>(s.height));
    ASSERT_FALSE(bullet.empty());
    EXPECT_LE(bullet.height(), c.bullet_max_height);
    EXPECT_GE(bullet.height(), c.bullet_max_height / 3);
    const Ink text = ink(s, bullet.right + 2, 0, static_cast<int>(s.width), static_cast<int>(s.height));
    ASSERT_FALSE(text.empty());
    EXPECT_NEAR(text.left, c.text_left + 2, 2);  // the H's side bearing is about 2 px
  }
}

TEST(SlideText, NumberedParagraphsCountEmptyOnes) {
  // "a", an empty paragraph and "b", numbered: the labels are 1. and 3., so the second label is as
  // wide as a 3. and not as a 2.; compare with explicit bullets of those characters.
  const std::string num = "<a:pPr marL=\"" + std::to_string(px(60)) + "\" indent=\"-" + std::to_string(px(60)) +
                          "\"><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>";
  const std::string empty = "<a:p>" + num + "</a:p>";
  const RasteredSlide numbered =
      Deck(text_box(px(100), px(100), px(400), px(200), "", para("a", 2400, num) + empty + para("b", 2400, num))).render();
  const auto label = [](const std::string& text) {
    return "<a:pPr marL=\"" + std::to_string(px(60)) + "\" indent=\"-" + std::to_string(px(60)) +
           "\"><a:buFont typeface=\"Liberation Sans\"/><a:buChar char=\"" + text + "\"/></a:pPr>";
  };
  const Ink three = ink(numbered, 0, 170, 150, 200);
  const RasteredSlide explicit_three =
      Deck(text_box(px(100), px(100), px(400), px(200), "", para("a", 2400, label("1")) + "<a:p/>" +
                                                                para("b", 2400, label("3"))))
          .render();
  const Ink three_char = ink(explicit_three, 0, 170, 150, 200);
  ASSERT_FALSE(three.empty());
  ASSERT_FALSE(three_char.empty());
  EXPECT_EQ(three.left, three_char.left);
  EXPECT_EQ(three.top, three_char.top);
  EXPECT_EQ(three.height(), three_char.height());
  EXPECT_GT(three.width(), three_char.width());  // the label's period
}

TEST(SlideText, WrapsInsideTheBox) {
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  const RasteredSlide s = Deck(text_box(px(100), px(100), px(200), px(300), "", para(words, 2000))).render();
  const Ink box = ink(s);
  ASSERT_FALSE(box.empty());
  EXPECT_LE(box.right, 300);
  EXPECT_GT(box.height(), 24 * 3);
  Deck unwrapped(text_box(px(100), px(100), px(200), px(300), "wrap=\"none\"", para(words, 2000)));
  const Ink line = ink(unwrapped.render());
  EXPECT_GT(line.right, 300);
  EXPECT_LT(line.height(), 24);
}

TEST(SlideText, MissingFontsAreDrawnInTheirMetricTwinOrKind) {
  // Text asked in a missing font is drawn exactly as the same text in its stand-in, and counted as
  // substituted; before, every missing family was drawn in Liberation Sans, wider for Times.
  struct Case {
    const char* asked;
    const char* drawn;
  };
  const Case cases[] = {{"Times New Roman", "Liberation Serif"},
                        {"Courier New", "Liberation Mono"},
                        {"Consolas", "Liberation Mono"},
                        {"Georgia", "Liberation Serif"}};
  const auto render = [](const char* family) {
    const std::string typeface = std::string("sz=\"2400\"><a:latin typeface=\"") + family + "\"/>";
    return Deck(text_box(px(100), px(100), px(500), px(200), "",
                         "<a:p>" + run("The quick brown fox jumps over the lazy dog", typeface) + "</a:p>"))
        .render();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const RasteredSlide asked = render(c.asked);
    const RasteredSlide drawn = render(c.drawn);
    EXPECT_EQ(asked.substituted_text_runs, 1u);
    EXPECT_EQ(drawn.substituted_text_runs, 0u);
    EXPECT_FALSE(ink(drawn).empty());
    EXPECT_TRUE(asked.pixels == drawn.pixels);
  }
}

TEST(SlideText, SystemFontsSmoke) {
  Deck deck(text_box(px(100), px(100), px(400), px(100), "", para("System fonts draw this")));
  deck.font_dirs.clear();
  deck.system_fonts = true;
  const RasteredSlide s = deck.render();
  EXPECT_FALSE(ink(s).empty());
}

// A table frame at (20, 20) px with two 200 px columns; each row is (height in EMU, cells).
std::string table_of(const std::vector<std::pair<long, std::vector<std::string>>>& rows) {
  std::string body;
  for (const auto& [h, cells] : rows) {
    body += "<a:tr h=\"" + std::to_string(h) + "\">";
    for (const auto& c : cells) body += c;
    body += "</a:tr>";
  }
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"" + std::to_string(px(20)) + "\" y=\"" + std::to_string(px(20)) +
         "\"/><a:ext cx=\"" + std::to_string(px(400)) + "\" cy=\"0\"/></p:xfrm><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid><a:gridCol w=\"" +
         std::to_string(px(200)) + "\"/><a:gridCol w=\"" + std::to_string(px(200)) + "\"/></a:tblGrid>" + body +
         "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// A cell; `tc_pr` is the rest of the a:tcPr start tag: attributes, ">" and children.
std::string table_cell(const std::string& paragraphs, const std::string& tc_pr = ">") {
  return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>" + (paragraphs.empty() ? "<a:p/>" : paragraphs) +
         "</a:txBody><a:tcPr" + tc_pr + "</a:tcPr></a:tc>";
}

TEST(SlideText, TableRowsGrowToHoldTheirText) {
  // Light enough not to count as ink.
  const std::string green = "><a:solidFill><a:srgbClr val=\"C0FFC0\"/></a:solidFill>";
  const std::string wrapped = para("one two three four five six seven eight nine ten eleven twelve", 1800);
  struct Case {
    const char* name;
    std::vector<std::pair<long, std::vector<std::string>>> rows;
    int min_gap;  // least pixel rows between the first column's ink and the second column's ink
  };
  // A 24 pt line is 28.8 pt high; the default margins add 3.6 pt above and below.
  const Case cases[] = {
      {"rows of height 0 stack instead of overprinting",
       {{0, {table_cell(para("Top")), table_cell("")}}, {0, {table_cell("", green), table_cell(para("Bottom"))}}},
       1},
      {"a wrapped cell pushes the next row down",
       {{px(30), {table_cell(wrapped), table_cell("")}}, {px(30), {table_cell("", green), table_cell(para("Next"))}}},
       1},
      {"larger margins grow the row further",
       {{0, {table_cell(para("Top"), " marT=\"254000\" marB=\"254000\">"), table_cell("")}},
        {0, {table_cell("", green), table_cell(para("Bottom"))}}},
       25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RasteredSlide s = Deck(table_of(c.rows)).render();
    const Ink first = ink(s, 20, 0, 220, static_cast<int>(s.height));
    const Ink second = ink(s, 220, 0, 420, static_cast<int>(s.height));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_GE(second.top - first.bottom, c.min_gap);
    // The second row's fill starts below the first row's text and holds the second row's text.
    const std::size_t at = (static_cast<std::size_t>(second.top + second.bottom) / 2 * s.width + 215) * 4;
    EXPECT_EQ(s.pixels[at], 192);
    EXPECT_EQ(s.pixels[at + 1], 255);
    const std::size_t above = (static_cast<std::size_t>(first.bottom) * s.width + 215) * 4;
    EXPECT_EQ(s.pixels[above], 255) << "the first row is not covered by the second's fill";
  }
}

}  // namespace
}  // namespace quarn::raster
