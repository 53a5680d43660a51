// Note texts and header and footer stories.
#include "doc/notes.h"

#include <algorithm>
#include <string>

#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::doc::notes {
namespace {

// Appends `text` to `out` with white space collapsed to single spaces between words.
class Collapser {
 public:
  void add(char32_t c) {
    if (is_space(c)) {
      pending_space_ = !out_.empty();
      return;
    }
    if (pending_space_) out_.push_back(' ');
    pending_space_ = false;
    quarn::text::append_utf8(out_, c);
  }
  std::string take() {
    pending_space_ = false;
    return std::move(out_);
  }
  bool empty() const { return out_.empty(); }

 private:
  std::string out_;
  bool pending_space_ = false;
};

std::uint32_t clamp_add(std::uint32_t base, std::uint32_t offset) {
  const std::uint64_t v = std::uint64_t{base} + offset;
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

namespace {

// The white space at a note's two ends (after its reference mark, before its end) is layout.
void trim_note(std::vector<model::Paragraph>& paragraphs) {
  for (model::TextRun& r : paragraphs.front().runs) {
    r.text.erase(0, quarn::text::leading_whitespace(r.text));
    if (!r.text.empty() || r.note || r.line_break || r.page_break) break;
  }
  auto& runs = paragraphs.back().runs;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    std::string_view kept = quarn::text::trim(it->text);
    if (!kept.empty() || it->note || it->page_break) {
      it->text.erase(static_cast<std::size_t>(kept.data() + kept.size() - it->text.data()));
      break;
    }
    it->text.clear();
    it->line_break = false;
  }
}

bool has_text(const model::Paragraph& p) {
  for (const model::TextRun& r : p.runs)
    if (!quarn::text::is_blank(r.text)) return true;
  return false;
}

// The note's paragraphs in reading order: a table's cell paragraphs take the table's place.
std::vector<model::Paragraph> note_paragraphs(std::vector<model::Block> blocks) {
  std::vector<model::Paragraph> out;
  auto keep = [&out](model::Paragraph& p) {
    if (!has_text(p) && p.images.empty()) return;
    p.heading = model::HeadingLevel::None;
    p.list_info.reset();
    out.push_back(std::move(p));
  };
  for (model::Block& block : blocks) {
    if (auto* p = std::get_if<model::Paragraph>(&block)) {
      keep(*p);
    } else if (auto* t = std::get_if<model::Table>(&block)) {
      for (model::Row& row : t->rows)
        for (model::Cell& cell : row.cells)
          for (model::Paragraph& p : cell.content.paragraphs()) keep(p);
    }
  }
  bool any_text = false;
  for (const model::Paragraph& p : out) any_text = any_text || has_text(p);
  if (!any_text) return {};
  trim_note(out);
  return out;
}

}  // namespace

Result<std::vector<parser::Note>> read_notes(Bytes table, Bytes wd, std::span<const text::Piece> pieces,
                                             fib::FcLcb ref, fib::FcLcb txt, std::uint32_t base,
                                             std::uint32_t story_end, std::string_view prefix,
                                             const AssemblerInputs& inputs) {
  const std::vector<std::uint32_t> refs = parser::plc_positions(table, ref, 2);
  const std::vector<std::uint32_t> texts = parser::plc_positions(table, txt, 0);
  std::vector<parser::Note> notes;
  // Notes hold no notes and number no lists of the main text.
  AssemblerInputs note_inputs = inputs;
  note_inputs.notes = nullptr;
  note_inputs.lists = nullptr;
  // Note ranges may overlap in a damaged file; all notes together read no more characters than the
  // WordDocument stream could hold twice over, and the notes past that get no text.
  std::uint64_t budget = 2 * std::uint64_t{wd.size()} + 4096;
  // Pictures in notes are not kept: the note's resources would have no place in the document.
  note_inputs.data = Bytes();
  // One assembler reads every note, each a story of its own, so that its setting up is not repeated.
  Assembler assembler(note_inputs);
  for (std::size_t i = 0; i < refs.size() && i + 1 < texts.size(); ++i) {
    const std::uint32_t first = std::min(clamp_add(base, texts[i]), story_end);
    const std::uint32_t end = std::min(clamp_add(base, std::max(texts[i], texts[i + 1])), story_end);
    std::vector<model::Paragraph> paragraphs;
    if (end - first <= budget) {
      auto chars = text::read_chars(wd, pieces, first, end);
      if (!chars) return make_error(std::move(chars.error()));
      budget -= std::min<std::uint64_t>(budget, chars->size());
      std::vector<model::Block> blocks = assembler.run(*chars);
      if (assembler.error()) return make_error(*assembler.error());
      const std::size_t spent = model::held_bytes(blocks);
      paragraphs = note_paragraphs(std::move(blocks));
      if (inputs.budget) {
        // The note keeps its paragraphs; the blocks they came in go.
        if (auto settled = inputs.budget->spend(model::held_bytes(paragraphs)); !settled)
          return make_error(std::move(settled.error()));
        inputs.budget->give_back(spent);
      }
    } else {
      budget = 0;
    }
    if (inputs.budget) {
      if (auto room = model::make_room(*inputs.budget, notes); !room) return make_error(std::move(room.error()));
    }
    notes.push_back({std::string(prefix) + std::to_string(i + 1), std::move(paragraphs), refs[i]});
  }
  return notes;
}

Result<std::optional<std::vector<model::Paragraph>>> read_header_footer(std::span<const std::uint32_t> positions,
                                                                       Bytes wd, std::span<const text::Piece> pieces,
                                                                       std::uint32_t base, std::size_t k,
                                                                       model::StructureBudget& budget) {
  if (k + 1 >= positions.size()) return std::optional<std::vector<model::Paragraph>>{};
  const std::uint32_t first = clamp_add(base, positions[k]);
  const std::uint32_t end = clamp_add(base, std::max(positions[k], positions[k + 1]));
  auto chars = text::read_chars(wd, pieces, first, end);
  if (!chars) return make_error(std::move(chars.error()));

  std::vector<model::Paragraph> paragraphs;
  Collapser text;
  std::optional<Error> over_budget;
  auto end_paragraph = [&] {
    if (!text.empty() && !over_budget) {
      // A paragraph of one run, in the list's room.
      auto spent = model::make_room(budget, paragraphs);
      if (spent) spent = budget.spend(model::array_bytes<model::TextRun>(1));
      if (!spent) over_budget = std::move(spent.error());
      else paragraphs.push_back(model::Paragraph::with_text(text.take()));
    }
    text.take();
  };
  // Open fields as a count of those still in their instruction and a stack of separator flags.
  std::vector<bool> seen_separator;
  std::size_t in_instruction = 0;
  for (const text::DocChar& c : *chars) {
    switch (c.ch) {
      case 0x13:
        seen_separator.push_back(false);
        ++in_instruction;
        continue;
      case 0x14:
        if (!seen_separator.empty() && !seen_separator.back()) {
          seen_separator.back() = true;
          --in_instruction;
        }
        continue;
      case 0x15:
        if (!seen_separator.empty()) {
          if (!seen_separator.back()) --in_instruction;
          seen_separator.pop_back();
        }
        continue;
      default: break;
    }
    if (in_instruction > 0) continue;
    if (c.ch == 0x07 || c.ch == 0x0D) end_paragraph();
    else if (c.ch == 0x09 || c.ch == 0x0B) text.add(' ');
    else if (c.ch >= 0x20) text.add(c.ch);
  }
  end_paragraph();
  if (over_budget) return make_error(std::move(*over_budget));
  if (paragraphs.empty()) return std::optional<std::vector<model::Paragraph>>{};
  return std::optional<std::vector<model::Paragraph>>{std::move(paragraphs)};
}

}  // namespace quarn::doc::notes
