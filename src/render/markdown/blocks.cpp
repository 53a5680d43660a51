// Markdown blocks: paragraphs as headings, list items and plain text, and picture descriptions.

#include <fmt/format.h>

#include "commonmark/builders.h"
#include "render/heading_analyzer.h"
#include "render/markdown/writers.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::markdown {

using model::Paragraph;

namespace {

// The marker of a list item and its width in columns (a bullet is one character).
std::size_t append_list_marker(std::string& out, const model::ListInfo& info, const RenderOptions& o) {
  switch (info.list_type) {
    case model::ListType::Numbered: {
      const std::size_t before = out.size();
      fmt::format_to(std::back_inserter(out), "{}. ", info.number.value_or(1));
      return out.size() - before;
    }
    case model::ListType::Bullet:
      text::append_utf8(out, o.list_marker);
      out += ' ';
      return 2;
    case model::ListType::None:
      break;
  }
  return 0;
}

std::size_t list_marker_width(const model::ListInfo& info) {
  switch (info.list_type) {
    case model::ListType::Numbered: return fmt::formatted_size("{}. ", info.number.value_or(1));
    case model::ListType::Bullet: return 2;
    case model::ListType::None: break;
  }
  return 0;
}

}  // namespace

// Writes one paragraph. With a list context, list items are placed in it; `line_prefix` is what
// the caller writes at the start of each line (the "> " of a block quote), repeated after a
// comment line that separates two lists. Without one, an item is indented two spaces per level.
// `under_text`: a line of text stands directly above the paragraph.
void append_paragraph(std::string& out, const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names,
                      ListContext* lists, std::string_view line_prefix, bool under_text) {
  with_merged_runs(paragraph, o, [&](const Paragraph& p) {
    std::size_t start = out.size();
    bool heading = false;
    if (p.list_info) {
      const model::ListInfo& info = *p.list_info;
      if (lists == nullptr) {
        out.append(2 * static_cast<std::size_t>(info.level), ' ');
      } else {
        ListContext::Item item = lists->place(info, list_marker_width(info), under_text);
        if (item.new_list) {
          out.append(item.indent, ' ');
          out += "<!-- -->\n";
          out += line_prefix;
          start = out.size();
        }
        out.append(item.indent, ' ');
      }
      append_list_marker(out, info, o);
    } else if (p.heading != model::HeadingLevel::None) {
      std::string plain = p.plain_text();
      if (!heading_analyzer::explicit_heading_misused(text::trim(plain))) {
        heading = true;
        auto level = static_cast<unsigned>(p.heading);
        unsigned max_level = std::clamp<unsigned>(o.max_heading_level, 1, 6);
        out.append(std::min(level, max_level), '#');
        out += ' ';
      }
    }
    const std::size_t runs_start = out.size();
    const bool suppress = heading && o.strip_redundant_emphasis_in_headings && all_text_bold(p.runs, o);
    append_runs(out, start, p, o, false, suppress);

    // Leading spaces and tabs of the run text go, unless that is all there is.
    std::size_t first = out.find_first_not_of(" \t", runs_start);
    if (first != std::string::npos && first > runs_start) out.erase(runs_start, first - runs_start);
    if (o.escape_special_chars) {
      if (heading) {
        commonmark::escape_heading_text(out, runs_start);
      } else {
        commonmark::escape_block_starts(out, runs_start, true);
      }
    }

    if (o.include_images) {
      for (const auto& img : p.images) {
        if (out.size() > start) out += '\n';
        out += commonmark::image(image_alt(img.alt_text), resolve_image_path(img.resource_id, names, o.image_path_prefix),
                         false);
      }
    }
  });
}

std::string render_paragraph(const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names) {
  std::string out;
  append_paragraph(out, paragraph, o, names);
  return out;
}

std::string image_alt(const model::SharedText& alt) { return alt ? *alt : std::string("image"); }

// A picture's description as a paragraph of its own: its words joined by single spaces, escaped,
// and its first character escaped when it could start a heading, list, quote or other block.
void append_description(std::string& out, std::string_view description) {
  std::string words;
  std::size_t pos = 0;
  while (pos < description.size()) {
    std::size_t start = pos;
    char32_t c = text::next_char(description, pos);
    if (text::is_whitespace(c)) {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words.append(description, start, pos - start);
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  if (words.empty()) return;
  const std::size_t at = out.size();
  commonmark::append_escaped(out, words, false);
  commonmark::escape_block_starts(out, at, true);
}

void append_break_line(std::string& out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (!out.empty()) out += "\n\n";
  out += "---\n\n";
}

}  // namespace quarn::render::markdown
