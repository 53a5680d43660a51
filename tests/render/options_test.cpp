// Render options: defaults, presets, the flag word and the checked conversion from the option record.
#include "render/options.h"

#include <gtest/gtest.h>

namespace quarn::render {
namespace {

// cleanup_options left empty means no cleanup preset applies by default.
TEST(RenderOptions, Defaults) {
  const RenderOptions o;
  EXPECT_EQ(o.image_path_prefix, "");
  EXPECT_TRUE(o.include_images);
  EXPECT_EQ(o.table_fallback, TableFallback::Markdown);
  EXPECT_EQ(o.max_heading_level, 4);
  EXPECT_FALSE(o.include_frontmatter);
  EXPECT_FALSE(o.preserve_line_breaks);
  EXPECT_FALSE(o.include_empty_paragraphs);
  EXPECT_EQ(o.list_marker, U'-');
  EXPECT_TRUE(o.paragraph_spacing);
  EXPECT_TRUE(o.escape_special_chars);
  EXPECT_FALSE(o.cleanup_options.has_value());
  EXPECT_FALSE(o.refine);
  EXPECT_EQ(o.revision_handling, RevisionHandling::AcceptAll);
  EXPECT_TRUE(o.strip_redundant_emphasis_in_headings);
  EXPECT_FALSE(o.emit_page_breaks);
  EXPECT_FALSE(o.include_headers_footers);
  EXPECT_FALSE(o.callout_blockquote);
  EXPECT_EQ(o.section_markers, SectionMarkerStyle::None);
}

TEST(RenderOptions, Presets) {
  // The six booleans compare in field order. Every flag set in minimal is set in standard, and
  // every flag in standard is set in aggressive.
  EXPECT_EQ(CleanupOptions::minimal(), (CleanupOptions{true, false, false, true, false, false}));
  EXPECT_EQ(CleanupOptions::standard(), (CleanupOptions{true, true, false, true, false, true}));
  EXPECT_EQ(CleanupOptions::aggressive(), (CleanupOptions{true, true, true, true, true, true}));
}

TEST(RenderOptions, FlagWord) {
  // Bits 2 and 4 alone leave the options equal to the defaults, while all five defined bits set
  // frontmatter and refine and clear escape_special_chars.
  EXPECT_EQ(*RenderOptions::from_flags(0), RenderOptions{});
  EXPECT_EQ(*RenderOptions::from_flags(2), RenderOptions{});
  EXPECT_EQ(*RenderOptions::from_flags(4), RenderOptions{});
  auto all = RenderOptions::from_flags(0x1f);
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->include_frontmatter);
  EXPECT_TRUE(all->refine);
  EXPECT_FALSE(all->escape_special_chars);
  EXPECT_TRUE(all->paragraph_spacing);

  struct Case {
    std::uint32_t flags;
    const char* message;
  };
  // 37 is 0x25, which mixes defined bits with 0x20; the message names only 0x20, and the whole
  // word is refused.
  const Case cases[] = {
      {32, "unknown flag bits 0x20 (this library defines 0x1f)"},
      {37, "unknown flag bits 0x20 (this library defines 0x1f)"},
      {0xffffffffu, "unknown flag bits 0xffffffe0 (this library defines 0x1f)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    auto r = RenderOptions::from_flags(c.flags);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(RenderOptions, ConversionTakesGivenMembers) {
  FfiRenderOptions rec;
  rec.image_path_prefix = "img/";
  rec.table_fallback = FfiTableFallback::Html;
  rec.max_heading_level = 6;
  // The three UTF-8 bytes decode to the single code point U+2022, and list_marker_utf8 encodes it
  // back to the same bytes.
  rec.list_marker = "\xE2\x80\xA2";  // one character of three bytes
  rec.cleanup_preset = FfiCleanupPreset::Standard;
  rec.revision_handling = FfiRevisionHandling::ShowMarkup;
  rec.section_markers = FfiSectionMarkerStyle::Comment;
  rec.refine = false;
  rec.include_images = false;
  auto o = RenderOptions::try_from(rec);
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->image_path_prefix, "img/");
  EXPECT_EQ(o->table_fallback, TableFallback::Html);
  EXPECT_EQ(o->max_heading_level, 6);
  EXPECT_EQ(o->list_marker, U'\u2022');
  EXPECT_EQ(o->list_marker_utf8(), "\xE2\x80\xA2");
  EXPECT_EQ(o->cleanup_options, CleanupOptions::standard());
  EXPECT_EQ(o->revision_handling, RevisionHandling::ShowMarkup);
  EXPECT_EQ(o->section_markers, SectionMarkerStyle::Comment);
  EXPECT_FALSE(o->refine);
  EXPECT_FALSE(o->include_images);

  // An empty record and an explicit None preset both give the defaults, so None leaves
  // cleanup_options empty.
  EXPECT_EQ(*RenderOptions::try_from({}), RenderOptions{});
  FfiRenderOptions none;
  none.cleanup_preset = FfiCleanupPreset::None;
  EXPECT_EQ(*RenderOptions::try_from(none), RenderOptions{});
}

TEST(RenderOptions, ConversionRefusals) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> level;
    std::optional<std::string> marker;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"level 0", 0, {}, "max_heading_level must be 1-6, got 0"},
      {"level 7", 7, {}, "max_heading_level must be 1-6, got 7"},
      {"level 9", 9, {}, "max_heading_level must be 1-6, got 9"},
      {"level 255", 255, {}, "max_heading_level must be 1-6, got 255"},
      {"level 1", 1, {}, nullptr},
      {"level 6", 6, {}, nullptr},
      {"marker star", {}, "*", nullptr},
      {"marker plus", {}, "+", nullptr},
      {"marker four bytes", {}, "\xF0\x9F\x98\x80", nullptr},
      {"marker empty", {}, "", "list_marker must be one character, got \"\""},
      {"marker two", {}, "**", "list_marker must be one character, got \"**\""},
      {"marker ab", {}, "ab", "list_marker must be one character, got \"ab\""},
      {"marker escaped", {}, "\"\\\n", "list_marker must be one character, got \"\\\"\\\\\\n\""},
      {"marker control", {}, "a\x01", "list_marker must be one character, got \"a\\u{1}\""},
      {"level before marker", 0, "ab", "max_heading_level must be 1-6, got 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case, so only the level and marker differ from the defaults.
    FfiRenderOptions rec;
    rec.max_heading_level = c.level;
    rec.list_marker = c.marker;
    auto r = RenderOptions::try_from(rec);
    if (c.message == nullptr) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace quarn::render
