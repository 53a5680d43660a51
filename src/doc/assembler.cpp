// The text assembler: control characters, runs, fields, lists, headings and tables.
#include "doc/assembler.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "doc/pictures.h"
#include "doc/symbol.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::doc {
namespace {

// Fields nest no deeper than this; begin marks beyond it hide everything up to their end marks.
constexpr std::size_t kMaxFieldDepth = 256;
// Position that finish() passes for the paragraph still open at a story's end, which has no mark
// of its own in the stream.
constexpr std::uint32_t kNoFc = 0xFFFFFFFF;
// One cap on the bytes of all pictures together, shared by every story this assembler reads;
// picture() checks against it before keeping each one.
constexpr std::size_t kMaxPictureBytes = model::kMaxResourceBytes;

// A paragraph is kept when it shows something: a picture, text, or a note reference (which the note's
// block needs to be pointed to from the text).
bool has_content(const model::Paragraph& p) {
  // Pictures alone are enough to keep a paragraph.
  if (!p.images.empty()) return true;
  for (const model::TextRun& r : p.runs)
    if (!r.text.empty() || r.note) return true;
  return false;
}

// The link target of a HYPERLINK field instruction, "#" before a bookmark; none for other fields. The
// instruction is UTF-8; any Unicode white space separates its parts.
std::optional<std::string> hyperlink_target(std::string_view instr) {
  // Leading white space is skipped, then the field name must match exactly; case counts, so
  // "hyperlink" gives no target.
  instr.remove_prefix(quarn::text::leading_whitespace(instr));
  if (instr.substr(0, 9) != "HYPERLINK") return std::nullopt;
  instr.remove_prefix(9);
  bool local = false;
  std::optional<std::string> target;
  // Only the first quoted or bare token becomes the target; later tokens are passed over. For
  // `HYPERLINK \l "bm1"`: the space is skipped, `\l` sets local, the quoted part gives "bm1", and
  // the result is "#bm1".
  std::size_t i = 0;
  while (i < instr.size()) {
    const char c = instr[i];
    if (c == '\\') {
      // The switch letter is consumed whole, whatever its length.
      ++i;
      if (i < instr.size() && quarn::text::next_char(instr, i) == U'l') local = true;
    } else if (c == '"') {
      // An unclosed quote runs to the end of the instruction.
      const std::size_t close = instr.find('"', i + 1);
      const std::size_t stop = close == std::string_view::npos ? instr.size() : close;
      if (!target) target = std::string(instr.substr(i + 1, stop - i - 1));
      i = close == std::string_view::npos ? instr.size() : close + 1;
    } else {
      // White space is passed over; anything else starts a bare token that runs to the next white space.
      std::size_t next = i;
      if (quarn::text::is_whitespace(quarn::text::next_char(instr, next))) {
        i = next;
        continue;
      }
      std::size_t stop = next;
      while (stop < instr.size()) {
        std::size_t after = stop;
        if (quarn::text::is_whitespace(quarn::text::next_char(instr, after))) break;
        stop = after;
      }
      if (!target) target = std::string(instr.substr(i, stop - i));
      i = stop;
    }
  }
  // An empty quoted target, as in `HYPERLINK ""`, counts as none.
  if (!target || target->empty()) return std::nullopt;
  if (local) return "#" + *target;
  return target;
}

// Levels 1 to 6 have a heading; 0 and anything above 6 (outline levels reach 9) give None.
model::HeadingLevel heading_of(unsigned level) {
  switch (level) {
    case 1: return model::HeadingLevel::H1;
    case 2: return model::HeadingLevel::H2;
    case 3: return model::HeadingLevel::H3;
    case 4: return model::HeadingLevel::H4;
    case 5: return model::HeadingLevel::H5;
    case 6: return model::HeadingLevel::H6;
    default: return model::HeadingLevel::None;
  }
}


// Boundaries this close (twips, about a point) are one column edge: rows of one table are rarely drawn
// to the exact twip.
constexpr int kEdgeTolerance = 20;

// Folds each merged-away cell into the cell it is merged with and gives every cell its column span over
// the table's column edges (every row's cell boundaries). A row whose cell marks do not match its
// definition keeps its cells as they are.
void apply_row_spans(std::vector<model::Row>& rows, const std::vector<std::vector<props::RowCell>>& defs) {
  // Collects edges only from rows whose definitions match their cells, then sorts and merges them
  // and measures every cell's span in whole columns.
  std::vector<int> edges;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<props::RowCell>& def = defs[r];
    std::size_t defined = 0;
    // `merged` is how many cell marks one defined cell covers, so `defined` is the count of cells
    // the row must have. For merged counts {1, 2} the row needs 3 cells and keeps 2.
    for (const props::RowCell& c : def) defined += c.merged;
    // Rows closed without a definition (close_row gives them an empty one) and mismatched rows are
    // left alone and add no edges.
    if (def.empty() || defined != rows[r].cells.size()) continue;
    if (def.size() != defined) {
      model::CellList kept;
      kept.reserve(def.size());
      std::size_t at = 0;
      for (const props::RowCell& c : def) {
        model::Cell cell = std::move(rows[r].cells[at]);
        // Text in a merged-away cell is rare but kept: it follows the merged cell's own.
        for (std::size_t k = 1; k < c.merged; ++k) {
          if (rows[r].cells[at + k].content.empty()) continue;
          for (model::Paragraph& para : rows[r].cells[at + k].content.paragraphs()) {
            cell.content.paragraphs().push_back(std::move(para));
          }
        }
        at += c.merged;
        kept.push_back(std::move(cell));
      }
      rows[r].cells = std::move(kept);
    }
    for (const props::RowCell& c : def) {
      edges.push_back(c.left);
      edges.push_back(c.right);
    }
  }
  if (edges.empty()) return;
  // Each edge is compared with the last one kept, not with its raw neighbour. Edges 0, 15, 2880,
  // 2890 and 5760 keep 0, 2880 and 5760.
  std::sort(edges.begin(), edges.end());
  std::size_t kept_edges = 0;
  for (const int e : edges) {
    if (kept_edges == 0 || e > edges[kept_edges - 1] + kEdgeTolerance) edges[kept_edges++] = e;
  }
  edges.resize(kept_edges);
  // The number of kept edges at or left of `x`, within the tolerance. With edges {0, 2880, 5760},
  // left 0 gives 1 and right 5760 gives 3, a span of 2; a cell from 0 to 2880 gives 1 and 2, a
  // span of 1.
  const auto column_of = [&](int x) {
    return std::upper_bound(edges.begin(), edges.end(), x + kEdgeTolerance) - edges.begin();
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<props::RowCell>& def = defs[r];
    // Spans are set wherever the definition's cell count equals the row's; other rows keep their
    // cells' spans as they are.
    if (def.size() != rows[r].cells.size()) continue;
    for (std::size_t i = 0; i < def.size(); ++i) {
      const auto span = column_of(def[i].right) - column_of(def[i].left);
      // A span of zero or less, from a right edge at or left of the left one, is still one column.
      rows[r].cells[i].col_span = span > 1 ? static_cast<std::uint32_t>(span) : 1u;
    }
  }
}
}  // namespace

Assembler::Assembler(AssemblerInputs in) : in_(in), blocks_(in.budget) {
  if (in_.notes) {
    // With several notes at one reference position, try_emplace keeps the first.
    for (std::size_t i = 0; i < in_.notes->size(); ++i) note_at_.try_emplace((*in_.notes)[i].ref_cp, i);
    note_labels_.reserve(in_.notes->size());
    for (const parser::Note& n : *in_.notes) note_labels_.emplace_back(n.label);
  }
  if (in_.styles) {
    style_names_.reserve(in_.styles->size());
    for (const props::StyleInfo& s : *in_.styles) {
      // Indexed by istd, so end_paragraph reads a style's name by the same index as in_.styles.
      style_names_.push_back(s.name.empty() ? model::SharedText() : model::SharedText(s.name));
    }
  }
}

template <typename List>
bool Assembler::room_in(List& list) {
  // Without a budget nothing is reserved here; the list grows on its own when pushed.
  if (list.size() < list.capacity() || !in_.budget) return !error_;
  using T = typename List::value_type;
  // Growth doubles from 1. A list full at capacity 4 spends the bytes of 8 and gives back those of
  // 4.
  const std::size_t grown = list.capacity() == 0 ? 1 : 2 * list.capacity();
  // The new block is spent before the old one is given back: both are held while the items move.
  if (!spend(model::array_bytes<T>(grown))) return false;
  give_back(model::array_bytes<T>(list.capacity()));
  list.reserve(grown);
  return true;
}

// Sends the counted bytes to the budget in one call. Freed bytes are given back only after that
// spend succeeds, so a failed spend leaves them counted.
bool Assembler::spend_unspent() {
  if (error_) return false;
  if (!in_.budget) {
    // Without a budget the counts are only dropped.
    unspent_ = 0;
    returned_ = 0;
    return true;
  }
  auto spent = in_.budget->spend(std::exchange(unspent_, 0));
  if (!spent) {
    error_ = std::move(spent.error());
    return false;
  }
  in_.budget->give_back(std::exchange(returned_, 0));
  return true;
}

void Assembler::add_block(model::Block&& block) {
  if (error_) return;
  // A push the budget refuses stops the whole assembly through error_.
  if (auto pushed = blocks_.push(std::move(block)); !pushed) error_ = std::move(pushed.error());
}

model::Cell Assembler::take_cell() {
  // The gathered paragraphs were counted as a plain vector. After the move, only the difference
  // from what the cell's content holds is spent or given back.
  const std::size_t spent = model::held_bytes(cell_paragraphs_);
  model::Cell cell;
  cell.content = std::move(cell_paragraphs_);
  // Leaves the moved-from vector in a known empty state for the next cell.
  cell_paragraphs_.clear();
  settle(spent, model::held_bytes(cell.content));
  return cell;
}

void Assembler::clear_row_defs() {
  // Gives back the outer array and each row's definition at their capacities, the sizes spent by
  // room_in and end_paragraph. The swap frees the storage, so the next table's growth is counted
  // from capacity zero.
  std::size_t held = model::array_bytes<std::vector<props::RowCell>>(row_defs_.capacity());
  for (const std::vector<props::RowCell>& def : row_defs_) held += model::array_bytes<props::RowCell>(def.capacity());
  give_back(held);
  std::vector<std::vector<props::RowCell>>().swap(row_defs_);
}

std::vector<model::Block> Assembler::run(std::span<const text::DocChar> chars) {
  feed(chars);
  return finish();
}

void Assembler::feed(std::span<const text::DocChar> chars) {
  if (error_) return;
  for (const text::DocChar& c : chars) {
    switch (c.ch) {
      case 0x13:
        // Once the limit is passed, begin marks nested inside an untracked field are untracked
        // too, so their end marks keep the count balanced.
        if (fields_.size() >= kMaxFieldDepth || excess_fields_ > 0) {
          ++excess_fields_;
        } else {
          fields_.emplace_back();
          ++in_instruction_;
        }
        continue;
      case 0x14:
        // The separator of an untracked field is ignored.
        if (excess_fields_ == 0) field_separator();
        continue;
      case 0x15:
        if (excess_fields_ > 0) {
          --excess_fields_;
        } else if (!fields_.empty()) {
          const OpenField& top = fields_.back();
          // A field ended without a separator is still counted in in_instruction_.
          if (!top.in_result) --in_instruction_;
          const bool set_link = top.set_link;
          fields_.pop_back();
          if (set_link) {
            // The text before the end mark still gets the link; text after it does not.
            flush_run();
            link_.reset();
          }
        }
        continue;
      default: break;
    }
    if (excess_fields_ > 0) continue;
    if (in_instruction_ > 0) {
      // Any character, control characters included, is added to the innermost open field's
      // instruction instead of the text.
      quarn::text::append_utf8(fields_.back().instruction, c.ch);
      continue;
    }
    switch (c.ch) {
      case 0x01: picture(c); break;
      case 0x02: note_reference(c); break;
      case 0x08: box_anchor(c.cp); break;
      // 0x07 also ends a table cell; end_paragraph tells it from 0x0D by `mark`.
      case 0x07:
      case 0x0D: end_paragraph(c.ch, c.fc); break;
      case 0x0B:
        flush_run();
        // The break goes on the last run; with no run yet, nothing records it.
        if (!runs_.empty()) runs_.back().line_break = true;
        break;
      case 0x0C:
        flush_run();
        if (!runs_.empty()) {
          runs_.back().page_break = true;
        } else {
          // A page break with no run before it becomes its own block and ends any open table
          // first.
          close_table();
          add_block(model::PageBreak{});
        }
        break;
      default:
        // Tab and 0x1E are kept; other control characters below 0x20 are dropped.
        if (c.ch == 0x09 || c.ch == 0x1E || c.ch >= 0x20) text_char(c);
        break;
    }
  }
}

std::vector<model::Block> Assembler::finish() {
  // Text with no paragraph mark after it still makes a paragraph.
  if (!runs_.empty() || !pending_.empty()) end_paragraph(0x0D, kNoFc);
  close_table();
  // Boxes anchored in that last paragraph go after it as blocks.
  place_boxes(nullptr);
  // Fields left open end with their story.
  fields_.clear();
  in_instruction_ = 0;
  excess_fields_ = 0;
  link_.reset();
  std::vector<model::Block> out;
  // After an error the story gives no blocks, and the budget counts are not settled.
  if (error_) return out;
  if (auto moved = blocks_.move_to(out); !moved) error_ = std::move(moved.error());
  spend_unspent();
  return out;
}

void Assembler::set_boxes(std::vector<std::vector<model::Block>> boxes,
                          std::vector<std::pair<std::uint32_t, std::size_t>> anchors) {
  boxes_ = std::move(boxes);
  box_placed_.assign(boxes_.size(), false);
  // Anchors that name no box are dropped. A stable sort by position keeps boxes anchored at one
  // position in their given order, and lets box_anchor search with lower_bound.
  std::erase_if(anchors, [&](const auto& a) { return a.second >= boxes_.size(); });
  std::stable_sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  box_anchors_ = std::move(anchors);
}

std::vector<model::Block> Assembler::unplaced_boxes() {
  std::vector<model::Block> out;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    // Marking each box placed makes a second call return nothing.
    if (box_placed_[i]) continue;
    box_placed_[i] = true;
    std::move(boxes_[i].begin(), boxes_[i].end(), std::back_inserter(out));
  }
  return out;
}

void Assembler::box_anchor(std::uint32_t cp) {
  const auto first = std::lower_bound(box_anchors_.begin(), box_anchors_.end(), cp,
                                      [](const auto& a, std::uint32_t v) { return a.first < v; });
  for (auto it = first; it != box_anchors_.end() && it->first == cp; ++it) {
    // A box whose anchor is met more than once is placed only the first time.
    if (box_placed_[it->second]) continue;
    box_placed_[it->second] = true;
    boxes_pending_.push_back(it->second);
  }
}

// A box's blocks go after the paragraph that anchors it; inside a cell, which holds paragraphs only, its
// tables give their cells' paragraphs and its page breaks nothing.
void Assembler::place_boxes(std::vector<model::Paragraph>* cell) {
  for (const std::size_t box : boxes_pending_) {
    for (model::Block& b : boxes_[box]) {
      if (!cell) {
        add_block(std::move(b));
      } else if (auto* para = std::get_if<model::Paragraph>(&b)) {
        // A paragraph the budget has no room for is dropped.
        if (room_in(*cell)) cell->push_back(std::move(*para));
      } else if (auto* table = std::get_if<model::Table>(&b)) {
        for (model::Row& row : table->rows) {
          for (model::Cell& c : row.cells) {
            if (c.content.empty()) continue;
            for (model::Paragraph& p : c.content.paragraphs()) {
              if (room_in(*cell)) cell->push_back(std::move(p));
            }
          }
        }
      }
    }
    // The box's blocks have been moved out; clearing leaves it empty.
    boxes_[box].clear();
  }
  boxes_pending_.clear();
}

void Assembler::field_separator() {
  if (fields_.empty()) return;
  OpenField& top = fields_.back();
  // Only the first separator takes the field out of its instruction, so a repeated separator does
  // not lower the count twice.
  if (!top.in_result) {
    top.in_result = true;
    --in_instruction_;
  }
  auto target = hyperlink_target(top.instruction);
  if (!target) return;
  top.set_link = true;
  // Text from before the separator is flushed first so that it does not get the link.
  flush_run();
  link_ = std::move(*target);
}

bool Assembler::symbol_font(std::int16_t index) const {
  // A negative or out-of-range font index is never the symbol font. The name is compared with
  // "symbol" ignoring ASCII case.
  if (!in_.fonts || index < 0 || static_cast<std::size_t>(index) >= in_.fonts->size()) return false;
  return quarn::text::equals_ascii_lowercase((*in_.fonts)[static_cast<std::size_t>(index)], "symbol");
}

const props::CharProps* Assembler::char_props_at(std::uint32_t fc) {
  if (!in_.char_runs) return nullptr;
  const std::vector<props::CharRun>& runs = *in_.char_runs;
  // The starting range is empty (first 1, end 0), so the first call always searches. With runs
  // starting at 0, 100 and 250, fc 120 gives 2 runs and the range [100, 250), so fc 130 needs no
  // search.
  if (fc < char_span_first_ || fc >= char_span_end_) {
    const auto after = std::upper_bound(runs.begin(), runs.end(), fc,
                                        [](std::uint32_t at, const props::CharRun& r) { return at < r.fc_start; });
    char_span_runs_ = static_cast<std::size_t>(after - runs.begin());
    char_span_first_ = char_span_runs_ == 0 ? 0 : runs[char_span_runs_ - 1].fc_start;
    // Past the last run start the range ends at 2^32, beyond every 32-bit offset, which is why
    // these are 64-bit.
    char_span_end_ = after == runs.end() ? std::uint64_t{1} << 32 : after->fc_start;
  }
  // An offset before the first run start has no properties.
  if (char_span_runs_ == 0) return nullptr;
  const props::CharRun& r = runs[char_span_runs_ - 1];
  // Offsets past the run's end, in a gap before the next run, have none.
  return fc < r.fc_end ? &r.props : nullptr;
}

void Assembler::text_char(const text::DocChar& c) {
  const props::CharProps* found = char_props_at(c.fc);
  // Static, so its address is stable for the current_from_ test.
  static const props::CharProps kDefault;
  const props::CharProps& p = found ? *found : kDefault;
  if (p.hidden) return;
  // The pointer test skips the value comparison while the properties come from the same run. A new
  // run starts only when the values differ.
  if (&p != current_from_ && !(p == current_)) {
    flush_run();
    current_ = p;
  }
  current_from_ = &p;
  char32_t ch = c.ch;
  if (ch == 0x1E) {
    ch = U'-';
  } else if (p.symbol) {
    const auto [font, code] = *p.symbol;
    char32_t x = static_cast<std::uint16_t>(code);
    // Only codes from 0xF000 to 0xF0FF in a symbol font are looked up, which keeps the index
    // within 0 to 255. A zero entry leaves the code as it is.
    if (symbol_font(font) && (x >> 8) == 0xF0 && symbol::SYMBOL_UNICODE[x - 0xF000] != 0) {
      x = symbol::SYMBOL_UNICODE[x - 0xF000];
    }
    // A code in the surrogate range is not used; the character keeps its own value.
    if (x < 0xD800 || x > 0xDFFF) ch = x;
  }
  quarn::text::append_utf8(pending_, ch);
}

void Assembler::flush_run() {
  if (pending_.empty()) return;
  // Without room, the pending text is dropped and the run is never made.
  if (!room_in(runs_)) {
    pending_.clear();
    return;
  }
  model::TextRun run;
  run.text = std::move(pending_);
  pending_.clear();
  run.style.bold = current_.bold;
  run.style.italic = current_.italic;
  run.style.underline = current_.underline;
  run.style.strikethrough = current_.strike;
  run.style.superscript = current_.superscript;
  run.style.subscript = current_.subscript;
  run.hyperlink = link_;
  // A run marked both deleted and inserted counts as deleted.
  run.revision = current_.deleted    ? model::RevisionType::Deleted
                 : current_.inserted ? model::RevisionType::Inserted
                                     : model::RevisionType::None;
  runs_.push_back(std::move(run));
}

void Assembler::picture(const text::DocChar& c) {
  // This uses a direct find_run lookup, not the cached search in char_props_at.
  const props::CharProps* p = in_.char_runs ? props::find_run(*in_.char_runs, c.fc) : nullptr;
  if (!p || p->hidden || !p->pic_location) return;
  std::vector<std::uint8_t> bytes;
  std::string extension;
  std::optional<std::string> alt;
  auto [known, fresh] = picture_at_.try_emplace(*p->pic_location);
  if (!fresh) {
    // A location that held no picture before is skipped without being read again.
    if (!known->second) return;
    const model::Resource& first = resources_[*known->second].second;
    // Subtracting from the cap avoids overflow; picture_bytes_ never passes the cap. A repeat
    // picture gets its own copy of the bytes as a new resource.
    if (first.data.size() > kMaxPictureBytes - picture_bytes_) return;
    bytes = first.data;
    // The extension is taken after the last dot of the first resource's filename.
    extension = first.filename->substr(first.filename->rfind('.') + 1);  // "image<n>.<extension>"
    if (first.alt_text) alt = std::string(*first.alt_text);
  } else {
    // Checked before reading, so that the subtraction below cannot wrap.
    if (picture_bytes_ >= kMaxPictureBytes) return;
    auto pic = pictures::read_picture(in_.data, *p->pic_location);
    // A failed or too-large read leaves the location mapped to none.
    if (!pic || pic->bytes.size() > kMaxPictureBytes - picture_bytes_) return;
    known->second = resources_.size();
    bytes = std::move(pic->bytes);
    extension = std::move(pic->extension);
    alt = std::move(pic->alt_text);
  }
  if (!room_in(images_) || !room_in(resources_)) return;
  picture_bytes_ += bytes.size();
  // Ids count from 1 by resource: the first picture is "image1", with a filename such as
  // "image1.png".
  std::string id = "image" + std::to_string(resources_.size() + 1);
  std::string filename = id + "." + extension;
  model::Resource resource = model::Resource::image(std::move(bytes), std::move(filename));
  resource.alt_text = alt;
  model::InlineImage image;
  image.resource_id = id;
  image.alt_text = alt;
  images_.push_back(std::move(image));
  resources_.emplace_back(std::move(id), std::move(resource));
}

void Assembler::note_reference(const text::DocChar& c) {
  auto it = note_at_.find(c.cp);
  if (it == note_at_.end()) return;
  // The note mark comes after the text that precedes it.
  flush_run();
  if (!room_in(runs_)) return;
  model::TextRun run;
  run.note = note_labels_[it->second];
  // A note whose whole text is a tracked change comes and goes with it, and so does its mark.
  run.revision = model::text_revision((*in_.notes)[it->second].paragraphs);
  runs_.push_back(std::move(run));
}

void Assembler::end_paragraph(char32_t mark, std::uint32_t fc) {
  const props::ParaProps* p = in_.para_runs ? props::find_run(*in_.para_runs, fc) : nullptr;
  flush_run();
  model::Paragraph para;
  para.runs = std::move(runs_);
  para.images = std::move(images_);
  runs_.clear();
  images_.clear();
  if (p) {
    // Numbering goes through the shared counter_, which is not reset by finish(), so lists carry
    // on from story to story.
    if (in_.lists) para.list_info = lists::number(p->ilfo, p->ilvl, *in_.lists, counter_);
    const props::StyleInfo* style =
        in_.styles && p->istd < in_.styles->size() ? &(*in_.styles)[p->istd] : nullptr;
    if (!p->in_table) {
      unsigned level = 0;
      // Outline levels 0 to 8 give levels 1 to 9; outline 2 gives H3. Without one, the style's sti
      // of 1 to 9 gives the level, and sti 62 gives 1. Headings are set only outside tables.
      if (p->outline && *p->outline < 9) level = *p->outline + 1u;
      else if (style && style->sti >= 1 && style->sti <= 9) level = style->sti;
      else if (style && style->sti == 62) level = 1;
      para.heading = heading_of(level);
    }
    if (style) para.style_name = style_names_[p->istd];
  }
  // An empty paragraph is dropped in every path below, so its bytes are given back here.
  if (!has_content(para)) give_back(model::held_bytes(para));
  // A paragraph outside a table, or one with no properties, ends any open table.
  if (!p || !p->in_table) {
    close_table();
    if (has_content(para)) add_block(std::move(para));
    place_boxes(nullptr);
    return;
  }
  // Depth 0 or 1 is the outer table; deeper paragraphs are flattened into the outer cell.
  if (p->depth < 2) {
    if (p->ttp) {
      // A paragraph with ttp set closes the row, and its own runs are not kept. Paragraphs
      // gathered with no cell mark after them become the row's last cell.
      if (!cell_paragraphs_.empty() && room_in(cells_)) cells_.push_back(take_cell());
      if (!cells_.empty() && room_in(rows_) && room_in(row_defs_)) {
        model::Row row;
        // The row-end mark carries the row's own tracked change.
        if (const props::CharProps* mark = char_props_at(fc)) {
          if (mark->deleted) row.revision = model::RevisionType::Deleted;
          else if (mark->inserted) row.revision = model::RevisionType::Inserted;
        }
        row.cells = std::move(cells_);
        cells_.clear();
        rows_.push_back(std::move(row));
        row_defs_.push_back(props::row_cells(p->table_def));
        spend(model::array_bytes<props::RowCell>(row_defs_.back().capacity()));
      }
      return;
    }
    if (has_content(para) && room_in(cell_paragraphs_)) cell_paragraphs_.push_back(std::move(para));
    place_boxes(&cell_paragraphs_);
    // Only 0x07 ends the cell; 0x0D inside a cell only ends a paragraph.
    if (mark == 0x07 && room_in(cells_)) cells_.push_back(take_cell());
    return;
  }
  // In nested tables, paragraphs with inner_ttp set are dropped and the rest join the outer cell.
  if (!p->inner_ttp && has_content(para) && room_in(cell_paragraphs_)) cell_paragraphs_.push_back(std::move(para));
  place_boxes(&cell_paragraphs_);
}

void Assembler::close_row() {
  // Closes a row that ended without a ttp paragraph; it gets an empty definition, so
  // apply_row_spans leaves its cells as they are.
  if (cell_paragraphs_.empty() && cells_.empty()) return;
  // Without room, the unfinished row's cells and paragraphs are thrown away.
  if (!room_in(cells_) || !room_in(rows_) || !room_in(row_defs_)) {
    cell_paragraphs_.clear();
    cells_.clear();
    return;
  }
  cells_.push_back(take_cell());
  model::Row row;
  row.cells = std::move(cells_);
  cells_.clear();
  rows_.push_back(std::move(row));
  row_defs_.emplace_back();
}

void Assembler::close_table() {
  close_row();
  if (rows_.empty()) return;
  // After an error the rows are discarded rather than built into a table.
  if (error_) {
    rows_.clear();
    row_defs_.clear();
    return;
  }
  apply_row_spans(rows_, row_defs_);
  clear_row_defs();
  model::Table table;
  table.rows = std::move(rows_);
  rows_.clear();
  add_block(std::move(table));
}

}  // namespace quarn::doc
