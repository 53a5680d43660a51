// Render options: defaults, the flag word, the option record and its checked conversion.
#include "render/options.h"

#include <array>

#include <fmt/format.h>

#include "json/reader.h"
#include "text/utf8.h"

namespace quarn::render {
namespace {

// Decodes `text` when it is exactly one well-formed UTF-8 scalar value.
std::optional<char32_t> single_scalar(std::string_view text) {
  // Empty text holds no scalar; otherwise the lead byte gives the sequence length and its own
  // payload bits.
  if (text.empty()) return std::nullopt;
  // The cast makes the range tests compare byte values, since plain char may be signed.
  const auto c = static_cast<unsigned char>(text[0]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    len = 1;
    cp = c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    // Lead bytes 0xC0 and 0xC1 are left out: they could only start overlong two-byte forms of
    // values below 0x80.
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    // Continuation bytes (0x80–0xBF) and bytes 0xF5 and up cannot start a sequence.
    return std::nullopt;
  }
  // The length must match the text exactly, so "ab" or a character followed by anything else is
  // refused.
  if (text.size() != len) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    const auto d = static_cast<unsigned char>(text[k]);
    // Each following byte must have the form 10xxxxxx; its six low bits are shifted in. For "é"
    // (0xC3 0xA9): cp starts at 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((d & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Refuses overlong forms (a value short enough for a shorter sequence), UTF-16 surrogates, and
  // values past U+10FFFF such as those a 0xF4 lead byte can still reach.
  if ((len == 2 && cp < 0x80) || (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return std::nullopt;
  }
  return cp;
}

// ---- the record's JSON form ----

constexpr std::array<std::string_view, 2> kTableFallbackNames = {"markdown", "html"};
constexpr std::array<std::string_view, 4> kCleanupPresetNames = {"none", "minimal", "standard", "aggressive"};
constexpr std::array<std::string_view, 3> kRevisionNames = {"accept_all", "reject_all", "show_markup"};
constexpr std::array<std::string_view, 2> kSectionMarkerNames = {"none", "comment"};

using json::FieldType;

// read_render_options_record reads values by their position in this array: v[0] is
// image_path_prefix and v[17] is section_markers. Adding or moving a field means changing those
// indices too.
constexpr std::array<json::FieldSpec, 18> kRecordFields = {{
    {"image_path_prefix", FieldType::String},
    {"include_images", FieldType::Bool},
    {"table_fallback", FieldType::Enum, kTableFallbackNames},
    {"max_heading_level", FieldType::U8},
    {"include_frontmatter", FieldType::Bool},
    {"preserve_line_breaks", FieldType::Bool},
    {"include_empty_paragraphs", FieldType::Bool},
    {"list_marker", FieldType::String},
    {"paragraph_spacing", FieldType::Bool},
    {"escape_special_chars", FieldType::Bool},
    {"cleanup_preset", FieldType::Enum, kCleanupPresetNames},
    {"refine", FieldType::Bool},
    {"revision_handling", FieldType::Enum, kRevisionNames},
    {"strip_redundant_emphasis_in_headings", FieldType::Bool},
    {"emit_page_breaks", FieldType::Bool},
    {"include_headers_footers", FieldType::Bool},
    {"callout_blockquote", FieldType::Bool},
    {"section_markers", FieldType::Enum, kSectionMarkerNames},
}};

constexpr json::RecordSpec kRecord{"FfiRenderOptions", kRecordFields, true};

// An absent field becomes nullopt, so try_from keeps the default for it.
std::optional<bool> as_bool(const json::FieldValue& v) { return v.present ? std::optional<bool>(v.boolean) : std::nullopt; }
// The text is moved out of the field value, so each value can be read this way only once.
std::optional<std::string> as_text(json::FieldValue& v) {
  return v.present ? std::optional<std::string>(std::move(v.text)) : std::nullopt;
}
template <typename E>
std::optional<E> as_enum(const json::FieldValue& v) {
  // The field's variant number becomes E by a plain cast, with no range check here.
  return v.present ? std::optional<E>(static_cast<E>(v.variant)) : std::nullopt;
}

}  // namespace

std::string RenderOptions::list_marker_utf8() const {
  // list_marker holds one code point, which is written here as its UTF-8 bytes.
  std::string out;
  text::append_utf8(out, list_marker);
  return out;
}

tl::expected<RenderOptions, std::string> RenderOptions::from_flags(std::uint32_t flags) {
  // Any bit outside kDefinedFlags rejects the whole word. For flags 0x101 with defined bits 0xF,
  // the message reads "unknown flag bits 0x100 (this library defines 0xf)".
  if ((flags & ~kDefinedFlags) != 0) {
    return tl::unexpected(
        fmt::format("unknown flag bits {:#x} (this library defines {:#x})", flags & ~kDefinedFlags, kDefinedFlags));
  }
  // Starts from the defaults. Each flag changes one option, so a zero word gives the defaults
  // unchanged, and kFlagNoEscape is the one flag that turns an option off.
  RenderOptions options;
  if (flags & kFlagFrontmatter) options.include_frontmatter = true;
  if (flags & kFlagParagraphSpacing) options.paragraph_spacing = true;
  if (flags & kFlagRefine) options.refine = true;
  if (flags & kFlagNoEscape) options.escape_special_chars = false;
  return options;
}

tl::expected<RenderOptions, std::string> RenderOptions::try_from(FfiRenderOptions record) {
  // Each present field overrides its default, and absent fields keep it. Enum fields are turned
  // into the option enums by cast.
  RenderOptions o;
  if (record.image_path_prefix) o.image_path_prefix = std::move(*record.image_path_prefix);
  if (record.include_images) o.include_images = *record.include_images;
  if (record.table_fallback) o.table_fallback = static_cast<TableFallback>(*record.table_fallback);
  if (record.max_heading_level) {
    const unsigned level = *record.max_heading_level;
    // Markdown has heading levels 1 to 6 only, so for example 0 or 7 fails with the value in the
    // message.
    if (level < 1 || level > 6) return tl::unexpected(fmt::format("max_heading_level must be 1-6, got {}", level));
    o.max_heading_level = static_cast<std::uint8_t>(level);
  }
  if (record.include_frontmatter) o.include_frontmatter = *record.include_frontmatter;
  if (record.preserve_line_breaks) o.preserve_line_breaks = *record.preserve_line_breaks;
  if (record.include_empty_paragraphs) o.include_empty_paragraphs = *record.include_empty_paragraphs;
  if (record.list_marker) {
    // The marker must be exactly one UTF-8 scalar, so "" and "--" are refused and the message
    // quotes what was given.
    const auto marker = single_scalar(*record.list_marker);
    if (!marker) {
      return tl::unexpected(
          fmt::format("list_marker must be one character, got {}", json::quote_debug(*record.list_marker)));
    }
    o.list_marker = *marker;
  }
  if (record.paragraph_spacing) o.paragraph_spacing = *record.paragraph_spacing;
  if (record.escape_special_chars) o.escape_special_chars = *record.escape_special_chars;
  if (record.cleanup_preset) {
    switch (*record.cleanup_preset) {
      // None empties the optional cleanup options, while every other preset installs its own
      // option set.
      case FfiCleanupPreset::None: o.cleanup_options.reset(); break;
      case FfiCleanupPreset::Minimal: o.cleanup_options = CleanupOptions::minimal(); break;
      case FfiCleanupPreset::Standard: o.cleanup_options = CleanupOptions::standard(); break;
      case FfiCleanupPreset::Aggressive: o.cleanup_options = CleanupOptions::aggressive(); break;
    }
  }
  if (record.refine) o.refine = *record.refine;
  if (record.revision_handling) o.revision_handling = static_cast<RevisionHandling>(*record.revision_handling);
  if (record.strip_redundant_emphasis_in_headings) {
    o.strip_redundant_emphasis_in_headings = *record.strip_redundant_emphasis_in_headings;
  }
  if (record.emit_page_breaks) o.emit_page_breaks = *record.emit_page_breaks;
  if (record.include_headers_footers) o.include_headers_footers = *record.include_headers_footers;
  if (record.callout_blockquote) o.callout_blockquote = *record.callout_blockquote;
  if (record.section_markers) o.section_markers = static_cast<SectionMarkerStyle>(*record.section_markers);
  return o;
}

tl::expected<FfiRenderOptions, std::string> read_render_options_record(std::string_view json) {
  auto values = json::read_record(json, kRecord);
  // A malformed record or a bad field type from read_record is passed on unchanged.
  if (!values) return tl::unexpected(std::move(values.error()));
  auto& v = *values;
  FfiRenderOptions r;
  r.image_path_prefix = as_text(v[0]);
  r.include_images = as_bool(v[1]);
  r.table_fallback = as_enum<FfiTableFallback>(v[2]);
  // The U8 field arrives as an integer. Its range is checked later, in try_from.
  if (v[3].present) r.max_heading_level = v[3].integer;
  r.include_frontmatter = as_bool(v[4]);
  r.preserve_line_breaks = as_bool(v[5]);
  r.include_empty_paragraphs = as_bool(v[6]);
  r.list_marker = as_text(v[7]);
  r.paragraph_spacing = as_bool(v[8]);
  r.escape_special_chars = as_bool(v[9]);
  r.cleanup_preset = as_enum<FfiCleanupPreset>(v[10]);
  r.refine = as_bool(v[11]);
  r.revision_handling = as_enum<FfiRevisionHandling>(v[12]);
  r.strip_redundant_emphasis_in_headings = as_bool(v[13]);
  r.emit_page_breaks = as_bool(v[14]);
  r.include_headers_footers = as_bool(v[15]);
  r.callout_blockquote = as_bool(v[16]);
  r.section_markers = as_enum<FfiSectionMarkerStyle>(v[17]);
  return r;
}

}  // namespace quarn::render
