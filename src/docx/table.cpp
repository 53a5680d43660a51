// Table fragments into model tables: rows, header rows, spans, vertical merges, cell paragraphs read by
// the paragraph reader, and nested tables.
#include "docx/table.h"

#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decode/xml_reader.h"
#include "docx/numbers.h"
#include "docx/paragraph.h"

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

// A paragraph with no picture, no note reference and no run text.
bool is_blank(const model::Paragraph& p) {
  if (!p.images.empty()) return false;
  for (const model::TextRun& r : p.runs)
    if (!r.text.empty() || r.note) return false;
  return true;
}

// The runs of a row inserted or deleted as a tracked change carry the row's mark, so that the row's
// text is struck or marked as inserted where the changes are shown. A run's own mark stands.
void mark_runs(std::vector<model::Paragraph>& paragraphs, model::RevisionType revision) {
  for (model::Paragraph& p : paragraphs) {
    for (model::TextRun& r : p.runs) {
      if (revision == model::RevisionType::Deleted || r.revision == model::RevisionType::None) r.revision = revision;
    }
  }
}

// The row's own tracked change from an element of its properties; moved rows count as their text
// does (moved away as deleted, moved in as inserted).
std::optional<model::RevisionType> row_change(std::string_view name) {
  if (name == "w:del" || name == "w:moveFrom") return model::RevisionType::Deleted;
  if (name == "w:ins" || name == "w:moveTo") return model::RevisionType::Inserted;
  return std::nullopt;
}

// Brings the budget from `spent`, counted for something, to `held`, what it holds now.
Result<void> settle(model::StructureBudget& budget, std::size_t spent, std::size_t held) {
  if (held > spent) return budget.spend(held - spent);
  budget.give_back(spent - held);
  return {};
}

class TableReader {
 public:
  // Cell paragraphs are read against `ctx`, except that they are never numbered and that their text
  // boxes are collected here.
  TableReader(const ParagraphContext& ctx, std::size_t depth)
      : cell_ctx_{ctx.styles, ctx.numbering, ctx.rels, ctx.footnotes, ctx.endnotes, &text_boxes_, ctx.run_scratch, ctx.texts},
        depth_(depth) {
    cell_ctx_.number_lists = false;
    cell_ctx_.budget = ctx.budget;
  }

  // Reads events until the element open at `stop_depth` ends (never, for 0) or the input ends.
  // Returns whether that element's end was reached; XML faults are returned as the reader gives them.
  Result<bool> run(decode::XmlReader& reader, std::size_t stop_depth) {
    for (;;) {
      auto ev = reader.next();
      if (!ev) return make_error(ev.error());
      if (ev->kind == XmlEventKind::Eof) return false;
      if (ev->kind == XmlEventKind::End && reader.depth() < stop_depth) return true;
      switch (ev->kind) {
        case XmlEventKind::Start:
          if (is_old_properties(ev->name)) {
            if (auto skipped = reader.skip_element(); !skipped) return make_error(skipped.error());
            break;
          }
          if (ev->name == "w:tbl" && in_cell_) {
            auto nested = read_nested(reader);
            if (!nested) return make_error(nested.error());
            if (!*nested) return false;
            break;
          }
          if (ev->name == "w:p" && in_cell_) {
            auto read = read_paragraph(reader, *ev, cell_ctx_);
            if (!read) return make_error(read.error());
            if (!read->complete) return false;
            add_cell_paragraph(std::move(read->paragraph));
            for (model::Paragraph& box : text_boxes_) add_cell_paragraph(std::move(box));
            text_boxes_.clear();
            if (fault_) return make_error(*fault_);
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
        default:
          break;
      }
      if (fault_) return make_error(*fault_);
    }
  }

  model::Table take() {
    model::Table table;
    if (cell_ctx_.budget) {
      model::shrink_spent(*cell_ctx_.budget, rows_);
      // The scratch lists of the cells go with the reader.
      cell_ctx_.budget->give_back(model::array_bytes<model::Paragraph>(cell_paragraphs_.capacity()) +
                                  model::array_bytes<model::Paragraph>(text_boxes_.capacity()));
    } else {
      rows_.shrink_to_fit();
    }
    table.rows = std::move(rows_);
    return table;
  }

  // `scope`: the reader of the part the fragment was cut from, whose namespace declarations hold in it.
  Result<model::Table> read(std::string_view fragment, const decode::XmlReader* scope = nullptr) {
    decode::XmlReader reader(fragment, decode::ReadSettings::Verbatim);
    if (scope) reader.inherit_namespaces(*scope);
    if (auto done = run(reader, 0); !done) return make_error(decode::xml_error_in(done.error(), "table"));
    return take();
  }

 private:
  void start(const XmlEvent& ev) {
    std::string_view n = ev.name;
    if (n == "w:tr") {
      row_ = model::Row{};
      // Rows of a table are mostly as wide as the one before: their cells take one block.
      if (!rows_.empty() && !spend(reserve_cells(rows_.back().cells.size()))) return;
      in_row_ = true;
      row_header_ = false;
      row_revision_ = model::RevisionType::None;
    } else if (n == "w:trPr") {
      in_row_props_ = in_row_ && !in_cell_;
    } else if (n == "w:tc") {
      // Paragraphs left by a cell that never ended are not kept.
      if (cell_ctx_.budget) cell_ctx_.budget->give_back(cell_spent_);
      cell_spent_ = 0;
      cell_paragraphs_.clear();
      cell_tables_.clear();
      in_cell_ = true;
      col_span_ = 1;
      row_span_ = 1;
      alignment_ = model::CellAlignment::Left;
    } else if (n == "w:tcPr") {
      in_cell_props_ = in_cell_;
    } else if (in_row_props_) {
      if (auto change = row_change(n)) row_revision_ = *change;
    }
  }

  void end(const XmlEvent& ev) {
    std::string_view n = ev.name;
    if (n == "w:tcPr") {
      in_cell_props_ = false;
    } else if (n == "w:trPr") {
      in_row_props_ = false;
    } else if (n == "w:tc") {
      end_cell();
      in_cell_ = false;
    } else if (n == "w:tr") {
      if (row_ && spend(make_room(cell_ctx_.budget, rows_))) {
        row_->is_header = row_header_;
        row_->revision = row_revision_;
        if (cell_ctx_.budget)
          model::shrink_spent(*cell_ctx_.budget, row_->cells);
        else
          row_->cells.shrink_to_fit();
        rows_.push_back(std::move(*row_));
      }
      row_.reset();
      in_row_ = false;
      column_ = 0;
    }
  }

  void empty(const XmlEvent& ev) {
    std::string_view n = ev.name;
    if (n == "w:gridSpan") {
      if (!in_cell_) return;
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.name == "w:val") col_span_ = parse_u32(a.value).value_or(1);
    } else if (n == "w:vMerge") {
      // Without a value, or with "continue" (as some producers write it), the cell continues the
      // merge above it; "restart" or any other value starts a cell.
      if (!in_cell_) return;
      bool continues = true;
      for (const decode::XmlAttribute& a : ev.attributes())
        if (a.name == "w:val") continues = a.value == "continue";
      if (continues) row_span_ = 0;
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
    } else if (in_row_props_) {
      // The row itself inserted or deleted as a tracked change (its old properties were skipped above).
      if (auto change = row_change(n)) row_revision_ = *change;
    }
  }

  // A cell paragraph as it ends: a blank one is dropped, every other one kept, even one that repeats
  // the paragraph before it (a column of equal values is data). Paragraph properties are not kept in
  // cells: the cell's own properties stand for them.
  void add_cell_paragraph(model::Paragraph p) {
    const std::size_t held = model::held_bytes(p);
    if (is_blank(p)) {
      if (cell_ctx_.budget) cell_ctx_.budget->give_back(held);
      return;
    }
    cell_spent_ += held;
    p.heading = model::HeadingLevel::None;
    p.alignment = model::TextAlignment::Left;
    p.list_info.reset();
    p.style_id.reset();
    p.style_name.reset();
    p.indent_level = 0;
    if (!spend(make_room(cell_ctx_.budget, cell_paragraphs_))) return;
    cell_paragraphs_.push_back(std::move(p));
  }

  void end_cell() {
    if (row_span_ == 0) {
      // A merged cell's paragraphs are not kept.
      if (cell_ctx_.budget) cell_ctx_.budget->give_back(cell_spent_);
      auto it = origins_.find(column_);
      if (it != origins_.end()) {
        auto [ri, ci] = it->second;
        if (ri < rows_.size() && ci < rows_[ri].cells.size()) {
          std::uint32_t& span = rows_[ri].cells[ci].row_span;
          if (span != std::numeric_limits<std::uint32_t>::max()) ++span;
        }
      }
    } else {
      if (cell_paragraphs_.empty()) {
        if (!spend(make_room(cell_ctx_.budget, cell_paragraphs_))) return;
        cell_paragraphs_.emplace_back();
      }
      if (row_revision_ != model::RevisionType::None) mark_runs(cell_paragraphs_, row_revision_);
      model::Cell cell;
      if (cell_paragraphs_.size() == 1 && model::is_plain_text_paragraph(cell_paragraphs_.front())) {
        // One plain paragraph is kept as its text alone; the list stays for the next cell.
        cell.content.set_text(std::string_view(cell_paragraphs_.front().runs.front().text));
        if (cell_ctx_.budget) cell_ctx_.budget->give_back(cell_spent_);
      } else {
        // The list moves into the cell: what the paragraphs held as read, against what the cell holds.
        const std::size_t spent = cell_spent_ + model::array_bytes<model::Paragraph>(cell_paragraphs_.capacity());
        cell.content = std::move(cell_paragraphs_);
        if (cell_ctx_.budget && !spend(settle(*cell_ctx_.budget, spent, model::held_bytes(cell.content)))) return;
      }
      if (!cell_tables_.empty()) {
        if (cell_ctx_.budget && !spend(cell_ctx_.budget->spend(model::heap_block_bytes(sizeof(model::CellExtras)))))
          return;
        cell.nested_tables() = std::move(cell_tables_);
      }
      cell.col_span = col_span_;
      cell.row_span = 1;
      cell.alignment = alignment_;
      cell.is_header = row_header_;
      if (row_) {
        if (!spend(make_room(cell_ctx_.budget, row_->cells))) return;
        // A column met for the first time adds a node and a bucket to the merge origins.
        if (cell_ctx_.budget && !origins_.contains(column_) &&
            !spend(cell_ctx_.budget->spend(model::heap_block_bytes(sizeof(void*) + sizeof(decltype(origins_)::value_type)) +
                                           sizeof(void*))))
          return;
        origins_.insert_or_assign(column_, std::make_pair(rows_.size(), row_->cells.size()));
        row_->cells.push_back(std::move(cell));
      }
    }
    cell_paragraphs_.clear();
    cell_spent_ = 0;
    cell_tables_.clear();
    column_ = saturating_add(column_, col_span_);
  }

  // A table nested in a cell, read from the same token stream (its start tag just delivered) by a
  // reader of its own; past the depth bound it is skipped to its end tag, so a deep nest is tokenized
  // once in all. Returns whether its end tag was reached.
  Result<bool> read_nested(decode::XmlReader& reader) {
    if (depth_ >= kMaxTableDepth) {
      if (auto skipped = reader.skip_element(); !skipped) return make_error(skipped.error());
      return true;
    }
    TableReader nested(cell_ctx_, depth_ + 1);
    auto complete = nested.run(reader, reader.depth());
    if (!complete) return make_error(complete.error());
    if (*complete) {
      if (auto spent = make_room(cell_ctx_.budget, cell_tables_); !spent) return make_error(spent.error());
      cell_tables_.push_back(nested.take());
    }
    return *complete;
  }

  // Gives the open row room for `count` cells.
  Result<void> reserve_cells(std::size_t count) {
    if (!cell_ctx_.budget) {
      row_->cells.reserve(count);
      return {};
    }
    return model::reserve_spent(*cell_ctx_.budget, row_->cells, count);
  }

  // Whether a spending went through; its failure is kept, to end the read after this event.
  bool spend(Result<void> spent) {
    if (spent) return true;
    if (!fault_) fault_ = spent.error();
    return false;
  }

  std::vector<model::Paragraph> text_boxes_;
  ParagraphContext cell_ctx_;
  std::size_t depth_;

  std::vector<model::Row> rows_;
  std::optional<model::Row> row_;
  bool in_row_ = false, row_header_ = false;
  bool in_row_props_ = false;
  model::RevisionType row_revision_ = model::RevisionType::None;
  std::size_t column_ = 0;
  std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> origins_;

  bool in_cell_ = false, in_cell_props_ = false;
  std::vector<model::Paragraph> cell_paragraphs_;
  // The blocks of the paragraphs in cell_paragraphs_, as spent when they were read.
  std::size_t cell_spent_ = 0;
  std::vector<model::Table> cell_tables_;
  std::uint32_t col_span_ = 1, row_span_ = 1;
  model::CellAlignment alignment_ = model::CellAlignment::Left;
  std::optional<Error> fault_;
};

}  // namespace

Result<model::Table> read_table(const ParagraphContext& ctx, std::string_view fragment, std::size_t depth) {
  return TableReader(ctx, depth).read(fragment);
}

Result<TableRead> read_table(const ParagraphContext& ctx, decode::XmlReader& reader) {
  TableReader table(ctx, 1);
  auto complete = table.run(reader, reader.depth());
  if (!complete) return make_error(complete.error());
  return TableRead{table.take(), *complete};
}

}  // namespace quarn::docx
