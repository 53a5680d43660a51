// Table fragments into model tables: rows, header rows, spans, vertical merges, cell paragraphs with a
// reduced run reader, pictures and nested tables.
#include "docx/table.h"

#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decode/text.h"
#include "decode/xml_reader.h"
#include "docx/numbers.h"
#include "docx/paragraph.h"
#include "docx/pictures.h"

namespace quarn::docx {
namespace {

using decode::XmlEvent;
using decode::XmlEventKind;

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Elements that hold the properties a cell, row, paragraph or run had before a tracked change.
bool is_old_properties(std::string_view name) {
  return name == "w:tcPrChange" || name == "w:trPrChange" || name == "w:rPrChange" || name == "w:pPrChange";
}

// A paragraph with no picture and no run text.
bool is_blank(const model::Paragraph& p) {
  if (!p.images.empty()) return false;
  for (const model::TextRun& r : p.runs)
    if (!r.text.empty()) return false;
  return true;
}

class TableReader {
 public:
  TableReader(const StyleMap& styles, std::size_t depth) : styles_(styles), depth_(depth) {}

  // Reads events until the element open at `stop_depth` ends (never, for 0) or the input ends.
  // Returns whether that element's end was reached; XML faults are returned as the reader gives them.
  Result<bool> run(decode::XmlReader& reader, std::size_t stop_depth) {
    text_ = reader.source();
    for (;;) {
      auto ev = reader.next();
      if (!ev) return make_error(ev.error());
      if (ev->kind == XmlEventKind::Eof) return false;
      if (ev->kind == XmlEventKind::End && reader.depth() < stop_depth) return true;
      if (nested_depth_ > 0) {
        follow_nested(*ev);
        continue;
      }
      switch (ev->kind) {
        case XmlEventKind::Start:
          if (is_old_properties(ev->name)) {
            if (auto skipped = reader.skip_element(); !skipped) return make_error(skipped.error());
            break;
          }
          start(*ev);
          break;
        case XmlEventKind::End:
          end(*ev);
          break;
        case XmlEventKind::Empty:
          empty(*ev);
          break;
        case XmlEventKind::Text:
          if (counts_text()) add_text(decode::normalize_line_endings(ev->text, scratch_));
          break;
        case XmlEventKind::Ref:
          if (counts_text()) add_text(decode::resolve_general_ref(ev->name));
          break;
        default:
          break;
      }
    }
  }

  model::Table take() {
    model::Table table;
    rows_.shrink_to_fit();
    table.rows = std::move(rows_);
    return table;
  }

  Result<model::Table> read(std::string_view fragment) {
    decode::XmlReader reader(fragment, decode::ReadSettings::Verbatim);
    if (auto done = run(reader, 0); !done) return make_error(decode::xml_error_in(done.error(), "table"));
    return take();
  }

 private:
  bool counts_text() const { return in_run_ && in_text_ && !in_instr_; }

  void add_text(std::string_view piece) {
    if (piece.empty() || !paragraph_) return;
    model::TextRun run;
    run.text = std::string(piece);
    run.style = run_style_;
    paragraph_->runs.push_back(std::move(run));
  }

  void start(const XmlEvent& ev) {
    std::string_view n = ev.name;
    if (n == "w:tr") {
      row_ = model::Row{};
      in_row_ = true;
      row_header_ = false;
    } else if (n == "w:tc") {
      cell_paragraphs_.clear();
      cell_tables_.clear();
      in_cell_ = true;
      col_span_ = 1;
      row_span_ = 1;
      alignment_ = model::CellAlignment::Left;
    } else if (n == "w:tcPr") {
      in_cell_props_ = in_cell_;
    } else if (n == "w:p") {
      if (in_cell_) {
        paragraph_ = model::Paragraph{};
        base_style_ = model::TextStyle{};
        in_paragraph_ = true;
      }
    } else if (n == "w:r") {
      if (in_paragraph_) {
        run_style_ = base_style_;
        in_run_ = true;
      }
    } else if (n == "w:t") {
      in_text_ = true;
    } else if (n == "w:rPr") {
      if (in_run_) in_run_props_ = true;
    } else if (n == "w:instrText") {
      in_instr_ = true;
    } else if (n == "mc:Fallback") {
      ++fallback_depth_;
    } else if (n == "w:tbl") {
      if (in_cell_) {
        nested_depth_ = 1;
        nested_start_ = ev.offset;
      }
    } else {
      picture_tag(ev);
    }
  }

  void end(const XmlEvent& ev) {
    std::string_view n = ev.name;
    if (n == "w:r") {
      in_run_ = false;
    } else if (n == "w:t") {
      in_text_ = false;
    } else if (n == "w:rPr") {
      in_run_props_ = false;
    } else if (n == "w:tcPr") {
      in_cell_props_ = false;
    } else if (n == "w:instrText") {
      in_instr_ = false;
    } else if (n == "mc:Fallback") {
      if (fallback_depth_ > 0) --fallback_depth_;
    } else if (n == "w:p") {
      if (in_cell_) end_paragraph();
      in_paragraph_ = false;
    } else if (n == "w:tc") {
      end_cell();
      in_cell_ = false;
    } else if (n == "w:tr") {
      if (row_) {
        row_->is_header = row_header_;
        row_->cells.shrink_to_fit();
        rows_.push_back(std::move(*row_));
      }
      row_.reset();
      in_row_ = false;
      column_ = 0;
    } else if (n == "w:drawing") {
      in_drawing_ = false;
      description_.reset();
    } else if (n == "w:pict" || n == "w:object") {
      in_vml_ = false;
    }
  }

  void empty(const XmlEvent& ev) {
    std::string_view n = ev.name;
    if (n == "w:b" || n == "w:i" || n == "w:strike") {
      if (!in_run_props_) return;
      bool on = get_bool_attr(ev).value_or(true);
      if (n == "w:b")
        run_style_.bold = on;
      else if (n == "w:i")
        run_style_.italic = on;
      else
        run_style_.strikethrough = on;
    } else if (n == "w:u") {
      if (!in_run_props_) return;
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.name == "w:val") run_style_.underline = a.value != "none";
    } else if (n == "w:rStyle") {
      if (!in_run_props_) return;
      if (auto id = get_attr(ev)) apply_character_style(styles_, *id, run_style_);
    } else if (n == "w:pStyle") {
      if (!in_paragraph_ || in_run_) return;
      if (auto id = get_attr(ev)) base_style_ = paragraph_run_base(styles_, *id);
    } else if (n == "w:gridSpan") {
      if (!in_cell_) return;
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.name == "w:val") col_span_ = parse_u32(a.value).value_or(1);
    } else if (n == "w:vMerge") {
      if (!in_cell_) return;
      bool has_val = false;
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.name == "w:val") has_val = true;
      if (!has_val) row_span_ = 0;
    } else if (n == "w:jc") {
      if (!in_cell_props_) return;
      for (const decode::XmlAttribute& a : ev.attributes()) {
        if (a.name != "w:val") continue;
        if (a.value == "end" || a.value == "right")
          alignment_ = model::CellAlignment::Right;
        else if (a.value == "center")
          alignment_ = model::CellAlignment::Center;
        else
          alignment_ = model::CellAlignment::Left;
      }
    } else if (n == "w:tblHeader") {
      if (in_row_) row_header_ = true;
    } else if ((n == "v:imagedata" || n == "v:fill")) {
      if (in_vml_ && fallback_depth_ == 0 && paragraph_)
        if (auto img = vml_inline_image(ev)) paragraph_->images.push_back(std::move(*img));
    } else {
      picture_tag(ev);
    }
  }

  // Start or empty "wp:docPr" and "a:blip", start "w:drawing", "w:pict" and "w:object".
  void picture_tag(const XmlEvent& ev) {
    std::string_view n = ev.name;
    bool is_start = ev.kind == XmlEventKind::Start;
    if (n == "w:drawing") {
      if (!is_start) return;
      in_drawing_ = true;
      description_.reset();
    } else if (n == "wp:docPr") {
      if (!in_drawing_) return;
      if (auto d = drawing_description(ev)) description_ = std::move(*d);
    } else if (n == "a:blip") {
      if (!in_drawing_ || !paragraph_) return;
      if (auto img = blip_image(ev, description_)) paragraph_->images.push_back(std::move(*img));
    } else if (n == "w:pict" || n == "w:object") {
      if (is_start) in_vml_ = true;
    }
  }

  void end_paragraph() {
    if (!paragraph_) return;
    model::Paragraph p = std::move(*paragraph_);
    paragraph_.reset();
    if (is_blank(p)) return;
    std::string text = p.plain_text();
    if (!cell_paragraphs_.empty() && text == cell_texts_.back()) return;
    cell_paragraphs_.push_back(std::move(p));
    cell_texts_.push_back(std::move(text));
  }

  void end_cell() {
    if (row_span_ == 0) {
      auto it = origins_.find(column_);
      if (it != origins_.end()) {
        auto [ri, ci] = it->second;
        if (ri < rows_.size() && ci < rows_[ri].cells.size()) {
          std::uint32_t& span = rows_[ri].cells[ci].row_span;
          if (span != std::numeric_limits<std::uint32_t>::max()) ++span;
        }
      }
    } else {
      std::size_t count = cell_paragraphs_.size();
      if (count >= 2 && count % 2 == 0) {
        std::size_t half = count / 2;
        bool repeated = true;
        for (std::size_t i = 0; i < half && repeated; ++i) repeated = cell_texts_[i] == cell_texts_[i + half];
        if (repeated) cell_paragraphs_.resize(half);
      }
      if (cell_paragraphs_.empty()) cell_paragraphs_.emplace_back();
      model::Cell cell;
      cell.content = std::move(cell_paragraphs_);
      cell.nested_tables = std::move(cell_tables_);
      cell.col_span = col_span_;
      cell.row_span = 1;
      cell.alignment = alignment_;
      cell.is_header = row_header_;
      if (row_) {
        origins_.insert_or_assign(column_, std::make_pair(rows_.size(), row_->cells.size()));
        row_->cells.push_back(std::move(cell));
      }
    }
    cell_paragraphs_.clear();
    cell_texts_.clear();
    cell_tables_.clear();
    column_ = saturating_add(column_, col_span_);
  }

  // Follows the nesting of a nested table; when its end tag arrives the table's source text, a view
  // into this fragment, is read on its own. A table nested beyond the depth bound is left out.
  void follow_nested(const XmlEvent& ev) {
    if (ev.kind == XmlEventKind::Start && ev.name == "w:tbl") ++nested_depth_;
    if (ev.kind == XmlEventKind::End && ev.name == "w:tbl") --nested_depth_;
    if (nested_depth_ > 0 || depth_ >= kMaxTableDepth) return;
    std::string_view source = text_.substr(nested_start_, ev.offset + ev.raw.size() - nested_start_);
    auto nested = TableReader(styles_, depth_ + 1).read(source);
    if (nested) cell_tables_.push_back(std::move(*nested));
  }

  const StyleMap& styles_;
  std::size_t depth_;

  std::vector<model::Row> rows_;
  std::optional<model::Row> row_;
  bool in_row_ = false, row_header_ = false;
  std::size_t column_ = 0;
  std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> origins_;

  bool in_cell_ = false, in_cell_props_ = false;
  std::vector<model::Paragraph> cell_paragraphs_;
  std::vector<std::string> cell_texts_;  // plain text of each cell paragraph
  std::vector<model::Table> cell_tables_;
  std::uint32_t col_span_ = 1, row_span_ = 1;
  model::CellAlignment alignment_ = model::CellAlignment::Left;

  std::optional<model::Paragraph> paragraph_;
  bool in_paragraph_ = false, in_run_ = false, in_text_ = false, in_run_props_ = false, in_instr_ = false;
  model::TextStyle base_style_, run_style_;

  bool in_drawing_ = false, in_vml_ = false;
  std::optional<std::string> description_;
  std::size_t fallback_depth_ = 0;

  std::string_view text_;
  std::size_t nested_depth_ = 0;
  std::size_t nested_start_ = 0;
  std::string scratch_;
};

}  // namespace

Result<model::Table> read_table(const StyleMap& styles, std::string_view fragment, std::size_t depth) {
  return TableReader(styles, depth).read(fragment);
}

Result<TableRead> read_table(const StyleMap& styles, decode::XmlReader& reader) {
  TableReader table(styles, 1);
  auto complete = table.run(reader, reader.depth());
  if (!complete) return make_error(complete.error());
  return TableRead{table.take(), *complete};
}

}  // namespace quarn::docx
