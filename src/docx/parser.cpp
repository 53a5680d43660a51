// Building the word-processing reader from a package, and assembling the document.
#include "docx/parser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

#include "charts/chart.h"
#include "container/part_text.h"
#include "decode/xml_reader.h"
#include "docx/numbers.h"
#include "docx/paragraph.h"
#include "docx/table.h"
#include "drawing/pictures.h"
#include "model/block_gather.h"
#include "text/chars.h"

namespace quarn::docx {
namespace {

using decode::XmlEvent;
using decode::XmlEventKind;

// A definitions part read as a whole: missing or blank gives the empty value.
template <typename T, typename Parse>
Result<T> read_definitions(const container::OoxmlContainer& package, std::string_view part, Parse parse) {
  auto text = package.read_xml(part);
  if (!text) {
    if (text.error().kind() == Error::Kind::MissingComponent) return T{};
    return make_error(text.error());
  }
  if (text::is_blank(*text)) return T{};
  auto parsed = parse(*text);
  if (!parsed) return make_error(decode::too_deep_in(parsed.error(), part));
  return parsed;
}

// Budgets over one document. Relationships may name one part any number of times, and each of them
// gives its own chart table or its own copy of the picture's bytes; what would pass a budget is left out.
constexpr std::size_t kMaxChartTableCells = std::size_t{1} << 21;
using model::kMaxResourceBytes;

std::size_t cell_count(const model::Table& table) {
  std::size_t cells = 0;
  for (const model::Row& row : table.rows) cells += row.cells.size();
  return cells;
}

// The table of a chart part, or nothing when the part cannot be read or gives no table; a part nested
// too deep fails.
Result<std::optional<model::Table>> chart_table(const container::OoxmlContainer& package, const std::string& part) {
  auto chart_text = package.read_xml(part);
  if (!chart_text) return std::nullopt;
  auto chart = charts::parse_chart_xml(*chart_text);
  if (!chart && decode::is_too_deep(chart.error())) return make_error(decode::too_deep_in(chart.error(), part));
  if (!chart || chart->categories.empty() || chart->series.empty()) return std::nullopt;
  model::Table table = chart->to_table();
  if (chart->title && !table.rows.empty() && !table.rows[0].cells.empty()) {
    model::Cell& first = table.rows[0].cells[0];
    std::string label = first.plain_text();
    first.content.clear();
    first.content.push_back(model::Paragraph::with_text(label + " (" + *chart->title + ")"));
  }
  return std::optional<model::Table>(std::move(table));
}

bool is_picture_relationship(const container::Relationship& rel) {
  if (rel.external) return false;
  std::string_view type = rel.rel_type;
  return type.find("/image") != std::string_view::npos ||
         (type.size() >= 8 && type.substr(type.size() - 8) == "/hdphoto");
}

// Keeps the id of a header or footer reference, spending its place in `budget`.
Result<void> add_reference(std::vector<std::string>& ids, std::string_view id, model::StructureBudget& budget) {
  if (auto spent = make_room(&budget, ids); !spent) return spent;
  ids.emplace_back(id);
  return {};
}

// The header and footer references of a stretch of the body, in document order; `scope` is the reader
// of the part the stretch was cut from.
Result<void> collect_references(std::string_view source, const decode::XmlReader& scope, std::vector<std::string>& headers,
                                std::vector<std::string>& footers, model::StructureBudget& budget) {
  // One pass for the rare "R" of either name: searching for "w:" names would stop at every tag.
  bool named = false;
  for (std::size_t at = source.find("Reference"); at != std::string_view::npos && !named;
       at = source.find("Reference", at + 1)) {
    const std::string_view before = source.substr(0, at);
    named = before.ends_with("header") || before.ends_with("footer");  // whatever the prefix
  }
  if (!named) return {};
  decode::XmlReader reader(source, decode::ReadSettings::Verbatim);
  reader.inherit_namespaces(scope);
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == XmlEventKind::Eof) return {};
    if (ev->kind != XmlEventKind::Empty) continue;
    bool header = ev->name == "w:headerReference";
    if (!header && ev->name != "w:footerReference") continue;
    auto id = ev->attr("r:id");
    if (id && !id->empty()) {
      if (auto added = add_reference(header ? headers : footers, *id, budget); !added) return added;
    }
  }
}

// The chart part named by a relationship of the main part: "/x" is "x", anything else sits in the
// main part's folder ("word/").
std::string chart_part_name(std::string_view main_part, std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  const std::size_t slash = main_part.rfind('/');
  if (slash == std::string_view::npos) return std::string(target);
  return std::string(main_part.substr(0, slash + 1)) + std::string(target);
}

}  // namespace

std::vector<std::string_view> note_id_order(const NoteMap& notes) {
  std::vector<std::pair<std::uint64_t, std::string_view>> keyed;
  keyed.reserve(notes.size());
  for (const auto& [id, text] : notes)
    keyed.emplace_back(parse_u64(id).value_or(std::numeric_limits<std::uint64_t>::max()), id);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

Result<DocxParser> DocxParser::from_container(container::OoxmlContainer package) {
  using container::OoxmlContainer;
  DocxParser parser(std::move(package));
  const OoxmlContainer& pkg = parser.container_;
  parser.main_part_ = pkg.main_part(kMainPart);
  const std::string& main = parser.main_part_;

  // The main part's relationships come first: they name the parts read below.
  auto rels = pkg.read_relationships_at_path(OoxmlContainer::rels_path_for_part(main), true);
  if (!rels) return make_error(rels.error());
  parser.rels = std::move(*rels);
  auto part_named = [&](std::string_view type, std::string_view usual) {
    return OoxmlContainer::related_part(parser.rels, main, type, usual);
  };

  auto styles = read_definitions<StyleMap>(pkg, part_named("styles", "word/styles.xml"), parse_styles_xml);
  if (!styles) return make_error(styles.error());
  parser.styles = std::move(*styles);

  auto numbering = read_definitions<NumberingMap>(pkg, part_named("numbering", "word/numbering.xml"), parse_numbering_xml);
  if (!numbering) return make_error(numbering.error());
  parser.numbering = std::move(*numbering);

  // Each notes part resolves its links through its own relationships; when they cannot be read, the
  // notes keep their text without link targets.
  auto notes_rels = [&pkg](std::string_view part) -> Result<container::Relationships> {
    auto read = pkg.read_relationships_at_path(container::OoxmlContainer::rels_path_for_part(part), true);
    if (!read) return container::Relationships{};
    return read;
  };
  const std::string footnotes_part = part_named("footnotes", "word/footnotes.xml");
  auto footnotes = pkg.read_xml(footnotes_part);
  if (footnotes) {
    auto part_rels = notes_rels(footnotes_part);
    if (!part_rels) return make_error(part_rels.error());
    // The part's text is held beside the notes while they are read.
    if (auto spent = parser.budget_.spend(footnotes->size()); !spent) return make_error(spent.error());
    auto notes = parse_notes_xml(*footnotes, "w:footnote", parser.styles, parser.numbering, *part_rels, &parser.budget_);
    if (!notes) return make_error(decode::too_deep_in(notes.error(), footnotes_part));
    parser.budget_.give_back(footnotes->size());
    parser.footnotes = std::move(*notes);
  } else if (footnotes.error().kind() != Error::Kind::MissingComponent) {
    return make_error(footnotes.error());
  }

  const std::string endnotes_part = part_named("endnotes", "word/endnotes.xml");
  auto endnotes = pkg.read_xml_optional(endnotes_part);
  if (!endnotes) return make_error(endnotes.error());
  if (*endnotes) {
    auto part_rels = notes_rels(endnotes_part);
    if (!part_rels) return make_error(part_rels.error());
    if (auto spent = parser.budget_.spend((*endnotes)->size()); !spent) return make_error(spent.error());
    auto notes = parse_notes_xml(**endnotes, "w:endnote", parser.styles, parser.numbering, *part_rels, &parser.budget_);
    if (!notes) return make_error(decode::too_deep_in(notes.error(), endnotes_part));
    parser.budget_.give_back((*endnotes)->size());
    parser.endnotes = std::move(*notes);
  }

  return parser;
}

Result<model::Paragraph> DocxParser::parse_paragraph(std::string_view fragment) {
  ParagraphContext ctx{styles, numbering, rels, footnotes, endnotes};
  ctx.budget = &budget_;
  return docx::parse_paragraph(fragment, ctx);
}

Result<model::Document> DocxParser::parse() {
  model::Document doc;
  doc.format = model::DocumentFormat::Docx;

  auto metadata = container_.parse_core_metadata();
  if (!metadata) return make_error(metadata.error());
  doc.metadata = std::move(*metadata);

  auto opened = container::PartText::open(container_, main_part_);
  if (!opened) return make_error(opened.error());
  std::optional<container::PartText> text(std::move(*opened));
  const container::PartBuffer* whole = text->whole();
  // The words that tell whether the part needs its picture scans, looked for as the body is read.
  static constexpr std::array<std::string_view, 3> kWords = {"blip", "bg", "background"};
  std::array<bool, kWords.size()> words{};

  model::Section section;
  std::vector<std::string> header_ids, footer_ids;
  // Body blocks gather in chunks; the section takes them in one exact allocation once the part's
  // text has been released.
  model::BlockGather body(&budget_);

  // Body stream. Top-level paragraphs and tables are read straight from the stream.
  {
    auto pass = whole ? text->reader(decode::ReadSettings::Verbatim)
                      : text->reader(decode::ReadSettings::Verbatim, kWords, words);
    if (!pass) return make_error(pass.error());
    decode::XmlReader& reader = *pass->reader;
    // A long text comes in parts, each added to its run, so the window never holds it whole.
    reader.split_long_text(true);
    // A fault in the body's XML gives way to a failure of the part itself further on (damage,
    // checksum, encoding): read whole, the part meets those first.
    auto fault = [&](const Error& error) -> Error {
      if (pass->stream) {
        if (auto rest = pass->stream->drain(); !rest) return rest.error();
      }
      return decode::xml_error_in(error, main_part_);
    };
    // The source of the paragraph being read, for its header and footer references: a slice of the
    // whole text, or what the reader of pieces recorded.
    std::string recorded;
    std::vector<model::Paragraph> text_boxes;
    std::vector<model::TextRun> run_scratch;
    model::TextPool texts;
    bool in_body = false;
    for (;;) {
      auto ev = reader.next();
      if (!ev) return make_error(fault(ev.error()));
      if (ev->kind == XmlEventKind::Eof) break;
      if (ev->kind == XmlEventKind::Start) {
        if (ev->name == "w:body") {
          in_body = true;
        } else if (in_body && ev->name == "w:tbl") {
          ParagraphContext ctx{styles, numbering, rels, footnotes, endnotes, nullptr, &run_scratch, &texts};
          ctx.budget = &budget_;
          auto read = read_table(ctx, reader);
          if (!read) return make_error(exhausted(&budget_) ? read.error() : fault(read.error()));
          if (!read->complete) break;  // the part ended inside the table
          if (auto pushed = body.push(std::move(read->table)); !pushed) return make_error(pushed.error());
        } else if (in_body && ev->name == "w:p") {
          text_boxes.clear();
          ParagraphContext ctx{styles, numbering, rels, footnotes, endnotes, &text_boxes, &run_scratch, &texts};
          ctx.budget = &budget_;
          const std::size_t start = ev->offset;
          if (!whole) {
            recorded.assign(ev->raw);
            // Only the paragraph's markup is looked at again: its text is left out of the copy.
            reader.record(&recorded, /*with_text=*/false);
          }
          auto read = read_paragraph(reader, *ev, ctx);
          reader.record(nullptr);
          if (!read) return make_error(exhausted(&budget_) ? read.error() : fault(read.error()));
          if (!read->complete) break;  // the part ended inside the paragraph
          const std::string_view source =
              whole ? whole->view().substr(start, reader.position() - start) : std::string_view(recorded);
          if (auto found = collect_references(source, reader, header_ids, footer_ids, budget_); !found)
            return make_error(found.error());
          if (auto pushed = body.push(std::move(read->paragraph)); !pushed) return make_error(pushed.error());
          for (model::Paragraph& p : text_boxes) {
            if (auto pushed = body.push(std::move(p)); !pushed) return make_error(pushed.error());
          }
        }
      } else if (ev->kind == XmlEventKind::End) {
        if (ev->name == "w:body") in_body = false;
      } else if (ev->kind == XmlEventKind::Empty && in_body) {
        bool header = ev->name == "w:headerReference";
        if (header || ev->name == "w:footerReference") {
          auto id = ev->attr("r:id");
          if (id && !id->empty()) {
            if (auto added = add_reference(header ? header_ids : footer_ids, *id, budget_); !added)
              return make_error(added.error());
          }
        }
      }
    }
    budget_.give_back(model::array_bytes<model::TextRun>(run_scratch.capacity()) +
                      model::array_bytes<model::Paragraph>(text_boxes.capacity()));
  }

  // The part never changes inside the package, so the text read above serves the background and
  // picture scans too (read anew when in pieces). Then it is released: nothing below reads it.
  std::optional<std::string> background;
  drawing::PictureRefs refs;
  if (whole) {
    background = drawing::background_picture(whole->view());
    auto scanned = drawing::scan_pictures(whole->view());
    if (!scanned) return make_error(decode::too_deep_in(scanned.error(), main_part_));
    refs = std::move(*scanned);
  } else {
    if (words[1] || words[2]) {
      auto pass = text->reader(decode::ReadSettings::Trimmed);
      if (!pass) return make_error(pass.error());
      background = drawing::background_picture(*pass->reader);
    }
    if (words[0]) {
      auto pass = text->reader(decode::ReadSettings::Trimmed);
      if (!pass) return make_error(pass.error());
      auto scanned = drawing::scan_pictures(*pass->reader);
      if (!scanned) return make_error(decode::too_deep_in(scanned.error(), main_part_));
      refs = std::move(*scanned);
    }
  }
  if (background && rels.by_id.contains(*background)) section.background_image = std::move(*background);
  text.reset();

  auto header = resolve_header_footer_parts(header_ids);
  if (!header) return make_error(header.error());
  section.header = std::move(*header);
  auto footer = resolve_header_footer_parts(footer_ids);
  if (!footer) return make_error(footer.error());
  section.footer = std::move(*footer);

  // Chart tables and note blocks follow the body.
  std::vector<model::Block> tail;

  // Chart tables. A chart that cannot be read gives no table; the document still parses.
  {
    std::vector<const std::string*> types;
    for (const auto& [type, list] : rels.by_type)
      if (type.find("chart") != std::string::npos) types.push_back(&type);
    std::sort(types.begin(), types.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    // Each chart part is read once, however many relationships name it.
    std::map<std::string, std::optional<model::Table>, std::less<>> made;
    std::size_t cells = 0;
    for (const std::string* type : types) {
      for (const container::Relationship& rel : rels.by_type.find(*type)->second) {
        std::string part = chart_part_name(main_part_, rel.target);
        auto known = made.find(part);
        if (known == made.end()) {
          auto table = chart_table(container_, part);
          if (!table) return make_error(table.error());
          known = made.emplace(part, std::move(*table)).first;
        }
        if (!known->second || cell_count(*known->second) > kMaxChartTableCells - cells) continue;
        cells += cell_count(*known->second);
        if (auto room = model::make_room(budget_, tail); !room) return make_error(room.error());
        if (auto spent = budget_.spend(model::held_bytes(*known->second)); !spent) return make_error(spent.error());
        tail.emplace_back(*known->second);
      }
    }
  }

  // Note blocks: footnotes, then endnotes, each in numeric id order. Their paragraphs move into the
  // document: nothing reads the notes after this.
  const std::size_t note_count = footnotes.size() + endnotes.size();
  if (auto room = model::reserve_spent(budget_, tail, tail.size() + note_count); !room) return make_error(room.error());
  for (std::string_view id : note_id_order(footnotes))
    tail.emplace_back(model::Note{std::string(id), std::move(footnotes.find(id)->second.paragraphs)});
  for (std::string_view id : note_id_order(endnotes))
    tail.emplace_back(model::Note{"e" + std::string(id), std::move(endnotes.find(id)->second.paragraphs)});

  if (auto moved = body.move_to(section.content, tail.size()); !moved) return make_error(moved.error());
  for (model::Block& block : tail) section.content.push_back(std::move(block));
  budget_.give_back(model::array_bytes<model::Block>(tail.capacity()));
  doc.sections.push_back(std::move(section));
  // A part named by several relationships is inflated once; later ones copy the first one's bytes.
  std::map<std::string, const model::Resource*, std::less<>> read_parts;
  std::size_t resource_bytes = 0;
  for (const auto& [id, rel] : rels.by_id) {
    if (!is_picture_relationship(rel)) continue;
    std::string part = container::OoxmlContainer::resolve_path(main_part_, rel.target);
    Result<std::vector<std::uint8_t>> bytes = make_error(Error::missing_component(part));
    if (auto seen = read_parts.find(part); seen != read_parts.end()) {
      if (seen->second->data.size() <= kMaxResourceBytes - resource_bytes) bytes = seen->second->data;
    } else {
      // Checked against the entry's declared size before anything is inflated.
      bytes = container_.read_binary(part, kMaxResourceBytes - resource_bytes);
    }
    if (!bytes) continue;
    resource_bytes += bytes->size();
    model::Resource resource = model::Resource::from_part(part, std::move(*bytes));
    if (auto c = refs.companions.find(id); c != refs.companions.end()) {
      resource.role = c->second.first;
      resource.companion_of = c->second.second;
    } else if (auto d = refs.descriptions.find(id); d != refs.descriptions.end()) {
      resource.alt_text = d->second;
    }
    doc.add_resource(id, std::move(resource));
    read_parts.try_emplace(std::move(part), &doc.resources.find(id)->second);
  }
  return doc;
}

}  // namespace quarn::docx
