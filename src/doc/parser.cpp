// The Word 97-2003 reader's frame: streams, FIB, piece table, property tables, notes, assembly.
#include "doc/parser.h"

#include <fmt/format.h>

#include <algorithm>

#include "doc/assembler.h"
#include "doc/lists.h"
#include "doc/notes.h"
#include "doc/props.h"
#include "doc/symbol.h"
#include "doc/text.h"
#include "doc/text_boxes.h"
#include "legacy/summary.h"
#include "model/nul_characters.h"

namespace quarn::doc {

namespace parser {

// Stream errors are put in the reader's wording: a missing stream is named without its leading
// slashes ("/WordDocument" gives "the WordDocument stream is missing"), invalid data is rewrapped
// with text::invalid(), and any other kind passes through unchanged.
Result<std::vector<std::uint8_t>> read_stream(const ole::CompoundFile& file, std::string_view path) {
  auto bytes = file.read_stream(path);
  if (bytes) return bytes;
  const Error& e = bytes.error();
  switch (e.kind()) {
    case Error::Kind::MissingComponent: {
      std::string_view name = path;
      while (!name.empty() && name.front() == '/') name.remove_prefix(1);
      return make_error(text::invalid(fmt::format("the {} stream is missing", name)));
    }
    case Error::Kind::InvalidData: return make_error(text::invalid(e.text()));
    default: return make_error(e);
  }
}

std::vector<std::uint32_t> plc_positions(Bytes table, fib::FcLcb plc, std::size_t data_size) {
  std::vector<std::uint32_t> out;
  // A PLC of n entries holds n + 1 positions and then n data items, so lcb equals 4 + n *
  // (data_size + 4); with data_size 2, an lcb of 16 gives n = 2 and three positions, and any lcb
  // that fits no whole n gives none.
  if (!fits(table, plc.fc, plc.lcb) || plc.lcb <= 3 || (plc.lcb - 4) % (data_size + 4) != 0) return out;
  const std::size_t n = (plc.lcb - 4) / (data_size + 4);
  out.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) out.push_back(u32(table, plc.fc + 4 * i));
  return out;
}

}  // namespace parser

namespace {

// The sum is taken in 64 bits and saturates at the largest 32-bit value, so an out-of-range story
// length cannot wrap to a small position.
std::uint32_t sum_clamped(std::initializer_list<std::uint32_t> values) {
  std::uint64_t total = 0;
  for (std::uint32_t v : values) total += v;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

}  // namespace

Result<model::Document> DocParser::parse() const {
  auto file = ole::CompoundFile::open(input_.view());
  if (!file) return make_error(text::invalid("unreadable container: " + file.error().text()));
  // A rights-protected container is reported as encrypted before any of its streams is read.
  if (ole::is_rights_protected(*file)) return make_error(Error::encrypted());

  auto wd_bytes = parser::read_stream(*file, "/WordDocument");
  if (!wd_bytes) return make_error(std::move(wd_bytes.error()));
  const Bytes wd(*wd_bytes);
  // The FIB must be read before the table stream, whose name comes from the FIB's flags.
  auto fib = fib::parse(wd);
  if (!fib) return make_error(std::move(fib.error()));

  auto table_bytes = parser::read_stream(*file, "/" + fib->table_stream);
  if (!table_bytes) return make_error(std::move(table_bytes.error()));
  const Bytes table(*table_bytes);
  std::vector<std::uint8_t> data_bytes;
  // The Data stream is optional: when it cannot be read, for any reason, the parse goes on with it
  // empty.
  if (auto d = parser::read_stream(*file, "/Data")) data_bytes = std::move(*d);
  const Bytes data(data_bytes);

  auto pieces = text::read_pieces(table, fib->clx);
  if (!pieces) return make_error(std::move(pieces.error()));
  // Only the main text's range is checked against the pieces here, so a damaged piece table fails
  // the whole parse.
  if (auto main_text = text::check_chars(wd, *pieces, 0, fib->ccp_text); !main_text)
    return make_error(std::move(main_text.error()));

  auto para_runs = props::read_papx(wd, table, fib->plcf_bte_papx);
  if (!para_runs) return make_error(std::move(para_runs.error()));
  auto char_runs = chars::read_chpx(wd, table, fib->plcf_bte_chpx);
  if (!char_runs) return make_error(std::move(char_runs.error()));
  // Styles, fonts and lists are read without a Result; what cannot be read leaves them shorter.
  const std::vector<props::StyleInfo> styles = props::read_styles(table, fib->stshf);
  const std::vector<std::string> fonts = symbol::read_font_names(table, fib->sttbf_ffn);
  const lists::ListTable list_table = lists::read_lists(table, fib->plf_lst, fib->plf_lfo);

  // Each notes story ends where the next story begins; a FIB too short to give the endnotes' length
  // leaves their end open.
  model::StructureBudget budget(input_.view().size());
  // The inputs point at locals of this function, which outlive every assembler that uses them.
  AssemblerInputs inputs;
  inputs.budget = &budget;
  inputs.para_runs = &*para_runs;
  inputs.char_runs = &*char_runs;
  inputs.styles = &styles;
  inputs.fonts = &fonts;
  inputs.lists = &list_table;
  inputs.data = data;

  // Stories follow one another in character positions: main text, footnotes, headers, annotations,
  // endnotes, then the text boxes; with ccp_text 1000 and ccp_ftn 200, the footnotes occupy 1000
  // to 1200.
  const std::uint32_t footnote_end = sum_clamped({fib->ccp_text, fib->ccp_ftn});
  auto footnotes = notes::read_notes(table, wd, *pieces, fib->plcffnd_ref, fib->plcffnd_txt, fib->ccp_text,
                                     footnote_end, "", inputs);
  if (!footnotes) return make_error(std::move(footnotes.error()));
  const std::uint32_t endnote_base = sum_clamped({fib->ccp_text, fib->ccp_ftn, fib->ccp_hdd, fib->ccp_atn});
  const std::uint32_t endnote_end = fib->ccp_edn ? sum_clamped({endnote_base, *fib->ccp_edn}) : 0xFFFFFFFFu;
  auto endnotes = notes::read_notes(table, wd, *pieces, fib->plcfend_ref, fib->plcfend_txt, endnote_base,
                                    endnote_end, "e", inputs);
  if (!endnotes) return make_error(std::move(endnotes.error()));

  model::Document doc;
  doc.format = model::DocumentFormat::Doc;
  doc.metadata = legacy::summary::read(*file);

  model::Section section;
  section.index = 0;

  // Footnotes come first, then endnotes; the assembler takes the merged list when it places
  // references in the main text.
  std::vector<parser::Note> note_list = std::move(*footnotes);
  note_list.insert(note_list.end(), std::make_move_iterator(endnotes->begin()),
                   std::make_move_iterator(endnotes->end()));

  inputs.notes = &note_list;
  // One assembler serves the text boxes, the main text and the header boxes; each finish() closes
  // one story's blocks.
  Assembler assembler(inputs);
  // Stories go to the assembler in chunks rather than as one array of every character.
  constexpr std::size_t kCharsPerChunk = std::size_t{1} << 16;
  auto feed = [&assembler](std::span<const text::DocChar> chars) { assembler.feed(chars); };

  // The text-box stories follow the endnotes, the main text's boxes first, then the headers'. A box
  // story whose pieces do not hold it is left out rather than failing the body.
  const std::uint32_t txbx_base = fib->ccp_edn ? sum_clamped({endnote_base, *fib->ccp_edn}) : 0;
  const std::uint32_t hdr_txbx_base = sum_clamped({txbx_base, fib->ccp_txbx});
  const std::uint32_t hdr_txbx_end = sum_clamped({hdr_txbx_base, fib->ccp_hdr_txbx});
  // Boxes are read only when the endnote length is known, since their base depends on it.
  if (fib->ccp_edn && fib->ccp_txbx > 0) {
    // Each box is assembled on its own, before the main text, which places it at its anchor.
    const std::vector<text_boxes::Range> ranges = text_boxes::read_ranges(
        table, {fib->plcf_txbx_txt, fib->plc_spa_mom, fib->dgg_info}, txbx_base, hdr_txbx_base, fib->ccp_text);
    std::vector<std::vector<model::Block>> boxes(ranges.size());
    std::size_t box = 0;
    // Each chunk is split at box ends: with two ranges ending at 50 and 80, a chunk from 40 to 89
    // feeds 40-49, finishes box 0, then gives all the rest to box 1, the last range taking
    // whatever remains.
    const auto read = text::for_each_chunk(wd, *pieces, txbx_base, hdr_txbx_base, kCharsPerChunk,
                                           [&](std::span<const text::DocChar> chars) {
      while (!chars.empty()) {
        while (box + 1 < ranges.size() && chars.front().cp >= ranges[box].end) boxes[box++] = assembler.finish();
        std::size_t n = 0;
        while (n < chars.size() && (box + 1 == ranges.size() || chars[n].cp < ranges[box].end)) ++n;
        assembler.feed(chars.first(n));
        chars = chars.subspan(n);
      }
    });
    // The last box is finished only when the read succeeded, and the read's error is not returned.
    if (read && !ranges.empty()) boxes[box] = assembler.finish();
    // Only boxes with an anchor are given a position in the main text.
    std::vector<std::pair<std::uint32_t, std::size_t>> anchors;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (ranges[i].anchor) anchors.emplace_back(*ranges[i].anchor, i);
    }
    assembler.set_boxes(std::move(boxes), std::move(anchors));
  }
  // The main text is fed in chunks of 65536 characters; a failed read fails the parse.
  auto fed = text::for_each_chunk(wd, *pieces, 0, fib->ccp_text, kCharsPerChunk, feed);
  if (!fed) return make_error(std::move(fed.error()));
  section.content = assembler.finish();
  // The assembler's error is checked after finish(), once the whole story has been processed.
  if (assembler.error()) return make_error(*assembler.error());
  // Appends a story's blocks to the section; their list goes once they have moved.
  auto append = [&](std::vector<model::Block> blocks) -> Result<void> {
    if (blocks.empty()) return {};
    if (auto room = model::reserve_spent(budget, section.content, section.content.size() + blocks.size()); !room)
      return room;
    for (model::Block& b : blocks) section.content.push_back(std::move(b));
    budget.give_back(model::array_bytes<model::Block>(blocks.capacity()));
    return {};
  };
  // Boxes whose anchors the main text does not show follow the body, then the headers' boxes.
  if (auto added = append(assembler.unplaced_boxes()); !added) return make_error(std::move(added.error()));
  // Header boxes need a known endnote length and a non-empty range; a failed read leaves them out
  // without failing the parse.
  if (fib->ccp_edn && hdr_txbx_base < hdr_txbx_end &&
      text::for_each_chunk(wd, *pieces, hdr_txbx_base, hdr_txbx_end, kCharsPerChunk, feed)) {
    std::vector<model::Block> blocks = assembler.finish();
    if (assembler.error()) return make_error(*assembler.error());
    if (auto added = append(std::move(blocks)); !added) return make_error(std::move(added.error()));
  }
  // Resources are taken only after every story has been fed.
  for (auto& [id, resource] : assembler.resources()) doc.add_resource(std::move(id), std::move(resource));

  // The notes' blocks, made at once so that a long body is not copied again as they are added.
  const std::size_t shown_notes = static_cast<std::size_t>(
      std::count_if(note_list.begin(), note_list.end(), [](const parser::Note& n) { return !n.paragraphs.empty(); }));
  if (auto room = model::reserve_spent(budget, section.content, section.content.size() + shown_notes); !room)
    return make_error(std::move(room.error()));
  for (parser::Note& note : note_list) {
    if (note.paragraphs.empty()) continue;
    model::Note block;
    block.label = std::move(note.label);
    block.content = std::move(note.paragraphs);
    section.content.emplace_back(std::move(block));
  }

  // The header story begins after the main text and the footnotes; stories 7 and 9 of its PLC
  // become the header and the footer, and an absent or empty story gives none.
  const std::vector<std::uint32_t> hdd = parser::plc_positions(table, fib->plcf_hdd, 0);
  const std::uint32_t hdd_base = sum_clamped({fib->ccp_text, fib->ccp_ftn});
  auto header = notes::read_header_footer(hdd, wd, *pieces, hdd_base, 7, budget);
  if (!header) return make_error(std::move(header.error()));
  section.header = std::move(*header);
  auto footer = notes::read_header_footer(hdd, wd, *pieces, hdd_base, 9, budget);
  if (!footer) return make_error(std::move(footer.error()));
  section.footer = std::move(*footer);

  doc.add_section(std::move(section));
  // NUL characters are removed once, over the finished document, including its notes, headers and
  // footers.
  model::remove_nul_characters(doc);
  return doc;
}

}  // namespace quarn::doc
