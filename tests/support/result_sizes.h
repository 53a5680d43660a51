// Holds each writer's sizing to the text it writes: for one document, every output (under a spread of
// Markdown options) is written as the writer builds it and sized both ways, without reading the
// model's texts and reading them, and the text must lie within each pair of bounds. The outputs
// sized exactly must match to the byte. Shared by the sizing tests and the fuzz targets; the users
// link quarn_ffi.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ffi/answers.h"
#include "json/document_json.h"
#include "model/plain_text_walk.h"
#include "model/result_size.h"
#include "render/markdown.h"
#include "render/markdown/writers.h"
#include "render/options.h"
#include "render/text.h"

namespace quarn::test_support {

// The Markdown options the sizing is held to: the defaults and every option that changes the shape
// of what is written.
inline std::vector<std::pair<const char*, render::RenderOptions>> sizing_option_sets() {
  std::vector<std::pair<const char*, render::RenderOptions>> sets;
  sets.emplace_back("defaults", render::RenderOptions{});
  render::RenderOptions html;
  html.table_fallback = render::TableFallback::Html;
  html.revision_handling = render::RevisionHandling::ShowMarkup;
  sets.emplace_back("html tables, revisions shown", html);
  render::RenderOptions reject;
  reject.revision_handling = render::RevisionHandling::RejectAll;
  reject.callout_blockquote = true;
  reject.image_path_prefix = "images/of/the/document/";
  sets.emplace_back("revisions rejected, callouts", reject);
  render::RenderOptions all;
  all.escape_special_chars = false;
  all.preserve_line_breaks = true;
  all.emit_page_breaks = true;
  all.include_headers_footers = true;
  all.include_frontmatter = true;
  all.include_empty_paragraphs = true;
  all.section_markers = render::SectionMarkerStyle::Comment;
  all.paragraph_spacing = false;
  all.list_marker = U'\u2022';
  all.max_heading_level = 6;
  sets.emplace_back("every block written, no escapes", all);
  return sets;
}

// Both sizings of a text that is `built` bytes long as the writer builds it and `finished` bytes once
// its UTF-8 is repaired (the least holds the one, the most the larger of the two); what fails them,
// or nothing.
template <typename Walk>
std::optional<std::string> check_sizing(std::string_view what, std::size_t built, std::size_t finished, bool exact,
                                        Walk&& walk) {
  const std::size_t largest = std::max(built, finished);
  for (const bool read : {false, true}) {
    model::SizeCounter counter(read);
    walk(counter);
    const model::SizeBounds b = counter.bounds();
    const bool holds = read && exact ? b.least == built && b.most == built : b.least <= built && largest <= b.most;
    if (!holds) {
      return std::string(what) + (read ? " (texts read)" : " (texts unread)") + ": " + std::to_string(built) +
             " bytes against [" + std::to_string(b.least) + ", " + std::to_string(b.most) + "]";
    }
  }
  return std::nullopt;
}

inline std::optional<std::string> result_size_violation(const model::Document& doc) {
  {
    std::string text;
    model::plain::StringOut out{text};
    model::plain::append_document(out, doc);
    auto v = check_sizing("plain text", text.size(), text.size(), true, [&](model::SizeCounter& c) {
      model::plain::SizeOut sized{c};
      model::plain::append_document(sized, doc);
    });
    if (v) return v;
  }
  for (const bool pretty : {false, true}) {
    auto json = json::to_json(doc, pretty);
    if (!json) return std::string("JSON failed: ") + json.error().message();
    auto v = check_sizing(pretty ? "pretty JSON" : "JSON", json->size(), json->size(), true,
                          [&](model::SizeCounter& c) { json::size_json(c, doc, pretty); });
    if (v) return v;
  }
  for (const bool tabs : {false, true}) {
    auto tables = ffi::tables_json(doc, tabs);
    if (!tables) return std::string("tables failed: ") + tables.error().message();
    auto v = check_sizing(tabs ? "tables (tabs)" : "tables", tables->size(), tables->size(), true,
                          [&](model::SizeCounter& c) { ffi::size_tables_json(c, doc, tabs); });
    if (v) return v;
  }
  {
    const render::RenderOptions defaults;
    std::string text;
    render::text::append_text(text, doc, defaults);
    auto v = check_sizing("text", text.size(), render::markdown::valid_utf8(text).size(), false,
                          [&](model::SizeCounter& c) { render::text::size_text(c, doc, defaults); });
    if (v) return v;
  }
  const render::markdown::ResourceNames names = render::markdown::build_resource_map(doc);
  for (const auto& set : sizing_option_sets()) {
    const char* name = set.first;
    const render::RenderOptions& options = set.second;
    std::string markdown;
    render::markdown::append_markdown(markdown, doc, options, names);
    auto v = check_sizing(std::string("Markdown, ") + name, markdown.size(),
                          render::markdown::valid_utf8(markdown).size(), false,
                          [&](model::SizeCounter& c) { render::markdown::size_markdown(c, doc, options, names); });
    if (v) return v;
  }
  return std::nullopt;
}

}  // namespace quarn::test_support
