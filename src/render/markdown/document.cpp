// The Markdown document: sections with their markers and names, blocks, notes, headers and footers.

#include <algorithm>

#include <fmt/format.h>

#include "commonmark/builders.h"
#include "model/result_size.h"
#include "render/markdown.h"
#include "render/markdown/writers.h"
#include "text/chars.h"

namespace quarn::render::markdown {

using model::Paragraph;

namespace {

bool has_list_info(const model::Block& b) {
  const auto* p = std::get_if<Paragraph>(&b);
  return p != nullptr && p->list_info.has_value();
}

// Room for the text of the body paragraphs plus a little markup: one allocation for most documents.
std::size_t estimated_size(const model::Document& d) {
  std::size_t total = 0;
  for (const auto& s : d.sections) {
    for (const auto& b : s.content) {
      const auto* p = std::get_if<Paragraph>(&b);
      if (p == nullptr) {
        total += 64;
        continue;
      }
      total += 8;
      for (const auto& r : p->runs) total += r.text.size() + 2;
    }
  }
  return total + total / 8;
}

}  // namespace

ResourceNames build_resource_map(const model::Document& document) {
  ResourceNames names;
  for (const auto& [id, resource] : document.resources) names.emplace(id, resource.suggested_filename(id));
  return names;
}

std::string section_marker(model::DocumentFormat format, SectionMarkerStyle style, std::size_t position,
                           std::optional<std::string_view> name) {
  if (style == SectionMarkerStyle::None) return {};
  std::string_view kind;
  switch (format) {
    case model::DocumentFormat::Xlsx:
    case model::DocumentFormat::Xls: kind = "sheet"; break;
    case model::DocumentFormat::Pptx:
    case model::DocumentFormat::Ppt: kind = "slide"; break;
    default: return {};
  }
  if (!name || name->empty()) return fmt::format("<!-- {} {} -->", kind, position + 1);
  // A name must not be able to close the comment early.
  std::string safe(*name);
  replace_all(safe, "-->", "--&gt;");
  return fmt::format("<!-- {} {}: {} -->", kind, position + 1, safe);
}

void render_header_footer(std::string_view label, std::span<const Paragraph> paragraphs, const RenderOptions& o,
                          const ResourceNames& names, std::string& out) {
  std::string joined;
  bool any = false;
  for (const auto& p : paragraphs) {
    std::string text = render_paragraph(p, o, names);
    if (text.empty()) continue;
    if (any) joined += " | ";
    joined += text;
    any = true;
  }
  if (!any) return;
  out += "> *";
  out += label;
  out += ": ";
  out += joined;
  out += "*\n\n";
}

std::string render_note(std::string_view label, std::span<const Paragraph> paragraphs, const RenderOptions& o,
                        const ResourceNames& names) {
  std::vector<std::string> texts;
  for (const auto& p : paragraphs) {
    std::string text = render_paragraph(p, o, names);
    if (!text::is_blank(text)) texts.push_back(std::move(text));
  }
  if (texts.empty()) return {};
  std::string out = "[^";
  out += footnote_label(label);
  out += "]: ";
  // The paragraphs of a note run on as one: a definition's later paragraphs would need their own
  // indented blocks, and joined directly they would glue words.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    std::string_view text = texts[i];
    bool first_line = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      std::string_view line = text.substr(pos, end - pos);
      if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!first_line) {
        out += '\n';
        if (!line.empty()) out += "    ";
      }
      out += line;
      first_line = false;
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  }
  out += "\n\n";
  return out;
}

void render_section_impl(const model::Section& section, std::size_t position, model::DocumentFormat format,
                         const RenderOptions& o, const ResourceNames& names, std::string& out) {
  std::optional<std::string_view> name;
  if (section.name) name = *section.name;
  std::string marker = section_marker(format, o.section_markers, position, name);
  if (!marker.empty()) {
    out += marker;
    out += "\n\n";
  }
  if (section.name) {
    if (position != 0) out += "\n---\n\n";
    out += "## ";
    const std::size_t name_start = out.size();
    if (o.escape_special_chars) {
      commonmark::append_escaped(out, *section.name, false);
      commonmark::escape_heading_text(out, name_start);
    } else {
      out += *section.name;
    }
    out += "\n\n";
  }
  if (o.include_headers_footers && section.header) render_header_footer("Header", *section.header, o, names, out);

  const auto& blocks = section.content;
  const std::size_t section_start = out.size();
  // Consecutive list items share one list context; anything else written ends their lists.
  ListContext lists;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& block = blocks[i];
    const std::size_t block_start = out.size();
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      // Without paragraph spacing a block ends with a single line end, and a list that starts
      // with a number other than 1 cannot begin right under it.
      const bool under_text = out.size() > section_start && out.back() == '\n' &&
                              (out.size() < 2 || out[out.size() - 2] != '\n');
      append_paragraph(out, *p, o, names, &lists, {}, under_text);
      const bool written = out.size() != block_start;
      if (!written && !o.include_empty_paragraphs) continue;
      if (p->list_info && i + 1 < blocks.size() && has_list_info(blocks[i + 1])) {
        out += '\n';
      } else {
        out += o.paragraph_spacing ? "\n\n" : "\n";
      }
      // An empty paragraph leaves the lists open, as a Markdown reader does.
      if (p->list_info || !written) continue;
    } else if (const auto* t = std::get_if<model::Table>(&block)) {
      // A table whose every row is left out writes nothing, not even the blank line after it.
      if (model::shows_no_rows(*t, revision_view(o))) continue;
      out += render_table(*t, o, names);
      out += "\n\n";
    } else if (std::holds_alternative<model::PageBreak>(block)) {
      if (o.emit_page_breaks) append_break_line(out);
    } else if (std::holds_alternative<model::SectionBreak>(block)) {
      append_break_line(out);
    } else if (const auto* n = std::get_if<model::Note>(&block)) {
      out += render_note(n->label, n->content, o, names);
    } else if (const auto* img = std::get_if<model::Image>(&block)) {
      if (!o.include_images) continue;
      if (names.find(img->resource_id) != names.end()) {
        out += commonmark::image(image_alt(img->alt_text), resolve_image_path(img->resource_id, names, o.image_path_prefix),
                         false);
        out += "\n\n";
      } else if (img->alt_text && !text::is_blank(*img->alt_text)) {
        // The picture's bytes are not in the document (a reader left them out): a link would point
        // at nothing, so only its description is written.
        append_description(out, *img->alt_text);
        out += "\n\n";
      }
    }
    if (out.size() != block_start) lists.reset();
  }

  if (o.include_headers_footers && section.footer) render_header_footer("Footer", *section.footer, o, names, out);

  if (section.notes && !section.notes->empty()) {
    out += "\n> **Notes:**\n";
    ListContext note_lists;
    for (const auto& p : *section.notes) {
      const std::size_t before = out.size();
      out += "> ";
      append_paragraph(out, p, o, names, &note_lists, "> ", true);
      if (out.size() == before + 2) {
        out.resize(before);
        continue;
      }
      out += '\n';
      if (!p.list_info) note_lists.reset();
    }
    out += '\n';
  }
}

void append_markdown(std::string& out, const model::Document& document, const RenderOptions& options,
                     const ResourceNames& names) {
  if (options.include_frontmatter) out += render_frontmatter(document);
  for (std::size_t i = 0; i < document.sections.size(); ++i) {
    render_section_impl(document.sections[i], i, document.format, options, names, out);
  }
}

Result<std::string> to_markdown(const model::Document& document, const RenderOptions& options) {
  ResourceNames names = build_resource_map(document);
  auto size = model::fit_result(
      "Markdown", [&](model::SizeCounter& counter) { size_markdown(counter, document, options, names); });
  if (!size) return make_error(std::move(size.error()));
  std::string out;
  // The paragraphs' text the estimate counts, or what the sizing found the tables write at least.
  out.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(estimated_size(document), model::reserve_size(*size)), size->most)));
  append_markdown(out, document, options, names);
  auto finished = finish(std::move(out), options, options.include_frontmatter);
  if (!finished) return make_error(std::move(finished.error()));
  return valid_utf8(std::move(*finished));
}

}  // namespace quarn::render::markdown
