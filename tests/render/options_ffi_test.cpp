// The option records and the flag word through the C interface: kinds, messages and the order of checks.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ffi/handle.h"
#include "ffi/slide_answer.h"
#include "quarn.h"

namespace quarn {
namespace {

// Wraps a handle adopted from an empty model::Document and frees it on scope exit; the tests use
// it as a valid document that is not a presentation.
struct Handle {
  QuarnDocument* p = ffi::adopt_document(model::Document{});
  ~Handle() { quarn_free_document(p); }
};

// Maps a null message to "(null)" so EXPECT_EQ compares strings and prints something readable.
std::string last_message() {
  const char* m = quarn_last_error();
  return m ? m : "(null)";
}

// This is the list the parser names after an unknown key: every field of the record, in
// declaration order.
const std::string kEighteenKeys =
    "one of `image_path_prefix`, `include_images`, `table_fallback`, `max_heading_level`, `include_frontmatter`, "
    "`preserve_line_breaks`, `include_empty_paragraphs`, `list_marker`, `paragraph_spacing`, "
    "`escape_special_chars`, `cleanup_preset`, `refine`, `revision_handling`, "
    "`strip_redundant_emphasis_in_headings`, `emit_page_breaks`, `include_headers_footers`, "
    "`callout_blockquote`, `section_markers`";

// The message shows only the undefined part of the flags, for example 0xffffffff with 0x1f cleared
// gives 0xffffffe0, and 32 is the first undefined bit, 0x20.
TEST(OptionsThroughCInterface, UnknownFlagBits) {
  Handle d;
  struct Case {
    std::uint32_t flags;
    const char* message;
  };
  const Case cases[] = {
      {32, "unknown flag bits 0x20 (this library defines 0x1f)"},
      {0xffffffffu, "unknown flag bits 0xffffffe0 (this library defines 0x1f)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(quarn_to_markdown(d.p, c.flags), nullptr);
    EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(last_message(), c.message);
  }
  // Defined bits pass the check (whatever the renderer then answers).
  char* md = quarn_to_markdown(d.p, 0x1f);
  // Only the flag check is tested here; md may be a string or null, and it is freed either way.
  EXPECT_NE(quarn_last_error_kind(), QUARN_ERROR_INVALID_ARGUMENT);
  quarn_free_string(md);
}

// Messages carry the "invalid options_json: " prefix except the UTF-8 failure. 300 overflows u8
// and fails as a type error with a position, while 9 fits u8 and fails the range check. The record
// also parses as an array of exactly eighteen positions.
TEST(OptionsThroughCInterface, MarkdownRecordRefusals) {
  Handle d;
  struct Case {
    const char* name;
    const char* json;
    std::string message;
  };
  const Case cases[] = {
      {"misspelt key", "{\"bogus\":1}",
       "invalid options_json: unknown field `bogus`, expected " + kEighteenKeys + " at line 1 column 8"},
      {"duplicate", "{\"refine\":null,\"refine\":true}",
       "invalid options_json: duplicate field `refine` at line 1 column 23"},
      {"heading level 300", "{\"max_heading_level\":300}",
       "invalid options_json: invalid value: integer `300`, expected u8 at line 1 column 24"},
      {"heading level 9", "{\"max_heading_level\":9}", "invalid options_json: max_heading_level must be 1-6, got 9"},
      {"list marker", "{\"list_marker\":\"ab\"}", "invalid options_json: list_marker must be one character, got \"ab\""},
      {"upper-case variant", "{\"table_fallback\":\"HTML\"}",
       "invalid options_json: unknown variant `HTML`, expected `markdown` or `html` at line 1 column 24"},
      {"seventeen elements", "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
       "invalid options_json: invalid length 17, expected struct FfiRenderOptions with 18 elements at line 1 column 86"},
      {"second object", "{} {}", "invalid options_json: trailing characters at line 1 column 4"},
      {"empty text", "", "invalid options_json: EOF while parsing a value at line 1 column 0"},
      {"not UTF-8", "abc\xFF", "invalid utf-8 sequence of 1 bytes from index 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quarn_to_markdown_with_options(d.p, c.json), nullptr);
    EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(last_message(), c.message);
  }
  // A variant may also be given as an object such as {"html":null}, and 6 is the top of the
  // accepted heading range.
  for (const char* accepted : {"{}", "{\"table_fallback\":{\"html\":null}}", "{\"max_heading_level\":6}"}) {
    SCOPED_TRACE(accepted);
    char* md = quarn_to_markdown_with_options(d.p, accepted);
    EXPECT_NE(quarn_last_error_kind(), QUARN_ERROR_INVALID_ARGUMENT) << last_message();
    quarn_free_string(md);
  }
}

// Checks run in a fixed order. A bad record is reported even with index -1, so the record comes
// first. The index sign comes next, and the document kind last. A null record and "[]" both pass
// the record check. These messages have no "invalid options_json: " prefix.
TEST(OptionsThroughCInterface, SlideCallChecksOptionsThenIndexThenDocumentKind) {
  Handle d;
  struct Case {
    const char* name;
    std::int32_t index;
    const char* json;
    std::int32_t kind;
    std::string message;
  };
  const Case cases[] = {
      {"bad record before bad index", -1, "{\"font_dirs\":null}", QUARN_ERROR_INVALID_ARGUMENT,
       "invalid type: null, expected a sequence at line 1 column 17"},
      {"unknown key without prefix", 0, "{\"scale\":2}", QUARN_ERROR_INVALID_ARGUMENT,
       "unknown field `scale`, expected one of `dpi`, `font_dirs`, `system_fonts` at line 1 column 8"},
      {"dpi string", 0, "{\"dpi\":\"x\"}", QUARN_ERROR_INVALID_ARGUMENT,
       "invalid type: string \"x\", expected f32 at line 1 column 10"},
      {"record not UTF-8", -1, "\xE0\x80", QUARN_ERROR_INVALID_ARGUMENT, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"negative index", -1, "{\"dpi\":96}", QUARN_ERROR_INVALID_ARGUMENT, "index must not be negative, got -1"},
      {"not a presentation", 0, nullptr, QUARN_ERROR_UNSUPPORTED_FORMAT,
       "Unsupported format: rendering a section is supported for .pptx presentations"},
      {"not a presentation, empty array", 0, "[]", QUARN_ERROR_UNSUPPORTED_FORMAT,
       "Unsupported format: rendering a section is supported for .pptx presentations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // len and report start non-zero and non-null, so the expectations show that every one of these
    // failures clears both outputs.
    std::size_t len = 99;
    char* report = reinterpret_cast<char*>(&len);
    EXPECT_EQ(quarn_render_section(d.p, c.index, c.json, &len, &report), nullptr);
    EXPECT_EQ(quarn_last_error_kind(), c.kind);
    EXPECT_EQ(last_message(), c.message);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(report, nullptr);
  }
  // With out_len null the call refuses before writing report, which keeps its prior value, unlike
  // the failures above that reset it.
  char* untouched = reinterpret_cast<char*>(&d);
  EXPECT_EQ(quarn_render_section(d.p, 0, "{}", nullptr, &untouched), nullptr);
  EXPECT_EQ(last_message(), "doc and out_len must not be null");
  EXPECT_EQ(untouched, reinterpret_cast<char*>(&d));
}

// A 2×1 slide with eight bytes of pixels and a few counts. The report is JSON with keys in sorted
// order, and every gap counter is written even when it is zero.
TEST(OptionsThroughCInterface, SlideAnswerHandsOutPngAndReport) {
  raster::RasteredSlide slide;
  slide.width = 2;
  slide.height = 1;
  slide.substituted_text_runs = 7;
  slide.gaps.charts = 1;
  slide.pixels.assign(8, 0xff);
  std::size_t len = 0;
  char* report = nullptr;
  auto bytes = ffi::slide_answer(slide, &len, &report);
  ASSERT_TRUE(bytes);
  ASSERT_NE(report, nullptr);
  EXPECT_STREQ(report,
               "{\"gaps\":{\"approximated_fills\":0,\"charts\":1,\"graphic_frames\":0,\"images\":0,\"shapes\":0,"
               "\"text_runs\":0},\"height\":1,\"substituted_text_runs\":7,\"width\":2}");
  ASSERT_GT(len, 8u);
  // The first eight bytes must be the PNG signature.
  EXPECT_EQ(std::memcmp(*bytes, "\x89PNG\r\n\x1a\n", 8), 0);
  quarn_free_bytes(*bytes, len);
  quarn_free_string(report);

  std::size_t len2 = 0;
  // Passing null for report skips the report but yields PNG bytes of the same length.
  auto no_report = ffi::slide_answer(slide, &len2, nullptr);
  ASSERT_TRUE(no_report);
  EXPECT_EQ(len2, len);
  quarn_free_bytes(*no_report, len2);
}

}  // namespace
}  // namespace quarn
