// Render options: the one value that tells the Markdown and text renderers how to write a document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quarn::render {

// How a table with a merged cell is written.
enum class TableFallback : std::uint8_t {
  Markdown,  // every table is a pipe table
  Html,      // a table with any merged cell is written as an HTML table
};

// How tracked insertions and deletions are written.
enum class RevisionHandling : std::uint8_t {
  AcceptAll,   // deleted runs dropped, inserted runs written as plain text
  RejectAll,   // inserted runs dropped, deleted runs written as plain text
  ShowMarkup,  // both written: insertions marked, deletions struck through
};

// Whether an HTML comment names each sheet or slide.
enum class SectionMarkerStyle : std::uint8_t {
  None,
  Comment,
};

// The clean-up passes run over the finished text.
struct CleanupOptions {
  bool normalize_characters = false;
  bool remove_boilerplate = false;
  bool remove_decoration_lines = false;
  bool collapse_whitespace = false;
  bool strip_private_use = false;
  bool preserve_frontmatter = false;

  static constexpr CleanupOptions minimal() { return {true, false, false, true, false, false}; }
  static constexpr CleanupOptions standard() { return {true, true, false, true, false, true}; }
  static constexpr CleanupOptions aggressive() { return {true, true, true, true, true, true}; }

  friend bool operator==(const CleanupOptions&, const CleanupOptions&) = default;
};

// The option record's enumerations; each has the values of its RenderOptions counterpart in order.
enum class FfiTableFallback : std::uint8_t { Markdown, Html };
enum class FfiCleanupPreset : std::uint8_t { None, Minimal, Standard, Aggressive };
enum class FfiRevisionHandling : std::uint8_t { AcceptAll, RejectAll, ShowMarkup };
enum class FfiSectionMarkerStyle : std::uint8_t { None, Comment };

// The Markdown option record as a host writes it: every member optional (absent = keep the default).
// Member order is the record's key order and the position order of its array form.
struct FfiRenderOptions {
  std::optional<std::string> image_path_prefix;
  std::optional<bool> include_images;
  std::optional<FfiTableFallback> table_fallback;
  std::optional<std::uint8_t> max_heading_level;
  std::optional<bool> include_frontmatter;
  std::optional<bool> preserve_line_breaks;
  std::optional<bool> include_empty_paragraphs;
  std::optional<std::string> list_marker;
  std::optional<bool> paragraph_spacing;
  std::optional<bool> escape_special_chars;
  std::optional<FfiCleanupPreset> cleanup_preset;
  std::optional<bool> refine;
  std::optional<FfiRevisionHandling> revision_handling;
  std::optional<bool> strip_redundant_emphasis_in_headings;
  std::optional<bool> emit_page_breaks;
  std::optional<bool> include_headers_footers;
  std::optional<bool> callout_blockquote;
  std::optional<FfiSectionMarkerStyle> section_markers;

  friend bool operator==(const FfiRenderOptions&, const FfiRenderOptions&) = default;
};

// Bits of the flag word of the C interface.
inline constexpr std::uint32_t kFlagFrontmatter = 0x1;
inline constexpr std::uint32_t kFlagReserved = 0x2;  // accepted, changes nothing
inline constexpr std::uint32_t kFlagParagraphSpacing = 0x4;
inline constexpr std::uint32_t kFlagRefine = 0x8;
inline constexpr std::uint32_t kFlagNoEscape = 0x10;
inline constexpr std::uint32_t kDefinedFlags = 0x1f;

struct RenderOptions {
  std::string image_path_prefix;  // put in front of every image link target
  bool include_images = true;
  TableFallback table_fallback = TableFallback::Markdown;
  std::uint8_t max_heading_level = 4;  // deepest "#" level, 1 to 6
  bool include_frontmatter = false;
  bool preserve_line_breaks = false;
  bool include_empty_paragraphs = false;
  char32_t list_marker = U'-';  // one Unicode scalar value; see list_marker_utf8()
  bool paragraph_spacing = true;
  bool escape_special_chars = true;
  std::optional<CleanupOptions> cleanup_options;
  bool refine = false;
  RevisionHandling revision_handling = RevisionHandling::AcceptAll;
  bool strip_redundant_emphasis_in_headings = true;
  bool emit_page_breaks = false;
  bool include_headers_footers = false;
  bool callout_blockquote = false;
  SectionMarkerStyle section_markers = SectionMarkerStyle::None;

  // The bullet marker as UTF-8 text (one to four bytes).
  std::string list_marker_utf8() const;

  // The defaults changed by the flag word. Bits outside kDefinedFlags are refused with
  // "unknown flag bits 0x.. (this library defines 0x1f)".
  static tl::expected<RenderOptions, std::string> from_flags(std::uint32_t flags);

  // The defaults with every given member of the record in place. Fails (message text, no position)
  // on a heading level outside 1-6 or a list marker that is not exactly one character; the members
  // are checked in record order, so the first bad one is reported.
  static tl::expected<RenderOptions, std::string> try_from(FfiRenderOptions record);

  friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

// Reads the Markdown option record: a JSON object of the eighteen keys, or an array of exactly eighteen
// elements by position. A failure is the reader's message followed by " at line L column C".
tl::expected<FfiRenderOptions, std::string> read_render_options_record(std::string_view json);

}  // namespace quarn::render
