// The blocks of one slide: shape paragraphs, then tables, then chart tables, then pictures.
#include <algorithm>
#include <utility>

#include "charts/chart.h"
#include "decode/text.h"
#include "pptx/parser.h"
#include "pptx/text_common.h"
#include "text/chars.h"

namespace quarn::pptx {

namespace parser {

// Builds the content blocks of one slide from its XML, its relationships and the bullets its
// shapes inherit. Paragraphs come from the shared text reader, tables from TablePass, chart tables
// from the chart parts the slide relates to, and pictures from read_pictures; each pass reads the
// whole slide XML on its own. Every kept item is charged to the parse budget's structure allowance
// as it is added, and any read or budget error fails the whole slide. The parser helpers read
// table-cell merge attributes, picture files and picture descriptions for these passes.
bool read_table_cell_merge(const decode::XmlEvent& tc, model::Cell& cell) {
  bool continuation = false;
  bool h_merge = false, v_merge = false;
  // Spans below 2, or values that do not parse within 32 bits, count as 1; e.g. gridSpan="3" gives
  // 3 and gridSpan="0" gives 1.
  auto span = [](std::string_view v) -> std::uint32_t {
    auto n = detail::parse_unsigned(v, 0xFFFFFFFFu);
    return n && *n >= 2 ? static_cast<std::uint32_t>(*n) : 1;
  };
  for (const decode::XmlAttribute& a : tc.attributes()) {
    const std::string_view n = a.local_name();
    if (n == "gridSpan")
      cell.col_span = span(a.value);
    else if (n == "rowSpan")
      cell.row_span = span(a.value);
    else if (n == "hMerge")
      h_merge = a.value == "true" || a.value == "1";
    else if (n == "vMerge")
      v_merge = a.value == "true" || a.value == "1";
  }
  // A cell with hMerge or vMerge set to "true" or "1" continues a merged neighbour, and the caller
  // leaves it out of its row.
  continuation = h_merge || v_merge;
  return continuation;
}

bool is_vertically_covered(const decode::XmlEvent& tc) {
  bool covered = false;
  for (const decode::XmlAttribute& a : tc.attributes())
    if (a.local_name() == "vMerge") covered = a.value == "true" || a.value == "1";
  return covered;
}

std::optional<std::string> blip_file(const decode::XmlEvent& blip, const Targets& targets) {
  // With no targets, no embed attribute or an id not among the targets there is no file; otherwise
  // the result is the media name of the target.
  if (targets.empty()) return std::nullopt;
  auto id = blip.attr_local("embed");
  if (!id) return std::nullopt;
  auto it = targets.find(*id);
  if (it == targets.end()) return std::nullopt;
  return media_name(it->second);
}

std::optional<std::string> picture_description(const decode::XmlEvent& cnvpr) {
  auto raw = cnvpr.attr_local("descr");
  if (!raw) return std::nullopt;
  std::string value = decode::attr_value(*raw);
  // A description that is empty or only blank characters counts as none.
  if (text::is_blank(value)) return std::nullopt;
  return value;
}

}  // namespace parser

namespace {

using decode::XmlEvent;
using decode::XmlEventKind;

// Slide tables. DrawingML tables do not nest: each table start begins the table its end finishes.
class TablePass {
 public:
  // targets_ and structure_ are held by reference and slide_number_ is a view, so all three must
  // outlive the pass.
  TablePass(const Targets& targets, std::string_view slide_number, model::StructureBudget& structure)
      : targets_(targets), slide_number_(slide_number), structure_(structure) {}

  Result<std::vector<model::Table>> read(std::string_view xml) {
    // Verbatim keeps whitespace in text, so cell text is read as written.
    decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
    detail::AlternateGate gate;
    for (;;) {
      auto ev = reader.next();
      if (!ev) return make_error(std::move(ev.error()));
      if (ev->kind == XmlEventKind::Eof) break;
      // Events the gate skips are passed over; produced_ counts the runs and paragraphs made so
      // far.
      auto skipped = gate.skip(reader, *ev, produced_);
      if (!skipped) return make_error(std::move(skipped.error()));
      if (*skipped) continue;
      switch (ev->kind) {
        case XmlEventKind::Start:
        case XmlEventKind::Empty:
          if (auto opened = on_open(*ev, ev->kind == XmlEventKind::Start); !opened)
            return make_error(std::move(opened.error()));
          // A field written as one empty tag still shows a slide number.
          if (ev->kind == XmlEventKind::Empty && in_run_ && ev->local_name() == "fld") {
            if (auto closed = end_run(); !closed) return make_error(std::move(closed.error()));
          }
          break;
        case XmlEventKind::End:
          if (auto closed = on_close(ev->local_name()); !closed) return make_error(std::move(closed.error()));
          break;
        case XmlEventKind::Text:
        case XmlEventKind::Ref:
          // Text and references count only inside a run's t element.
          if (in_text_) detail::append_text_event(text_, *ev);
          break;
        default: break;
      }
    }
    return std::move(tables_);
  }

 private:
  Result<void> on_open(const XmlEvent& ev, bool start) {
    const std::string_view name = ev.local_name();
    if (name == "tbl") {
      if (start) {
        // Only a started tbl opens a table, and each start discards whatever an earlier table left
        // unfinished.
        table_ = model::Table{};
        in_table_ = true;
      }
    } else if (name == "tr") {
      if (start && in_table_) {
        cells_.clear();
        row_covered_ = false;
        in_row_ = true;
      }
    } else if (name == "tc") {
      // A cell outside a row is ignored.
      if (!in_row_) return {};
      cell_ = model::Cell{};
      cell_continues_ = parser::read_table_cell_merge(ev, cell_);
      // A continuation cell carrying vMerge marks its row as covered, which keeps the row even
      // when no cell has text.
      if (cell_continues_) row_covered_ = row_covered_ || parser::is_vertically_covered(ev);
      paragraphs_.clear();
      if (start) {
        in_cell_ = true;
      } else if (!cell_continues_) {
        if (auto added = detail::append_spent(cells_, std::move(cell_), structure_); !added) return added;
      }
    } else if (name == "tcPr") {
      if (start && in_cell_) in_cell_props_ = true;
    } else if (name == "txBody") {
      if (start && in_cell_) in_text_body_ = true;
    } else if (name == "p") {
      // Only paragraphs inside a cell's text body are read; each starts at level 0 with no picture
      // bullet.
      if (start && in_text_body_) {
        runs_.clear();
        para_level_ = 0;
        own_bullet_.reset();
        in_paragraph_ = true;
      }
    } else if (name == "pPr") {
      // A field's own paragraph properties are not its paragraph's.
      if (in_paragraph_ && !in_run_) {
        para_level_ = parser::paragraph_level(ev);
        if (start) in_ppr_ = true;
      }
    } else if (name == "buBlip") {
      if (start && in_ppr_) in_picture_bullet_ = true;
    } else if (name == "blip") {
      // A blip in the cell properties sets the cell's background picture; one in a paragraph's
      // buBlip sets that paragraph's picture bullet.
      if (in_cell_props_) {
        if (auto file = parser::blip_file(ev, targets_)) cell_.background_image() = std::move(*file);
      } else if (in_picture_bullet_) {
        if (auto file = parser::blip_file(ev, targets_)) own_bullet_ = std::move(*file);
      }
    } else if (name == "r" || name == "fld") {
      // An empty fld still opens a run, which read closes at once; an empty r is ignored.
      if ((start || name == "fld") && in_paragraph_) {
        text_.clear();
        style_ = model::TextStyle{};
        hyperlink_.reset();
        in_run_ = true;
        slide_number_field_ = name == "fld" && detail::is_slide_number_field(ev);
      }
    } else if (name == "rPr") {
      if (in_run_) {
        detail::read_emphasis(ev, style_, false);
        if (start) in_rpr_ = true;
      }
    } else if (name == "hlinkClick") {
      // A hyperlink counts as an empty hlinkClick anywhere in the run or as a started one inside
      // rPr, and only if its id is among the targets.
      if (((!start && in_run_) || (start && in_rpr_)) && !targets_.empty()) {
        if (auto id = ev.attr_local("id")) {
          if (auto it = targets_.find(*id); it != targets_.end()) hyperlink_ = it->second;
        }
      }
    } else if (name == "t") {
      if (start && in_run_) in_text_ = true;
    } else if (name == "br") {
      // A br between runs marks a line break on the runs read so far; one inside a run is ignored.
      if (in_paragraph_ && !in_run_) detail::mark_line_break(runs_);
    }
    return {};
  }

  Result<void> on_close(std::string_view name) {
    if (name == "tcPr") {
      in_cell_props_ = false;
    } else if (name == "txBody") {
      in_text_body_ = false;
    } else if (name == "pPr") {
      in_ppr_ = false;
    } else if (name == "buBlip") {
      in_picture_bullet_ = false;
    } else if (name == "rPr") {
      in_rpr_ = false;
    } else if (name == "t") {
      in_text_ = false;
    } else if (name == "r" || name == "fld") {
      return end_run();
    } else if (name == "p") {
      // A paragraph outside a cell's text body was never opened here, so its end changes nothing.
      if (!in_text_body_) return {};
      // A paragraph with no runs is dropped; one with a picture bullet becomes a bullet list item
      // at its level with the picture as marker.
      if (!runs_.empty()) {
        model::Paragraph p;
        p.runs = std::move(runs_);
        if (own_bullet_) {
          model::ListInfo info;
          info.list_type = model::ListType::Bullet;
          info.level = para_level_;
          info.marker_image = *own_bullet_;
          p.list_info = std::move(info);
        }
        if (auto added = detail::append_spent(paragraphs_, std::move(p), structure_); !added) return added;
        runs_.clear();
        ++produced_;
      }
      own_bullet_.reset();
      in_ppr_ = false;
      in_paragraph_ = false;
    } else if (name == "tc") {
      if (in_cell_ && !cell_continues_) {
        // The paragraphs as read, against what the cell keeps of them: one plain paragraph is kept as
        // its text alone.
        const std::size_t spent = model::held_bytes(paragraphs_);
        cell_.content = std::move(paragraphs_);
        const std::size_t held = model::held_bytes(cell_.content);
        // The budget is moved by the difference so it matches what the cell keeps: charged more if
        // the cell holds more, the surplus returned if it holds less.
        if (held > spent) {
          if (auto more = structure_.spend(held - spent); !more) return more;
        } else {
          structure_.give_back(spent - held);
        }
        if (auto added = detail::append_spent(cells_, std::move(cell_), structure_); !added) return added;
      }
      paragraphs_.clear();
      in_cell_ = false;
    } else if (name == "tr") {
      if (!in_row_) return {};
      // A row is kept if any cell has content or a merge covers it vertically; rows of empty cells
      // are dropped.
      const bool has_text =
          std::any_of(cells_.begin(), cells_.end(), [](const model::Cell& c) { return !c.content.empty(); });
      if (has_text || row_covered_) {
        model::Row row;
        // The first row kept, not the first row in the XML, is marked as the header.
        row.is_header = table_.rows.empty();
        row.cells = std::move(cells_);
        if (auto added = detail::append_spent(table_.rows, std::move(row), structure_); !added) return added;
      }
      cells_.clear();
      in_row_ = false;
    } else if (name == "tbl") {
      // A table whose rows were all dropped is not kept.
      if (in_table_ && !table_.rows.empty()) {
        if (auto added = detail::append_spent(tables_, std::move(table_), structure_); !added) return added;
      }
      table_ = model::Table{};
      in_table_ = false;
    }
    return {};
  }

  Result<void> end_run() {
    // A slide-number field takes the given slide number in place of its own text; with no number
    // given it keeps its text.
    if (slide_number_field_ && !slide_number_.empty()) text_.assign(slide_number_);
    // Runs without text are dropped; the run state is reset either way, so nothing carries over to
    // the next run.
    if (!text_.empty()) {
      model::TextRun run;
      run.text = std::move(text_);
      run.style = style_;
      if (hyperlink_) {
        // The target is a text of the run's own.
        if (auto spent = structure_.spend(model::heap_block_bytes(model::SharedText::node_bytes())); !spent)
          return spent;
        run.hyperlink = *hyperlink_;
      }
      if (auto added = detail::append_spent(runs_, std::move(run), structure_); !added) return added;
      text_.clear();
      ++produced_;
    }
    hyperlink_.reset();
    in_run_ = false;
    slide_number_field_ = false;
    return {};
  }

  const Targets& targets_;
  std::string_view slide_number_;
  model::StructureBudget& structure_;
  std::vector<model::Table> tables_;
  // Runs and paragraphs made, handed to the gate with each event.
  std::size_t produced_ = 0;

  bool in_table_ = false;
  model::Table table_;
  bool in_row_ = false;
  model::CellList cells_;
  bool row_covered_ = false;
  bool in_cell_ = false;
  model::Cell cell_;
  // Set while the open cell continues a merge, so its end adds nothing.
  bool cell_continues_ = false;
  std::vector<model::Paragraph> paragraphs_;
  bool in_cell_props_ = false;
  bool in_text_body_ = false;
  bool in_paragraph_ = false;
  std::vector<model::TextRun> runs_;
  std::uint8_t para_level_ = 0;
  std::optional<std::string> own_bullet_;
  bool in_ppr_ = false;
  bool in_picture_bullet_ = false;
  bool in_run_ = false;
  bool slide_number_field_ = false;  // the run is a slide-number field
  std::string text_;
  model::TextStyle style_;
  std::optional<std::string> hyperlink_;
  bool in_rpr_ = false;
  bool in_text_ = false;
};

// Pictures: picture elements, and shapes whose geometry is filled with a picture.
Result<std::vector<model::Image>> read_pictures(std::string_view xml, const Targets& targets,
                                                model::StructureBudget& structure) {
  std::vector<model::Image> out;
  // Without the text "blip" anywhere there can be no picture, so the XML is not parsed.
  if (xml.find("blip") == std::string_view::npos) return out;
  decode::XmlReader reader(xml, decode::ReadSettings::Trimmed);
  detail::AlternateGate gate;
  enum class Kind : std::uint8_t { None, Shape, Picture };
  // kind is the outermost open sp or pic; an sp or pic inside it does not restart it, and elements
  // outside any are skipped.
  Kind kind = Kind::None;
  bool in_sp_pr = false, in_nv = false, in_fill = false;
  std::optional<std::string> embed, description;
  std::optional<std::uint32_t> width, height;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (ev->kind == XmlEventKind::Eof) break;
    auto skipped = gate.skip(reader, *ev, out.size());
    if (!skipped) return make_error(std::move(skipped.error()));
    if (*skipped) continue;
    const std::string_view name = ev->local_name();
    if (ev->is_tag_open()) {
      const bool start = ev->kind == XmlEventKind::Start;
      if (name == "sp" || name == "pic") {
        if (start && kind == Kind::None) {
          kind = name == "sp" ? Kind::Shape : Kind::Picture;
          embed.reset();
          description.reset();
          width.reset();
          height.reset();
          in_sp_pr = in_nv = in_fill = false;
        }
      } else if (kind == Kind::None) {
        continue;
      } else if (name == "spPr") {
        if (start) in_sp_pr = true;
      } else if (name == "nvSpPr" || name == "nvPicPr") {
        if (start) in_nv = true;
      } else if (name == "cNvPr") {
        if (in_nv) {
          if (auto d = parser::picture_description(*ev)) description = std::move(d);
        }
      } else if (name == "ext") {
        // Only an ext inside spPr sets width and height; a value that does not parse leaves its
        // side unset.
        if (!in_sp_pr) continue;
        if (auto cx = ev->attr_local("cx"))
          if (auto n = detail::parse_unsigned(*cx, 0xFFFFFFFFu)) width = static_cast<std::uint32_t>(*n);
        if (auto cy = ev->attr_local("cy"))
          if (auto n = detail::parse_unsigned(*cy, 0xFFFFFFFFu)) height = static_cast<std::uint32_t>(*n);
      } else if (name == "blipFill") {
        // For a shape only a fill inside spPr counts, for a picture only one outside it, such as
        // the pic's own blipFill.
        if (start) in_fill = kind == Kind::Shape ? in_sp_pr : !in_sp_pr;
      } else if (name == "blip") {
        if (!in_fill) continue;
        // If embed appears more than once, the last one wins.
        for (const decode::XmlAttribute& a : ev->attributes())
          if (a.local_name() == "embed") embed = std::string(a.value);
      }
    } else if (ev->kind == XmlEventKind::End && kind != Kind::None) {
      if (name == "spPr") {
        in_sp_pr = false;
      } else if (name == "nvSpPr" || name == "nvPicPr") {
        in_nv = false;
      } else if (name == "blipFill") {
        in_fill = false;
      } else if ((kind == Kind::Shape && name == "sp") || (kind == Kind::Picture && name == "pic")) {
        // The image is added at the outer element's end only if its embed id is among the targets;
        // either way the next sp or pic may start.
        if (embed && !targets.empty()) {
          if (auto it = targets.find(*embed); it != targets.end()) {
            model::Image image;
            image.resource_id = parser::media_name(it->second);
            if (description) image.alt_text = *description;
            image.width = width;
            image.height = height;
            if (auto added = detail::append_spent(out, std::move(image), structure); !added)
              return make_error(std::move(added.error()));
          }
        }
        kind = Kind::None;
      }
    }
  }
  return out;
}

// The chart part a slide relationship names: "../x" sits beside the slide's folder, "/x" is "x", and
// anything else under "ppt/".
std::string chart_part_path(std::string_view slide_path, std::string_view target) {
  // E.g. slide "ppt/slides/slide1.xml" with "../charts/chart1.xml": the last two slashes sit at 10
  // and 3, giving "ppt/charts/chart1.xml"; only one leading "../" is taken off.
  if (target.starts_with("../")) {
    std::string_view rest = target.substr(3);
    const std::size_t last = slide_path.rfind('/');
    if (last == std::string_view::npos || last == 0) return std::string(rest);
    const std::size_t second = slide_path.rfind('/', last - 1);
    if (second == std::string_view::npos) return std::string(rest);
    std::string out(slide_path.substr(0, second));
    out += '/';
    out += rest;
    return out;
  }
  if (target.starts_with("/")) return std::string(target.substr(1));
  std::string out = "ppt/";
  out += target;
  return out;
}

bool is_chart_relationship(const container::Relationship& rel) {
  // External relationships are never read as charts.
  return !rel.external && rel.rel_type.ends_with("/chart");
}

std::size_t cell_count(const model::Table& table) {
  std::size_t cells = 0;
  for (const model::Row& row : table.rows) cells += row.cells.size();
  return cells;
}

}  // namespace

Result<std::optional<model::Table>> PptxParser::chart_table(const std::string& part, ParseBudget& budget) const {
  // Each chart part's outcome, a table or nothing, is cached in chart_tables, so later requests
  // skip the read; only a too-deep failure returns before caching.
  auto known = budget.chart_tables.find(part);
  if (known == budget.chart_tables.end()) {
    std::optional<model::Table> table;
    // Once the cell cap is reached, or the part cannot be read or its size cannot be spent from
    // the text budget, the part is cached as having no table.
    if (budget.chart_cells < kMaxChartTableCells) {
      if (auto text = container_.read_xml(part); text && budget.text.spend(text->size())) {
        auto chart = charts::parse_chart_xml(*text);
        // A chart that cannot be read gives no table, but a part nested too deep fails the slide.
        if (!chart && decode::is_too_deep(chart.error())) return make_error(decode::too_deep_in(chart.error(), part));
        // A chart needs both categories and series to give a table.
        if (chart && !chart->categories.empty() && !chart->series.empty()) {
          table = chart->to_table();
          // The title goes in brackets after the first cell's text; e.g. first cell "Region" and
          // title "Sales" give "Region (Sales)".
          if (chart->title && !table->rows.empty() && !table->rows[0].cells.empty()) {
            model::Cell& first = table->rows[0].cells[0];
            std::string label = first.plain_text();
            label += " (";
            label += *chart->title;
            label += ')';
            first.content.clear();
            first.content.push_back(model::Paragraph::with_text(std::move(label)));
          }
        }
      }
    }
    known = budget.chart_tables.emplace(part, std::move(table)).first;
  }
  if (!known->second) return std::optional<model::Table>();
  const std::size_t cells = cell_count(*known->second);
  // Written as a subtraction so the sum cannot overflow; chart_cells grows here only by a table
  // that fits, and a table too large for what is left is skipped but stays cached.
  if (cells > kMaxChartTableCells - budget.chart_cells) return std::optional<model::Table>();
  budget.chart_cells += cells;
  // A copy holds no more than the table it is made from.
  if (auto spent = budget.structure.spend(model::held_bytes(*known->second)); !spent)
    return make_error(std::move(spent.error()));
  return known->second;
}

Result<std::vector<model::Block>> PptxParser::parse_slide_content(std::string_view slide_xml,
                                                                  const container::Relationships& slide_rels,
                                                                  std::string_view slide_path,
                                                                  const InheritedBullets& bullets,
                                                                  std::string_view slide_number,
                                                                  ParseBudget& budget) const {
  Targets targets;
  targets.reserve(slide_rels.by_id.size());
  // Every relationship is entered by id, external ones included.
  for (const auto& [id, rel] : slide_rels.by_id) targets.emplace(id, rel.target);

  auto paragraphs =
      parse_text_content_excluding_tables_with_rels(slide_xml, targets, bullets, slide_number, budget.structure);
  if (!paragraphs) return make_error(std::move(paragraphs.error()));

  TablePass table_pass(targets, slide_number, budget.structure);
  auto tables = table_pass.read(slide_xml);
  if (!tables) return make_error(std::move(tables.error()));

  // Charts in relationship-id order, so a slide reads the same every time.
  std::vector<const container::Relationship*> charts;
  for (const auto& [id, rel] : slide_rels.by_id)
    if (is_chart_relationship(rel)) charts.push_back(&rel);
  std::sort(charts.begin(), charts.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
  std::vector<model::Table> chart_tables;
  for (const container::Relationship* rel : charts) {
    // A chart with no table is left out; a budget or too-deep error fails the slide.
    auto table = chart_table(chart_part_path(slide_path, rel->target), budget);
    if (!table) return make_error(std::move(table.error()));
    if (!*table) continue;
    if (auto added = detail::append_spent(chart_tables, std::move(**table), budget.structure); !added)
      return make_error(std::move(added.error()));
  }

  auto pictures = read_pictures(slide_xml, targets, budget.structure);
  if (!pictures) return make_error(std::move(pictures.error()));

  // The blocks are made at once, so that their list is allocated once; the lists they came in go.
  const std::size_t count = paragraphs->size() + tables->size() + chart_tables.size() + pictures->size();
  // The block array is charged before it is built.
  if (auto spent = budget.structure.spend(model::array_bytes<model::Block>(count)); !spent)
    return make_error(std::move(spent.error()));
  std::vector<model::Block> blocks;
  blocks.reserve(count);
  for (model::Paragraph& p : *paragraphs) blocks.emplace_back(std::move(p));
  for (model::Table& t : *tables) blocks.emplace_back(std::move(t));
  for (model::Table& t : chart_tables) blocks.emplace_back(std::move(t));
  for (model::Image& image : *pictures) blocks.emplace_back(std::move(image));
  // Gives back the storage of the four source lists, counted by capacity, since their items now
  // live in blocks.
  budget.structure.give_back(model::array_bytes<model::Paragraph>(paragraphs->capacity()) +
                             model::array_bytes<model::Table>(tables->capacity()) +
                             model::array_bytes<model::Table>(chart_tables.capacity()) +
                             model::array_bytes<model::Image>(pictures->capacity()));
  return blocks;
}

Result<std::vector<model::Block>> PptxParser::parse_slide_content_with_rels(std::string_view slide_xml,
                                                                            const container::Relationships& slide_rels,
                                                                            std::string_view slide_path,
                                                                            const InheritedBullets& bullets,
                                                                            std::string_view slide_number) const {
  // Each call gets a fresh budget sized from the container's bytes, so the chart cache and the
  // chart-cell cap start over for each slide read this way.
  ParseBudget budget(container_.bytes().size());
  return parse_slide_content(slide_xml, slide_rels, slide_path, bullets, slide_number, budget);
}

}  // namespace quarn::pptx
