// The strict option-record reader: every refusal with its exact message and position, and the values read.
#include "json/reader.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "raster/slide_options.h"
#include "render/options.h"

namespace quarn::json {
namespace {

enum class Kind { Markdown, Slide };

// Folds both outcomes into one string: "OK" on success, the reader's error text otherwise. A
// single equality check then catches a refusal with the wrong message, and an input that is
// wrongly accepted shows up as "OK".
std::string read_message(Kind kind, std::string_view text) {
  if (kind == Kind::Markdown) {
    auto r = render::read_render_options_record(text);
    return r ? std::string("OK") : r.error();
  }
  auto r = raster::read_slide_options_record(text);
  return r ? std::string("OK") : r.error();
}

// One refusal. `name` labels any failure through SCOPED_TRACE, and `message` is the whole expected
// text, position included, compared byte for byte.
struct Case {
  const char* name;
  Kind kind;
  std::string_view input;
  std::string_view message;
};

TEST(OptionRecordReader, RefusalsCarryExactMessagesAndPositions) {
  // Array records are read by position, in the order the unknown-field message lists the names. So
  // in "[null,null,\"html\"]" the third element is a valid table_fallback, and only the short
  // length is refused. Eighteen nulls with their commas end at column 91, so a 19th element is
  // refused as trailing characters at its first letter, column 92, not by length. Seventeen
  // elements give "invalid length 17" instead.
  const Case cases[] = {
      {"checked unknown field", Kind::Markdown, "{\"bogus\":1}", "unknown field `bogus`, expected one of `image_path_prefix`, `include_images`, `table_fallback`, `max_heading_level`, `include_frontmatter`, `preserve_line_breaks`, `include_empty_paragraphs`, `list_marker`, `paragraph_spacing`, `escape_special_chars`, `cleanup_preset`, `refine`, `revision_handling`, `strip_redundant_emphasis_in_headings`, `emit_page_breaks`, `include_headers_footers`, `callout_blockquote`, `section_markers` at line 1 column 8"},
      {"unknown field, white space before colon", Kind::Markdown, "{\"bogus\" :1}", "unknown field `bogus`, expected one of `image_path_prefix`, `include_images`, `table_fallback`, `max_heading_level`, `include_frontmatter`, `preserve_line_breaks`, `include_empty_paragraphs`, `list_marker`, `paragraph_spacing`, `escape_special_chars`, `cleanup_preset`, `refine`, `revision_handling`, `strip_redundant_emphasis_in_headings`, `emit_page_breaks`, `include_headers_footers`, `callout_blockquote`, `section_markers` at line 1 column 9"},
      {"unknown field before closing brace", Kind::Markdown, "{\"bogus\"}", "unknown field `bogus`, expected one of `image_path_prefix`, `include_images`, `table_fallback`, `max_heading_level`, `include_frontmatter`, `preserve_line_breaks`, `include_empty_paragraphs`, `list_marker`, `paragraph_spacing`, `escape_special_chars`, `cleanup_preset`, `refine`, `revision_handling`, `strip_redundant_emphasis_in_headings`, `emit_page_breaks`, `include_headers_footers`, `callout_blockquote`, `section_markers` at line 1 column 9"},
      {"unknown field on a later line", Kind::Markdown, "{\n  \"refine\": true,\n  \"Refine\": false\n}", "unknown field `Refine`, expected one of `image_path_prefix`, `include_images`, `table_fallback`, `max_heading_level`, `include_frontmatter`, `preserve_line_breaks`, `include_empty_paragraphs`, `list_marker`, `paragraph_spacing`, `escape_special_chars`, `cleanup_preset`, `refine`, `revision_handling`, `strip_redundant_emphasis_in_headings`, `emit_page_breaks`, `include_headers_footers`, `callout_blockquote`, `section_markers` at line 3 column 10"},
      {"duplicate after null", Kind::Markdown, "{\"refine\":null,\"refine\":true}", "duplicate field `refine` at line 1 column 23"},
      {"duplicate after value", Kind::Markdown, "{\"list_marker\":\"*\", \"list_marker\":\"+\"}", "duplicate field `list_marker` at line 1 column 33"},
      {"heading level 300", Kind::Markdown, "{\"max_heading_level\":300}", "invalid value: integer `300`, expected u8 at line 1 column 24"},
      {"first failure wins", Kind::Markdown, "{\"max_heading_level\":300,\"x", "invalid value: integer `300`, expected u8 at line 1 column 24"},
      {"heading level negative", Kind::Markdown, "{\"max_heading_level\":-1}", "invalid value: integer `-1`, expected u8 at line 1 column 23"},
      {"heading level float", Kind::Markdown, "{\"max_heading_level\":1.5}", "invalid type: floating point `1.5`, expected u8 at line 1 column 24"},
      {"heading level minus zero", Kind::Markdown, "{\"max_heading_level\":-0}", "invalid type: floating point `-0`, expected u8 at line 1 column 23"},
      {"heading level huge integer", Kind::Markdown, "{\"max_heading_level\":100000000000000000000}", "invalid type: floating point `100000000000000000000`, expected u8 at line 1 column 42"},
      {"heading level string", Kind::Markdown, "{\"max_heading_level\":\"4\"}", "invalid type: string \"4\", expected u8 at line 1 column 24"},
      {"heading level boolean", Kind::Markdown, "{\"max_heading_level\":true}", "invalid type: boolean `true`, expected u8 at line 1 column 25"},
      {"heading level array", Kind::Markdown, "{\"max_heading_level\":[4]}", "invalid type: sequence, expected u8 at line 1 column 21"},
      {"boolean given integer", Kind::Markdown, "{\"refine\":5}", "invalid type: integer `5`, expected a boolean at line 1 column 11"},
      {"boolean given string", Kind::Markdown, "{\"include_images\":\"yes\"}", "invalid type: string \"yes\", expected a boolean at line 1 column 23"},
      {"boolean given object", Kind::Markdown, "{\"include_images\":{}}", "invalid type: map, expected a boolean at line 1 column 18"},
      {"string given array", Kind::Markdown, "{\"list_marker\":[1]}", "invalid type: sequence, expected a string at line 1 column 15"},
      {"string given boolean", Kind::Markdown, "{\"image_path_prefix\":false}", "invalid type: boolean `false`, expected a string at line 1 column 26"},
      {"string described with escapes", Kind::Markdown, "{\"refine\":\"a\\\"b\\\\c\\n\\u0001\\u00e9\\u0301\"}", "invalid type: string \"a\\\"b\\\\c\\n\\u{1}\xc3""\xa9""\\u{301}\", expected a boolean at line 1 column 39"},
      {"float in exponent form", Kind::Markdown, "{\"refine\":1e-7}", "invalid type: floating point `0.0000001`, expected a boolean at line 1 column 14"},
      {"float rounds", Kind::Markdown, "{\"refine\":123456789012345678901234567890}", "invalid type: floating point `123456789012345680000000000000`, expected a boolean at line 1 column 40"},
      {"unknown variant", Kind::Markdown, "{\"table_fallback\":\"HTML\"}", "unknown variant `HTML`, expected `markdown` or `html` at line 1 column 24"},
      {"unknown variant of four", Kind::Markdown, "{\"cleanup_preset\":\"strong\"}", "unknown variant `strong`, expected one of `none`, `minimal`, `standard`, `aggressive` at line 1 column 26"},
      {"unknown variant of three", Kind::Markdown, "{\"revision_handling\":\"accept\"}", "unknown variant `accept`, expected one of `accept_all`, `reject_all`, `show_markup` at line 1 column 29"},
      {"unknown variant in object form", Kind::Markdown, "{\"section_markers\":{\"html\":null}}", "unknown variant `html`, expected `none` or `comment` at line 1 column 26"},
      {"object form with a value", Kind::Markdown, "{\"table_fallback\":{\"html\":5}}", "invalid type: integer `5`, expected unit at line 1 column 27"},
      {"object form with a second key", Kind::Markdown, "{\"table_fallback\":{\"html\":null,\"x\":1}}", "expected value at line 1 column 30"},
      {"object form empty", Kind::Markdown, "{\"table_fallback\":{}}", "expected value at line 1 column 20"},
      {"array of 17", Kind::Markdown, "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]", "invalid length 17, expected struct FfiRenderOptions with 18 elements at line 1 column 86"},
      {"array of 19", Kind::Markdown, "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]", "trailing characters at line 1 column 92"},
      {"array of 18 and a trailing comma", Kind::Markdown, "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,]", "trailing comma at line 1 column 92"},
      {"array short by position", Kind::Markdown, "[\"img/\",true]", "invalid length 2, expected struct FfiRenderOptions with 18 elements at line 1 column 13"},
      {"array bad element", Kind::Markdown, "[null,null,\"html\"]", "invalid length 3, expected struct FfiRenderOptions with 18 elements at line 1 column 18"},
      {"empty array", Kind::Markdown, "[]", "invalid length 0, expected struct FfiRenderOptions with 18 elements at line 1 column 2"},
      {"empty array with space", Kind::Markdown, "[ ]", "invalid length 0, expected struct FfiRenderOptions with 18 elements at line 1 column 3"},
      {"trailing second object", Kind::Markdown, "{} {}", "trailing characters at line 1 column 4"},
      {"trailing characters after array", Kind::Markdown, "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null] x", "trailing characters at line 1 column 93"},
      {"top-level integer", Kind::Markdown, "5", "invalid type: integer `5`, expected struct FfiRenderOptions at line 1 column 1"},
      {"top-level string", Kind::Markdown, "\"x\"", "invalid type: string \"x\", expected struct FfiRenderOptions at line 1 column 3"},
      {"top-level null", Kind::Markdown, "null", "invalid type: null, expected struct FfiRenderOptions at line 1 column 4"},
      {"top-level true", Kind::Markdown, "true", "invalid type: boolean `true`, expected struct FfiRenderOptions at line 1 column 4"},
      {"empty text", Kind::Markdown, "", "EOF while parsing a value at line 1 column 0"},
      {"only white space", Kind::Markdown, " \n ", "EOF while parsing a value at line 2 column 1"},
      {"trailing comma in object", Kind::Markdown, "{\"refine\":true,}", "trailing comma at line 1 column 16"},
      {"EOF in list", Kind::Markdown, "[", "EOF while parsing a list at line 1 column 1"},
      {"EOF in object", Kind::Markdown, "{", "EOF while parsing an object at line 1 column 1"},
      {"EOF after key", Kind::Markdown, "{\"refine\"", "EOF while parsing an object at line 1 column 9"},
      {"EOF after colon", Kind::Markdown, "{\"refine\":", "EOF while parsing a value at line 1 column 10"},
      {"EOF in string", Kind::Markdown, "{\"refine", "EOF while parsing a string at line 1 column 8"},
      {"EOF in value string", Kind::Markdown, "{\"list_marker\":\"ab", "EOF while parsing a string at line 1 column 18"},
      {"expected colon", Kind::Markdown, "{\"refine\" true}", "expected `:` at line 1 column 11"},
      {"expected comma or bracket", Kind::Markdown, "[null null]", "expected `,` or `]` at line 1 column 7"},
      {"expected comma or brace", Kind::Markdown, "{\"refine\":true \"x\":1}", "expected `,` or `}` at line 1 column 16"},
      {"expected ident", Kind::Markdown, "{\"refine\":trux}", "expected ident at line 1 column 14"},
      {"expected ident in null", Kind::Markdown, "{\"refine\":nul}", "expected ident at line 1 column 14"},
      {"expected value", Kind::Markdown, "{\"refine\":x}", "expected value at line 1 column 11"},
      {"expected value at top", Kind::Markdown, "x", "expected value at line 1 column 1"},
      {"invalid escape", Kind::Markdown, "{\"list_marker\":\"\\q\"}", "invalid escape at line 1 column 18"},
      {"invalid hex escape", Kind::Markdown, "{\"list_marker\":\"\\u12G4\"}", "invalid escape at line 1 column 21"},
      {"short hex escape at end", Kind::Markdown, "{\"list_marker\":\"\\u12", "EOF while parsing a string at line 1 column 20"},
      {"invalid number leading zero", Kind::Markdown, "{\"max_heading_level\":01}", "invalid number at line 1 column 23"},
      {"invalid number minus alone", Kind::Markdown, "{\"max_heading_level\":-x}", "invalid number at line 1 column 23"},
      {"invalid number no fraction digits", Kind::Markdown, "{\"max_heading_level\":1.}", "invalid number at line 1 column 24"},
      {"invalid number no exponent digits", Kind::Markdown, "{\"max_heading_level\":1e}", "invalid number at line 1 column 24"},
      {"number out of range", Kind::Markdown, "{\"max_heading_level\":1e400}", "number out of range at line 1 column 26"},
      {"control character in string", Kind::Markdown, "{\"list_marker\":\"\t\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 17"},
      {"key must be a string", Kind::Markdown, "{refine:true}", "key must be a string at line 1 column 2"},
      {"lone trailing surrogate", Kind::Markdown, "{\"list_marker\":\"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 22"},
      {"leading surrogate without pair", Kind::Markdown, "{\"list_marker\":\"\\ud800x\"}", "unexpected end of hex escape at line 1 column 23"},
      {"leading surrogate with bad pair", Kind::Markdown, "{\"list_marker\":\"\\ud800\\u0041\"}", "lone leading surrogate in hex escape at line 1 column 28"},
      {"position counts lines", Kind::Markdown, "{\r\n\"refine\":\n  5}", "invalid type: integer `5`, expected a boolean at line 3 column 3"},
      {"slide checked null font_dirs", Kind::Slide, "{\"font_dirs\":null}\n", "invalid type: null, expected a sequence at line 1 column 17"},
      {"slide dpi string", Kind::Slide, "{\"dpi\":\"x\"}", "invalid type: string \"x\", expected f32 at line 1 column 10"},
      {"slide four elements", Kind::Slide, "[1,[],true,4]", "trailing characters at line 1 column 12"},
      {"slide four elements with trailing comma", Kind::Slide, "[1,[],true,]", "trailing comma at line 1 column 12"},
      {"slide unknown key", Kind::Slide, "{\"scale\":2}", "unknown field `scale`, expected one of `dpi`, `font_dirs`, `system_fonts` at line 1 column 8"},
      {"slide duplicate key after null", Kind::Slide, "{\"dpi\":null,\"dpi\":96}", "duplicate field `dpi` at line 1 column 17"},
      {"slide top-level integer", Kind::Slide, "1", "invalid type: integer `1`, expected struct FfiSlideRasterOptions at line 1 column 1"},
      {"slide dpi boolean", Kind::Slide, "{\"dpi\":true}", "invalid type: boolean `true`, expected f32 at line 1 column 11"},
      {"slide dpi array", Kind::Slide, "{\"dpi\":[]}", "invalid type: sequence, expected f32 at line 1 column 7"},
      {"slide system_fonts integer", Kind::Slide, "{\"system_fonts\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 17"},
      {"slide font_dirs string", Kind::Slide, "{\"font_dirs\":\"/fonts\"}", "invalid type: string \"/fonts\", expected a sequence at line 1 column 21"},
      {"slide font_dirs element integer", Kind::Slide, "{\"font_dirs\":[\"/a\",1]}", "invalid type: integer `1`, expected a string at line 1 column 20"},
      {"slide font_dirs element null", Kind::Slide, "{\"font_dirs\":[null]}", "invalid type: null, expected a string at line 1 column 18"},
      {"slide font_dirs unterminated", Kind::Slide, "{\"font_dirs\":[\"/a\"", "EOF while parsing a list at line 1 column 18"},
      {"slide trailing characters", Kind::Slide, "{} x", "trailing characters at line 1 column 4"},
      // An enumeration given neither a string nor an object names what it expected.
      {"enumeration given integer", Kind::Markdown, "{\"table_fallback\":5}",
       "invalid type: integer `5`, expected variant identifier at line 1 column 19"},
      {"enumeration given array", Kind::Markdown, "{\"table_fallback\":[]}",
       "invalid type: sequence, expected variant identifier at line 1 column 18"},
      {"enumeration given boolean", Kind::Markdown, "{\"cleanup_preset\":true}",
       "invalid type: boolean `true`, expected variant identifier at line 1 column 22"},
      {"enumeration given float", Kind::Markdown, "{\"section_markers\": -1.25}",
       "invalid type: floating point `-1.25`, expected variant identifier at line 1 column 25"},
      {"enumeration given bad number", Kind::Markdown, "{\"section_markers\":01}", "invalid number at line 1 column 21"},
      // Strings inside the record must be UTF-8.
      {"string not UTF-8", Kind::Markdown, "{\"list_marker\":\"\xff\"}", "invalid unicode code point at line 1 column 18"},
  };
  // Numbers are classified before the field type is checked. -0 and integers beyond the 64-bit
  // range are described as floating point, and floats are printed without an exponent. A 30-digit
  // integer keeps only double precision, coming back as 12345678901234568 followed by zeros, and
  // 1e400, beyond any double, is "number out of range". A duplicate is refused at the second key's
  // closing quote (column 23 in the null case), so a null first value still counts as given.
  for (const auto& c : cases) {
    // Each failure report carries the case's name, so a mismatch is identified without printing
    // the whole table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_message(c.kind, c.input), c.message);
  }
}

// Each input is 2^20 = 1048576 opening characters with nothing closing them. Every expected result
// is a type or key refusal at the start, so the reader refuses the first nested container rather
// than working through a million levels.
TEST(OptionRecordReader, DeepNestingFailsAtTheFirstBracket) {
  const std::string brackets(1 << 20, '[');
  // The outer '[' opens an array record whose first element is image_path_prefix, so the inner '['
  // is a sequence where a string is expected. For the slide record the first element is dpi, hence
  // f32.
  EXPECT_EQ(read_message(Kind::Markdown, brackets), "invalid type: sequence, expected a string at line 1 column 1");
  EXPECT_EQ(read_message(Kind::Slide, brackets), "invalid type: sequence, expected f32 at line 1 column 1");
  const std::string braces(1 << 20, '{');
  // The outer '{' opens an object whose next token must be a quoted key, so the second '{', at
  // column 2, is refused.
  EXPECT_EQ(read_message(Kind::Markdown, braces), "key must be a string at line 1 column 2");
  // Here the nesting starts at a value. The key fills columns 2 to 17 and the colon is 18, so
  // table_fallback's first '{' sits at column 19. The refusal names the whole map at that column,
  // not anything inside it.
  std::string nested_values = "{\"table_fallback\":";
  nested_values.append(1 << 20, '{');
  EXPECT_EQ(read_message(Kind::Markdown, nested_values),
            "invalid type: map, expected variant identifier at line 1 column 19");
}

// One object with all 18 members, among them table_fallback in its object form {"html":null}, must
// read without error, and each checked member must come from its own key.
TEST(OptionRecordReader, ReadsEveryMarkdownMember) {
  auto r = render::read_render_options_record(
      "{\"image_path_prefix\":\"img/\",\"include_images\":false,\"table_fallback\":{\"html\":null},"
      "\"max_heading_level\":9,\"include_frontmatter\":true,\"preserve_line_breaks\":true,"
      "\"include_empty_paragraphs\":true,\"list_marker\":\"\\u2022\",\"paragraph_spacing\":false,"
      "\"escape_special_chars\":false,\"cleanup_preset\":\"aggressive\",\"refine\":true,"
      "\"revision_handling\":\"show_markup\",\"strip_redundant_emphasis_in_headings\":false,"
      "\"emit_page_breaks\":true,\"include_headers_footers\":true,\"callout_blockquote\":true,"
      "\"section_markers\":\"comment\"}");
  // Streaming r.error() makes an unexpected refusal print the reader's message and position
  // instead of a bare false.
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->image_path_prefix, "img/");
  EXPECT_EQ(r->include_images, false);
  EXPECT_EQ(r->table_fallback, render::FfiTableFallback::Html);
  EXPECT_EQ(r->max_heading_level, 9);
  EXPECT_EQ(r->list_marker, "\xE2\x80\xA2");
  EXPECT_EQ(r->cleanup_preset, render::FfiCleanupPreset::Aggressive);
  EXPECT_EQ(r->revision_handling, render::FfiRevisionHandling::ShowMarkup);
  EXPECT_EQ(r->section_markers, render::FfiSectionMarkerStyle::Comment);
  EXPECT_EQ(r->callout_blockquote, true);
  // The reader takes 9; the conversion refuses it, without a position.
  auto converted = render::RenderOptions::try_from(*r);
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error(), "max_heading_level must be 1-6, got 9");
}

// Four spellings of "nothing given" must each equal the default record and convert to the default
// RenderOptions. They are an empty object, one padded with spaces and a newline, an array of 18
// nulls, and an object with explicit nulls.
TEST(OptionRecordReader, AbsentAndNullMembersKeepDefaults) {
  std::string nulls = "[";
  // Builds "[null, null, …]" with exactly 18 entries: the first has no leading comma and the other
  // 17 get ", ". This matches the length the array form requires.
  for (int i = 0; i < 18; ++i) nulls += i == 0 ? "null" : ", null";
  nulls += "]";
  for (std::string_view text : {std::string_view("{}"), std::string_view(" {\n} "), std::string_view(nulls),
                                std::string_view("{\"refine\":null,\"table_fallback\":null}")}) {
    SCOPED_TRACE(text);
    auto r = render::read_render_options_record(text);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, render::FfiRenderOptions{});
    EXPECT_EQ(*render::RenderOptions::try_from(*r), render::RenderOptions{});
  }
  // Read by position: index 0 is image_path_prefix, 2 table_fallback, 3 max_heading_level, 7
  // list_marker, 10 cleanup_preset, 11 refine and 17 section_markers. The nulls between them keep
  // defaults, and the last element uses the object form of the enumeration.
  auto by_position = render::read_render_options_record(
      "[\"p/\",null,\"html\",2,null,null,null,\"*\",null,null,\"minimal\",true,null,null,null,null,null,{\"none\":null}]");
  ASSERT_TRUE(by_position) << by_position.error();
  EXPECT_EQ(by_position->image_path_prefix, "p/");
  EXPECT_EQ(by_position->table_fallback, render::FfiTableFallback::Html);
  EXPECT_EQ(by_position->max_heading_level, 2);
  EXPECT_EQ(by_position->list_marker, "*");
  EXPECT_EQ(by_position->cleanup_preset, render::FfiCleanupPreset::Minimal);
  EXPECT_EQ(by_position->refine, true);
  EXPECT_EQ(by_position->section_markers, render::FfiSectionMarkerStyle::None);
}

// The slide record has three fields, read from an object by name or from an array in the order
// dpi, font_dirs, system_fonts. Unlike the markdown array, which needs all 18 elements, a slide
// array may stop early, so "[]" and "[96]" leave the rest at their defaults.
TEST(OptionRecordReader, SlideRecordForms) {
  struct SlideCase {
    const char* input;
    // Compared after raster::to_raster_options. In every case the aggregate's second, third and
    // fourth members take font_dirs, dpi and system_fonts, and the defaults are 150 dpi with
    // system fonts on.
    raster::SlideRasterOptions expected;
  };
  // dpi has no range check here: -3 passes. 1e39, beyond the largest float but within double
  // range, ends as float infinity rather than the "number out of range" that 1e400 gives.
  const SlideCase cases[] = {
      {"{}", {{}, {}, 150.0f, true}},
      {"[]", {{}, {}, 150.0f, true}},
      {"{\"dpi\":null,\"system_fonts\":null}", {{}, {}, 150.0f, true}},
      {"[96]", {{}, {}, 96.0f, true}},
      {"[72.5, [\"/a\", \"/b\"], false]", {{}, {"/a", "/b"}, 72.5f, false}},
      {"{\"system_fonts\":false,\"font_dirs\":[],\"dpi\":-3}", {{}, {}, -3.0f, false}},
      {"{\"dpi\":1e39}", {{}, {}, std::numeric_limits<float>::infinity(), true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = raster::read_slide_options_record(c.input);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(raster::to_raster_options(*r), c.expected);
  }
}

// format_float writes doubles in the form the refusal messages above show: plain decimal, no
// exponent, and only the digits needed to read the value back. So 0.1 + 0.2 needs 17 significant
// digits while 1.5 needs two.
TEST(OptionRecordReader, FloatTexts) {
  struct FloatCase {
    double value;
    const char* text;
  };
  const FloatCase cases[] = {
      {-0.0, "-0"}, {0.0, "0"}, {1.5, "1.5"}, {1e20, "100000000000000000000"}, {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"}, {-1234.5, "-1234.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_float(c.value), c.text);
  }
  // 5e-324 is the smallest positive double, written in full as "0.", then 323 zeros, then 5: 324
  // digits after the point.
  EXPECT_EQ(format_float(5e-324), "0." + std::string(323, '0') + "5");
}

}  // namespace
}  // namespace quarn::json
