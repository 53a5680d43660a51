// Writing the document model as JSON.
#include "json/document_json.h"

#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "json/writer.h"
#include "model/result_size.h"

namespace quarn::json {

using namespace quarn::model;

std::string_view format_name(DocumentFormat f) {
  switch (f) {
    case DocumentFormat::Docx: return "docx";
    case DocumentFormat::Xlsx: return "xlsx";
    case DocumentFormat::Pptx: return "pptx";
    case DocumentFormat::Doc: return "doc";
    case DocumentFormat::Xls: return "xls";
    case DocumentFormat::Ppt: return "ppt";
  }
  // This fallback is reached only by a value outside the enumeration. format_name,
  // resource_type_name and resource_role_name each return their first or general name in that
  // case.
  return "docx";
}

std::string_view resource_type_name(ResourceType t) {
  switch (t) {
    case ResourceType::Image: return "image";
    case ResourceType::Audio: return "audio";
    case ResourceType::Video: return "video";
    case ResourceType::Chart: return "chart";
    case ResourceType::Ole: return "ole";
    case ResourceType::Other: return "other";
  }
  return "other";
}

std::string_view resource_role_name(ResourceRole r) {
  switch (r) {
    case ResourceRole::Primary: return "primary";
    case ResourceRole::Alternate: return "alternate";
    case ResourceRole::Layer: return "layer";
  }
  return "primary";
}

namespace {

std::string_view heading_name(HeadingLevel h) {
  switch (h) {
    // None gives an empty name, but paragraph_members writes a heading only when it is not None.
    case HeadingLevel::None: return "";
    case HeadingLevel::H1: return "H1";
    case HeadingLevel::H2: return "H2";
    case HeadingLevel::H3: return "H3";
    case HeadingLevel::H4: return "H4";
    case HeadingLevel::H5: return "H5";
    case HeadingLevel::H6: return "H6";
  }
  return "";
}

std::string_view list_type_name(ListType t) {
  switch (t) {
    case ListType::None: return "none";
    case ListType::Bullet: return "bullet";
    case ListType::Numbered: return "numbered";
  }
  return "none";
}

template <typename W>
void opt_string(W& w, std::string_view name, const std::optional<std::string>& v) {
  // Absent values are left out rather than written as null. Likewise flag writes only true. For
  // example, a style with only bold set becomes {"bold":true}.
  if (v) w.member(name, std::string_view(*v));
}
template <typename W>
void opt_string(W& w, std::string_view name, const model::SharedText& v) {
  if (v) w.member(name, std::string_view(*v));
}
template <typename W>
void opt_number(W& w, std::string_view name, const std::optional<std::uint32_t>& v) {
  if (v) w.member(name, std::uint64_t{*v});
}
template <typename W>
void flag(W& w, std::string_view name, bool v) {
  if (v) w.member(name, true);
}

template <typename W>
void write_style(W& w, const TextStyle& s) {
  w.begin_object();
  flag(w, "bold", s.bold);
  flag(w, "italic", s.italic);
  flag(w, "underline", s.underline);
  flag(w, "strikethrough", s.strikethrough);
  flag(w, "superscript", s.superscript);
  flag(w, "subscript", s.subscript);
  flag(w, "code", s.code);
  opt_string(w, "font", s.font);
  opt_number(w, "size", s.size);
  opt_string(w, "color", s.color);
  opt_string(w, "highlight", s.highlight);
  w.end_object();
}

template <typename W>
void write_run(W& w, const TextRun& r) {
  w.begin_object();
  w.member("text", std::string_view(r.text));
  // A run with default style has no "style" member at all.
  if (!r.style.is_default()) {
    w.key("style");
    write_style(w, r.style);
  }
  opt_string(w, "hyperlink", r.hyperlink);
  flag(w, "line_break", r.line_break);
  flag(w, "page_break", r.page_break);
  // Normal math and an unrevised run write nothing. Only the two marked forms add a member.
  if (r.math == model::MathForm::Inline) w.member("math", "inline");
  if (r.math == model::MathForm::Display) w.member("math", "display");
  if (r.revision == RevisionType::Inserted) w.member("revision", "inserted");
  if (r.revision == RevisionType::Deleted) w.member("revision", "deleted");
  opt_string(w, "note", r.note);
  w.end_object();
}

// The members of an inline image or an image block, after any "type".
template <typename W>
void image_members(W& w, const std::string& resource_id, const model::SharedText& alt_text,
                   const std::optional<std::uint32_t>& width, const std::optional<std::uint32_t>& height) {
  w.member("resource_id", std::string_view(resource_id));
  opt_string(w, "alt_text", alt_text);
  opt_number(w, "width", width);
  opt_number(w, "height", height);
}

template <typename W>
void paragraph_members(W& w, const Paragraph& p) {
  w.key("runs");
  w.begin_array();
  for (const TextRun& r : p.runs) write_run(w, r);
  w.end_array();
  // The images array appears only when the paragraph has inline images.
  if (!p.images.empty()) {
    w.key("images");
    w.begin_array();
    for (const InlineImage& img : p.images) {
      w.begin_object();
      image_members(w, img.resource_id, img.alt_text, img.width, img.height);
      w.end_object();
    }
    w.end_array();
  }
  if (p.heading != HeadingLevel::None) w.member("heading", heading_name(p.heading));
  // Left alignment is the unmarked case and writes nothing.
  if (p.alignment == TextAlignment::Center) w.member("alignment", "center");
  if (p.alignment == TextAlignment::Right) w.member("alignment", "right");
  if (p.alignment == TextAlignment::Justify) w.member("alignment", "justify");
  if (p.list_info) {
    const ListInfo& li = *p.list_info;
    w.key("list_info");
    w.begin_object();
    w.member("list_type", list_type_name(li.list_type));
    w.member("level", std::uint64_t{li.level});
    opt_number(w, "number", li.number);
    opt_string(w, "marker_image", li.marker_image);
    w.end_object();
  }
  opt_string(w, "style_id", p.style_id);
  opt_string(w, "style_name", p.style_name);
  // An indent of 0 is omitted.
  if (p.indent_level != 0) w.member("indent_level", std::uint64_t{p.indent_level});
}

template <typename W>
void write_paragraphs(W& w, std::span<const Paragraph> ps) {
  w.begin_array();
  for (const Paragraph& p : ps) {
    w.begin_object();
    paragraph_members(w, p);
    w.end_object();
  }
  w.end_array();
}

template <typename W>
void cell_members_after_tables(W& w, const Cell& c) {
  // A span of 1 is the default and is omitted, as are left and top alignment.
  if (c.col_span != 1) w.member("col_span", std::uint64_t{c.col_span});
  if (c.row_span != 1) w.member("row_span", std::uint64_t{c.row_span});
  if (c.alignment == CellAlignment::Center) w.member("alignment", "center");
  if (c.alignment == CellAlignment::Right) w.member("alignment", "right");
  if (c.vertical_alignment == VerticalAlignment::Middle) w.member("vertical_alignment", "middle");
  if (c.vertical_alignment == VerticalAlignment::Bottom) w.member("vertical_alignment", "bottom");
  flag(w, "is_header", c.is_header);
  opt_string(w, "background", c.background());
  opt_string(w, "background_image", c.background_image());
}

template <typename W>
void table_members_after_rows(W& w, const Table& t) {
  if (t.column_widths) {
    w.key("column_widths");
    w.begin_array();
    // Column widths are written as bare numbers in column order.
    for (std::uint32_t cw : *t.column_widths) w.number(cw);
    w.end_array();
  }
  opt_string(w, "caption", t.caption);
  opt_string(w, "style_id", t.style_id);
}

// The bytes around the text of a cell that holds its text alone, by the writer's depth: such a cell
// is one paragraph of one plain run, whose JSON is the same frame whatever its text. Sizing a sheet
// of millions of such cells counts the frame instead of writing each paragraph. The frame is taken
// from the writer itself, at two depths: each level deeper adds as much again.
using TextFrames = std::vector<std::optional<std::uint64_t>>;

// measure writes one paragraph holding an empty run. It does so at the top level, or nested one
// level inside an object under "content". It then subtracts the two quotes of the empty string,
// leaving the bytes around the text. The frame grows by the same step per level, so if shallow
// were 40 and nested 44, depth 3 gives 40 + 3 × 4 = 52.
std::uint64_t text_cell_frame(bool pretty, std::size_t depth) {
  // The probe paragraph is built once and shared by every later measurement.
  static const Paragraph kEmpty = Paragraph::with_text("");
  const auto measure = [pretty](bool nested) {
    model::SizeCounter counter(false);
    BasicWriter<SizeOut> probe(pretty, SizeOut{counter});
    if (nested) {
      probe.begin_object();
      probe.key("content");
    }
    const std::uint64_t before = counter.least();
    write_paragraphs(probe, std::span<const Paragraph>(&kEmpty, 1));
    return counter.least() - before - 2;  // less the quotes of the empty text
  };
  const std::uint64_t shallow = measure(false);
  return shallow + depth * (measure(true) - shallow);
}

template <typename W>
void write_cell_content(W& w, const model::CellContent& content, Paragraph& scratch, TextFrames& frames) {
  // Only the counting writer takes this shortcut. The real writer always writes the paragraphs, so
  // both paths must count the same bytes.
  if constexpr (std::is_same_v<W, BasicWriter<SizeOut>>) {
    if (content.holds_text()) {
      const std::size_t depth = w.depth();
      // Frames are cached by depth for the current table walk. Each depth is measured at most
      // once, however many text cells it has.
      if (depth >= frames.size()) frames.resize(depth + 1);
      if (!frames[depth]) frames[depth] = text_cell_frame(w.pretty(), depth);
      // Counts the cached frame plus the cell's text instead of building and writing its
      // paragraph.
      w.framed_string(*frames[depth], content.text());
      return;
    }
  }
  // view may build the cell's text into scratch, so the cell itself stays unchanged.
  write_paragraphs(w, content.view(scratch));
}

// Writes a table object with its nested tables, keeping the walk on an explicit stack. With
// `as_block` the object opens with "type": "Table".
template <typename W>
void write_table(W& w, const Table& top, bool as_block) {
  // One frame per table being written. row and cell are cursors into the stored rows. gap counts
  // the blank cells already written before the current stored cell. nested is the index of the
  // next nested table to open in the current cell.
  struct Frame {
    const Table* table;
    std::size_t row = 0;
    std::size_t cell = 0;  // the stored cell
    std::uint32_t gap = 0;  // the cells of its gap written so far
    std::size_t nested = 0;
    bool in_row = false;
    bool in_cell = false;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&top});
  Paragraph scratch;  // a cell's text built into a paragraph, without changing the cell
  TextFrames text_frames;
  w.begin_object();
  if (as_block) w.member("type", "Table");
  w.key("rows");
  w.begin_array();
  // Each pass takes one step: close a table, open a row, close a row, open a cell, descend into a
  // nested table, or close a cell.
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Table& t = *f.table;
    // Once a table's rows are finished, its rows array and object are closed. Popping returns to
    // the parent cell, which then opens its next nested table or closes.
    if (f.row == t.rows.size()) {
      w.end_array();
      table_members_after_rows(w, t);
      w.end_object();
      stack.pop_back();
      continue;
    }
    const Row& row = t.rows[f.row];
    if (!f.in_row) {
      w.begin_object();
      w.key("cells");
      w.begin_array();
      f.in_row = true;
    }
    if (f.cell == row.cells.size()) {
      w.end_array();
      flag(w, "is_header", row.is_header);
      opt_number(w, "height", row.height);
      if (row.revision == RevisionType::Inserted) w.member("revision", "inserted");
      if (row.revision == RevisionType::Deleted) w.member("revision", "deleted");
      w.end_object();
      f.in_row = false;
      f.cell = 0;
      ++f.row;
      continue;
    }
    const Cell& stored = row.cells[f.cell];
    // A stored cell is preceded by empty_before blank cells. With empty_before 2, two gap_cell
    // objects are written before the stored cell, and gap is then reset to 0.
    const bool in_gap = f.gap < stored.empty_before;
    const Cell& cell = in_gap ? model::gap_cell(row.is_header) : stored;
    if (!f.in_cell) {
      w.begin_object();
      w.key("content");
      write_cell_content(w, cell.content, scratch, text_frames);
      if (!cell.nested_tables().empty()) {
        w.key("nested_tables");
        w.begin_array();
      }
      f.in_cell = true;
      f.nested = 0;
    }
    // Each nested table opens its object and rows array here. The table-finished step at the top
    // of the loop closes them, as it does for the outer table opened before the loop.
    if (f.nested < cell.nested_tables().size()) {
      const Table* nested = &cell.nested_tables()[f.nested++];
      w.begin_object();
      w.key("rows");
      w.begin_array();
      // push_back may reallocate the stack, so f and t are not used after it. The next pass
      // re-reads stack.back().
      stack.push_back(Frame{nested});  // invalidates f
      continue;
    }
    // This closes the nested_tables array that was opened when the cell began.
    if (!cell.nested_tables().empty()) w.end_array();
    cell_members_after_tables(w, cell);
    w.end_object();
    f.in_cell = false;
    if (in_gap) {
      ++f.gap;
    } else {
      ++f.cell;
      f.gap = 0;
    }
  }
}

template <typename W>
void write_block(W& w, const Block& block) {
  // A table writes its own object, including the "type" member, through write_table.
  if (const auto* t = std::get_if<Table>(&block)) {
    write_table(w, *t, true);
    return;
  }
  w.begin_object();
  if (const auto* p = std::get_if<Paragraph>(&block)) {
    w.member("type", "Paragraph");
    paragraph_members(w, *p);
  } else if (std::holds_alternative<PageBreak>(block)) {
    w.member("type", "PageBreak");
  } else if (std::holds_alternative<SectionBreak>(block)) {
    w.member("type", "SectionBreak");
  } else if (const auto* n = std::get_if<Note>(&block)) {
    w.member("type", "Note");
    w.member("label", std::string_view(n->label));
    w.key("content");
    write_paragraphs(w, n->content);
  } else if (const auto* img = std::get_if<Image>(&block)) {
    w.member("type", "Image");
    image_members(w, img->resource_id, img->alt_text, img->width, img->height);
  }
  w.end_object();
}

template <typename W>
void write_section(W& w, const Section& s) {
  w.begin_object();
  w.member("index", std::uint64_t{s.index});
  opt_string(w, "name", s.name);
  w.key("content");
  w.begin_array();
  for (const Block& b : s.content) write_block(w, b);
  w.end_array();
  // Header, footer and notes are written only when present. A present but empty list gives an
  // empty array.
  if (s.header) {
    w.key("header");
    write_paragraphs(w, *s.header);
  }
  if (s.footer) {
    w.key("footer");
    write_paragraphs(w, *s.footer);
  }
  if (s.notes) {
    w.key("notes");
    write_paragraphs(w, *s.notes);
  }
  opt_string(w, "background_image", s.background_image);
  w.end_object();
}

template <typename W>
void write_metadata(W& w, const Metadata& m) {
  w.begin_object();
  opt_string(w, "title", m.title);
  opt_string(w, "author", m.author);
  opt_string(w, "subject", m.subject);
  opt_string(w, "description", m.description);
  if (!m.keywords.empty()) {
    w.key("keywords");
    w.begin_array();
    for (const std::string& k : m.keywords) w.string(k);
    w.end_array();
  }
  opt_string(w, "created", m.created);
  opt_string(w, "modified", m.modified);
  opt_string(w, "last_modified_by", m.last_modified_by);
  opt_string(w, "application", m.application);
  opt_number(w, "page_count", m.page_count);
  opt_number(w, "word_count", m.word_count);
  w.end_object();
}

template <typename W>
void write_resource(W& w, const Resource& r) {
  w.begin_object();
  w.member("resource_type", resource_type_name(r.resource_type));
  opt_string(w, "filename", r.filename);
  opt_string(w, "mime_type", r.mime_type);
  w.member("size", std::uint64_t{r.size});
  opt_number(w, "width", r.width);
  opt_number(w, "height", r.height);
  opt_string(w, "alt_text", r.alt_text);
  w.member("role", resource_role_name(r.role));
  opt_string(w, "companion_of", r.companion_of);
  w.end_object();
}

template <typename W>
void write_document(W& w, const Document& doc) {
  w.begin_object();
  w.member("format", format_name(doc.format));
  w.key("metadata");
  write_metadata(w, doc.metadata);
  w.key("sections");
  w.begin_array();
  for (const Section& s : doc.sections) write_section(w, s);
  w.end_array();
  // Resources are omitted when there are none. The ids become keys in the map's iteration order.
  if (!doc.resources.empty()) {
    w.key("resources");
    w.begin_object();
    for (const auto& [id, r] : doc.resources) {
      w.key(id);
      write_resource(w, r);
    }
    w.end_object();
  }
  w.end_object();
}

}  // namespace

// The same write_document runs through a writer that only counts. The size therefore follows every
// choice of member that the real output makes.
void size_json(model::SizeCounter& counter, const Document& doc, bool pretty) {
  BasicWriter<SizeOut> sizer(pretty, SizeOut{counter});
  write_document(sizer, doc);
}

Result<std::string> to_json(const Document& doc, bool pretty) {
  // The whole document is measured first. A failure from fit_result is returned before any text is
  // built.
  auto size = model::fit_result("JSON", [&](model::SizeCounter& counter) { size_json(counter, doc, pretty); });
  if (!size) return make_error(std::move(size.error()));
  Writer w(pretty);
  // Reserving from the measured size means the output string does not need repeated growth while
  // it is written.
  w.reserve(model::reserve_size(*size));
  write_document(w, doc);
  return w.take();
}

}  // namespace quarn::json
