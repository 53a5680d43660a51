// One worksheet as a section: hyperlinks, comments, merged ranges, cells, background picture and
// drawing pictures. The sheet part is read in up to three passes (what it holds, its merged ranges and
// links, its cells), over its text held whole or, for a large part, read anew in pieces each time.
#include <algorithm>
#include <array>

#include "container/part_text.h"
#include "decode/text.h"
#include "decode/xml_reader.h"
#include "xlsx/cell_text.h"
#include "xlsx/numbers.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {
namespace {

using decode::XmlEvent;
using decode::XmlEventKind;

std::string_view folder_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view file_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// What a link or comment kept by cell reference costs besides its texts: the map's node.
constexpr std::size_t kCellTextCost = sizeof(CellTextMap::value_type) + 4 * sizeof(void*);

// Relationship ids in a fixed order, so that a sheet with several relationships of one kind reads the
// same way on every run.
SortedRels sorted_rels(const TypedTargets& rels) {
  SortedRels out;
  out.reserve(rels.size());
  for (const auto& entry : rels) out.push_back(&entry);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return out;
}

// ---- pass 2: the comments part; a fault ends the pass with the comments read before it, unless the
// part is nested too deep ----
// Each cell given a comment is spent from `structure`; `refused` receives its error once it is spent.
Result<void> read_comments(decode::XmlReader& reader, CellTextMap& out, model::StructureBudget& structure,
                           std::optional<Error>& refused) {
  bool in_comment = false;
  bool in_text = false;
  bool collecting = false;
  std::size_t phonetic_depth = 0;  // inside a phonetic reading, whose text is no part of the comment
  std::string ref;
  std::string text;
  std::string buffer;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (ev->kind == XmlEventKind::Eof) return {};
    switch (ev->kind) {
      case XmlEventKind::Start: {
        std::string_view local = ev->local_name();
        if (local == "comment") {
          in_comment = true;
          in_text = collecting = false;
          phonetic_depth = 0;
          auto r = ev->attr("ref");
          ref = r ? upper_reference(*r) : std::string();
          text.clear();
        } else if (local == "text" && in_comment) {
          in_text = true;
        } else if ((local == "rPh" || local == "phoneticPr") && in_comment) {
          ++phonetic_depth;
        } else if (local == "t" && in_text && phonetic_depth == 0) {
          if (!text.empty()) text += ' ';
          collecting = true;
        }
        break;
      }
      case XmlEventKind::End: {
        std::string_view local = ev->local_name();
        if (local == "t") {
          collecting = false;
        } else if (local == "rPh" || local == "phoneticPr") {
          if (phonetic_depth > 0) --phonetic_depth;
        } else if (local == "text") {
          in_text = false;
        } else if (local == "comment" && in_comment) {
          // Comments carry the escapes cell text does ("_x000D_", "_x0000_"), written by the same programs.
          unescape_cell_text(text);
          if (!ref.empty() && !text.empty()) {
            if (!out.insert_or_assign(ref, decode::normalize_line_endings(text)).second) break;
            if (auto spent = structure.spend(kCellTextCost); !spent) {
              refused = std::move(spent.error());
              return make_error(*refused);
            }
          }
          in_comment = in_text = collecting = false;
        }
        break;
      }
      case XmlEventKind::Text:
        if (collecting) text += decode::normalize_line_endings(ev->text, buffer);
        break;
      case XmlEventKind::Ref:
        if (collecting) decode::append_general_ref(text, ev->name);
        break;
      default: break;
    }
  }
}


// A range "A1:C3" with its corners in either order; nothing for a single cell or a bad reference.
std::optional<sheet::MergeRange> parse_range(std::string_view ref) {
  const std::size_t colon = ref.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto a = XlsxParser::parse_cell_ref(ref.substr(0, colon));
  auto b = XlsxParser::parse_cell_ref(ref.substr(colon + 1));
  if (!a || !b) return std::nullopt;
  return sheet::MergeRange{std::min(a->first, b->first), std::min(a->second, b->second), std::max(a->first, b->first),
                           std::max(a->second, b->second)};
}

// What the sheet part holds besides its cells, needed before them.
struct SheetExtras {
  std::vector<sheet::MergeRange> merges;
  CellTextMap hyperlinks;
};

// ---- merged ranges and the links of the first hyperlink list; a fault ends the pass (the cells pass
// meets it again), but a part nested too deep is refused at once ----
// `merges`, `links`: what to look for; no pass when neither. The list of links follows the cells, and
// names hyperlink relationships; it is taken only from a part that writes "<hyperlinks". Each range and
// linked cell kept is spent from `structure`.
Result<SheetExtras> read_extras(container::PartText& text, const TypedTargets& rels, bool merges, bool links,
                                model::StructureBudget& structure) {
  SheetExtras out;
  if (!merges && !links) return out;
  static constexpr std::array<std::string_view, 1> kListWord = {"<hyperlinks"};
  std::array<bool, 1> list_written{};
  auto pass = links ? text.reader(decode::ReadSettings::Verbatim, kListWord, list_written)
                    : text.reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  decode::XmlReader& reader = *pass->reader;
  bool in_list = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev && decode::is_too_deep(ev.error())) return make_error(std::move(ev.error()));
    if (!ev || ev->kind == XmlEventKind::Eof) {
      // Read to its end, the part has told whether it writes the word (a fault ends the sheet later).
      if (!list_written[0]) out.hyperlinks.clear();
      return out;
    }
    if (merges && ev->is_open("mergeCell")) {
      if (auto ref = ev->attr("ref")) {
        if (auto range = parse_range(*ref)) {
          if (auto spent = structure.spend_objects<sheet::MergeRange>(1); !spent) return make_error(std::move(spent.error()));
          out.merges.push_back(*range);
        }
      }
      continue;
    }
    if (!links) continue;
    if (ev->kind == XmlEventKind::Start && ev->name == "hyperlinks") {
      in_list = true;
    } else if (ev->is_close("hyperlinks") && in_list) {
      links = false;
      if (!merges && list_written[0]) return out;
    } else if (in_list && ev->is_open("hyperlink")) {
      auto ref = ev->attr("ref");
      auto id = ev->attr("r:id");
      if (!ref || !id || ref->empty() || id->empty()) continue;
      auto rel = rels.find(*id);
      if (rel == rels.end() || !contains(rel->second.first, "hyperlink")) continue;
      if (!out.hyperlinks.insert_or_assign(upper_reference(*ref), rel->second.second).second) continue;
      if (auto spent = structure.spend(kCellTextCost); !spent) return make_error(std::move(spent.error()));
    }
  }
}

// ---- pass 6: the pictures of one drawing part; nothing when the part is not well-formed, a failure
// when it is nested too deep ----
Result<std::vector<model::Image>> read_drawing_pictures(std::string_view xml,
                                                        const container::StringMap<std::string>& images) {
  std::vector<model::Image> out;
  enum class Shape : std::uint8_t { None, Sp, Pic };
  Shape shape = Shape::None;
  bool non_visual = false;
  bool properties = false;
  bool picture_fill = false;
  std::optional<std::string> embed;
  std::optional<std::string> name;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
  for (;;) {
    auto ev = reader.next();
    if (!ev && decode::is_too_deep(ev.error())) return make_error(std::move(ev.error()));
    if (!ev) return std::vector<model::Image>();
    if (ev->kind == XmlEventKind::Eof) return out;
    std::string_view local = ev->local_name();
    if (ev->kind == XmlEventKind::Start) {
      if ((local == "sp" || local == "pic") && shape == Shape::None) {
        shape = local == "sp" ? Shape::Sp : Shape::Pic;
        non_visual = properties = picture_fill = false;
        embed.reset();
        name.reset();
        width.reset();
        height.reset();
        continue;
      }
      if (shape == Shape::None) continue;
      if (local == "nvSpPr" || local == "nvPicPr") non_visual = true;
      if (local == "spPr") properties = true;
      if (local == "blipFill") picture_fill = shape == Shape::Sp ? properties : !properties;
    } else if (ev->kind == XmlEventKind::End) {
      if (shape == Shape::None) continue;
      if (local == "nvSpPr" || local == "nvPicPr") non_visual = false;
      if (local == "spPr") properties = false;
      if (local == "blipFill") picture_fill = false;
      if ((local == "sp" && shape == Shape::Sp) || (local == "pic" && shape == Shape::Pic)) {
        if (embed) {
          if (auto media = images.find(*embed); media != images.end()) {
            model::Image image;
            image.resource_id = media->second;
            if (name) image.alt_text = *name;
            image.width = width;
            image.height = height;
            out.push_back(std::move(image));
          }
        }
        shape = Shape::None;
      }
      continue;
    }
    if (!ev->is_tag_open() || shape == Shape::None) continue;
    if (local == "cNvPr" && non_visual) {
      if (auto n = ev->attr_local("name")) name = decode::attr_value(*n);
    } else if (local == "ext" && properties) {
      if (auto cx = ev->attr_local("cx")) width = parse_u32(*cx);
      if (auto cy = ev->attr_local("cy")) height = parse_u32(*cy);
    } else if (local == "blip" && picture_fill) {
      if (auto e = ev->attr_local("embed")) embed = std::string(*e);
    }
  }
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> XlsxParser::parse_cell_ref(std::string_view written) {
  // Upper-casing can turn letters outside ASCII into ASCII ones ("ﬀ" gives "FF").
  std::string upper;
  std::string_view ref = written;
  for (char c : written) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      upper = upper_reference(written);
      ref = upper;
      break;
    }
  }
  std::uint32_t column = 0;
  bool any_letter = false;
  std::uint64_t row = 0;
  bool row_overflow = false;
  std::size_t digit_count = 0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);  // wraps, as unsigned arithmetic does
      any_letter = true;
    } else if (c >= '0' && c <= '9') {
      ++digit_count;
      if (!row_overflow) {
        row = row * 10 + static_cast<std::uint64_t>(c - '0');
        if (row > UINT32_MAX) row_overflow = true;
      }
    }
  }
  if (!any_letter || digit_count == 0 || row_overflow) return std::nullopt;
  return std::pair<std::uint32_t, std::uint32_t>(column - 1, static_cast<std::uint32_t>(row));
}

void XlsxParser::parse_cell_attributes(const decode::XmlEvent& tag, CellAttributes& out) {
  for (const decode::XmlAttribute& a : tag.attributes()) {
    if (a.name == "r") {
      out.r = upper_reference(a.value);
    } else if (a.name == "t") {
      out.t = std::string(a.value);
    } else if (a.name == "s") {
      out.s = parse_u64(a.value);
    } else if (a.name == "vm") {
      out.vm = parse_u32(a.value);
    }
  }
}

std::optional<std::string> XlsxParser::sheet_part_path(const SheetInfo& sheet) const {
  auto target = rels.find(sheet.rel_id);
  if (target == rels.end()) return std::nullopt;
  std::string_view raw = target->second;
  return raw.starts_with('/') ? std::string(raw.substr(1)) : std::string(workbook_folder()) + std::string(raw);
}

Result<model::Section> XlsxParser::parse_sheet_as_section(std::size_t index, const SheetInfo& info,
                                                           const RichValueImages& images) const {
  sheet::FillBudget fill;
  model::StructureBudget structure(container_.bytes().size());
  container::TextBudget text("workbook");
  return parse_sheet_as_section(index, info, images, fill, structure, text);
}

Result<model::Section> XlsxParser::parse_sheet_as_section(std::size_t index, const SheetInfo& info,
                                                           const RichValueImages& images,
                                                           sheet::FillBudget& fill,
                                                           model::StructureBudget& structure,
                                                           container::TextBudget& text_budget) const {
  model::Section section;
  section.index = index;
  section.name = info.name;

  std::optional<std::string> part = sheet_part_path(info);
  if (!part) return section;
  const std::string& path = *part;
  auto text = container::PartText::open(container_, path);
  if (!text) {
    if (text.error().kind() == Error::Kind::MissingComponent) return section;
    return make_error(std::move(text.error()));
  }
  // A fault met before every byte of a part in pieces was read gives way to a failure of the part
  // itself (damage, checksum, encoding): read whole, the part meets those first.
  auto own_first = [&](Error error) -> Error {
    if (auto own = text->own_failure(); !own) return std::move(own.error());
    return error;
  };
  std::string_view folder = folder_of(path);
  auto sheet_rels = read_optional_relationships_for_part(path);
  if (!sheet_rels) return make_error(own_first(std::move(sheet_rels.error())));
  const SortedRels ordered = sorted_rels(*sheet_rels);

  // Merged ranges and links follow the cells in the part but are needed before them. Every link names
  // a hyperlink relationship: a sheet without one has no links to look for.
  const bool link_rels = std::any_of(sheet_rels->begin(), sheet_rels->end(),
                                     [](const auto& r) { return contains(r.second.first, "hyperlink"); });
  SheetScan scan;
  bool merges = true;
  bool links = link_rels;
  if (const container::PartBuffer* whole = text->whole()) {
    // Held whole, the words they are written with tell whether a pass must look for them.
    const std::string_view xml = whole->view();
    merges = contains(xml, "mergeCell");
    links = links && contains(xml, "<hyperlinks");
    scan.picture_named = contains(xml, "picture");
    scan.cells_named = contains(xml, "sheetData");
  } else {
    // In pieces, the pass over the cells meets the merged ranges too and applies them at its end, so
    // that a sheet without links is read once; links change the cells as they are made, and need a
    // pass of their own first.
    scan.picture_named = scan.cells_named = true;
    scan.late_merges = !links;
    merges = links;
  }
  auto extras = read_extras(*text, *sheet_rels, merges, links, structure);
  if (!extras) return make_error(decode::too_deep_in(own_first(std::move(extras.error())), path));
  auto comments = read_sheet_comments(folder, ordered, structure, text_budget);
  if (!comments) return make_error(own_first(std::move(comments.error())));
  scan.merges = std::move(extras->merges);
  auto table = read_sheet_table(*text, scan, info, extras->hyperlinks, *comments, images, fill, structure);
  if (!table) return make_error(decode::too_deep_in(own_first(std::move(table.error())), path));
  section.content.emplace_back(std::move(*table));

  if (const auto& id = scan.background_id) {
    if (auto rel = sheet_rels->find(*id); rel != sheet_rels->end())
      section.background_image = std::string(file_name_of(resolve_relative_path(folder, rel->second.second)));
  }
  auto pictures = append_drawing_pictures(folder, ordered, section, text_budget);
  if (!pictures) return make_error(std::move(pictures.error()));
  return section;
}

// The first comments part the sheet names, read in pieces when it is large; none when it names none
// or the part is missing.
Result<CellTextMap> XlsxParser::read_sheet_comments(std::string_view folder, const SortedRels& ordered,
                                                    model::StructureBudget& structure,
                                                    container::TextBudget& text_budget) const {
  for (const auto* rel : ordered) {
    if (!contains(rel->second.first, "comments")) continue;
    const std::string comments_path = resolve_relative_path(folder, rel->second.second);
    auto text = container::PartText::open(container_, comments_path);
    if (!text) {
      if (text.error().kind() == Error::Kind::MissingComponent) continue;
      return make_error(std::move(text.error()));
    }
    if (auto spent = text_budget.spend(text->size()); !spent) return make_error(std::move(spent.error()));
    auto pass = text->reader(decode::ReadSettings::Verbatim);
    if (!pass) return make_error(std::move(pass.error()));
    CellTextMap out;
    std::optional<Error> refused;
    if (auto read = read_comments(*pass->reader, out, structure, refused); !read) {
      if (refused) return make_error(std::move(*refused));
      // Read whole, damage further on is met before the XML fault that ends the reading here.
      if (pass->stream) {
        if (auto rest = pass->stream->drain(); !rest) return make_error(std::move(rest.error()));
      }
      if (decode::is_too_deep(read.error())) return make_error(decode::too_deep_in(read.error(), comments_path));
    }
    return out;
  }
  return CellTextMap{};
}

// The sheet's cells as one table, with the background picture's relationship id on the way. The texts
// of an inline string's phonetic readings (rPh) are no part of its value.
Result<model::Table> XlsxParser::read_sheet_table(container::PartText& text, SheetScan& scan, const SheetInfo& info,
                                                  const CellTextMap& hyperlinks, const CellTextMap& comments,
                                                  const RichValueImages& images, sheet::FillBudget& fill,
                                                  model::StructureBudget& structure) const {
  sheet::SheetTableBuilder builder(std::move(scan.merges), fill, structure);
  std::vector<sheet::MergeRange> late_merges;
  if (scan.late_merges) builder.keep_placements();
  auto pass = text.reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  decode::XmlReader& reader = *pass->reader;
  // The row list is sized once from the declared extent (the first dimension before the cells), bounded
  // by the rows the part can hold (a row with a cell takes some 32 bytes), so a lying dimension asks
  // for little.
  constexpr std::size_t kRowBytes = 32;
  bool extent_read = !scan.cells_named;
  bool picture_read = !scan.picture_named;
  bool in_row = false;
  bool in_cell = false;
  bool in_value = false;
  std::size_t phonetic_depth = 0;
  std::size_t source_counted = 0;  // bytes of the part granted to the fill budget so far
  std::string value;
  std::string buffer;
  CellAttributes attrs;
  auto finish_cell = [&](std::string_view cell_value) -> Result<void> {
    auto cell = build_sheet_cell(cell_value, attrs.t, attrs.s, attrs.r, hyperlinks, comments, !builder.has_rows());
    if (!cell) return make_error(std::move(cell.error()));
    if (attrs.vm) attach_rich_value_image(cell->content.paragraphs(), attrs.vm, attrs.t, images);
    // A cell with a link, a comment or a picture holds paragraphs rather than its text alone.
    if (!cell->content.holds_text()) {
      std::size_t cost = sizeof(std::vector<model::Paragraph>);
      for (const model::Paragraph& p : cell->content.paragraphs())
        cost += sizeof(model::Paragraph) + p.runs.size() * sizeof(model::TextRun) + p.images.size() * sizeof(model::InlineImage);
      if (auto spent = structure.spend(cost); !spent) return make_error(std::move(spent.error()));
    }
    std::optional<sheet::CellPosition> position;
    if (attrs.r) {
      if (auto ref = parse_cell_ref(*attrs.r)) position = sheet::CellPosition{ref->first, ref->second};
    }
    fill.add_source(reader.position() - source_counted);
    source_counted = reader.position();
    builder.place(std::move(*cell), position);
    if (builder.overflowed()) return make_error(builder.overflow_error(info.name));
    attrs.r.reset();
    attrs.vm.reset();
    return {};
  };
  for (bool done = false; !done;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (!extent_read) {
      if (ev->raw.find("sheetData") != std::string_view::npos) {
        extent_read = true;
      } else if (ev->is_open("dimension")) {
        extent_read = true;
        auto ref = ev->attr("ref");
        if (auto range = ref ? parse_range(*ref) : std::nullopt) {
          const std::size_t rows = std::size_t{range->last_row - range->first_row} + 1;
          builder.reserve_rows(std::min(rows, text.size() / kRowBytes));
        }
      }
    }
    if (scan.late_merges && ev->is_open("mergeCell")) {
      if (auto ref = ev->attr("ref")) {
        if (auto range = parse_range(*ref)) {
          if (auto spent = structure.spend_objects<sheet::MergeRange>(1); !spent) return make_error(std::move(spent.error()));
          late_merges.push_back(*range);
        }
      }
    }
    // Every tag of a sheet in pieces is asked: the name's end rules out nearly all without looking for a prefix.
    if (!picture_read && ev->name.ends_with("picture") && ev->is_open_local("picture")) {
      picture_read = true;
      if (auto id = ev->attr_local("id")) scan.background_id = decode::attr_value(*id);
    }
    switch (ev->kind) {
      case XmlEventKind::Eof: done = true; break;
      case XmlEventKind::Start:
        if (ev->name == "row") {
          std::optional<std::uint32_t> number;
          if (auto r = ev->attr("r")) number = parse_u32(*r);
          builder.end_row();
          builder.start_row(number);
          if (builder.overflowed()) return make_error(builder.overflow_error(info.name));
          in_row = true;
        } else if (ev->name == "c" && in_row) {
          attrs = CellAttributes{};
          parse_cell_attributes(*ev, attrs);
          value.clear();
          in_cell = true;
          in_value = false;
          phonetic_depth = 0;
        } else if ((ev->name == "rPh" || ev->name == "phoneticPr") && in_cell) {
          ++phonetic_depth;
        } else if ((ev->name == "v" || ev->name == "t") && in_cell && phonetic_depth == 0) {
          in_value = true;
        }
        break;
      case XmlEventKind::Empty:
        if (ev->name == "c" && in_row) {
          attrs = CellAttributes{};
          parse_cell_attributes(*ev, attrs);
          auto placed = finish_cell({});
          if (!placed) return make_error(std::move(placed.error()));
        }
        break;
      case XmlEventKind::End:
        if (ev->name == "row") {
          builder.end_row();
          in_row = false;
        } else if (ev->name == "v" || ev->name == "t") {
          in_value = false;
        } else if (ev->name == "rPh" || ev->name == "phoneticPr") {
          if (phonetic_depth > 0) --phonetic_depth;
        } else if (ev->name == "c" && in_cell) {
          auto placed = finish_cell(decode::normalize_line_endings(value, buffer));
          if (!placed) return make_error(std::move(placed.error()));
          in_cell = in_value = false;
        }
        break;
      case XmlEventKind::Text:
        if (in_value) decode::append_normalized(value, ev->text);
        break;
      case XmlEventKind::Ref:
        if (in_value) decode::append_general_ref(value, ev->name);
        break;
      default: break;
    }
  }
  builder.apply_merges(std::move(late_merges));
  if (builder.overflowed()) return make_error(builder.overflow_error(info.name));
  return std::move(builder).finish();
}

// The pictures of the sheet's drawings, drawing by drawing, each drawing given to one sheet only.
Result<void> XlsxParser::append_drawing_pictures(std::string_view folder, const SortedRels& ordered,
                                                 model::Section& section, container::TextBudget& text_budget) const {
  for (const auto* rel : ordered) {
    if (!contains(rel->second.first, "drawing")) continue;
    std::string drawing_path = resolve_relative_path(folder, rel->second.second);
    if (drawings_read_.contains(drawing_path)) continue;
    std::string_view drawing_folder = folder_of(drawing_path);
    auto drawing_rels = read_optional_relationships_for_part(drawing_path);
    if (!drawing_rels) return make_error(std::move(drawing_rels.error()));
    container::StringMap<std::string> media;
    for (const auto& [id, typed] : *drawing_rels) {
      if (!contains(typed.first, "image")) continue;
      media.emplace(id, std::string(file_name_of(resolve_relative_path(drawing_folder, typed.second))));
    }
    if (media.empty()) continue;
    auto drawing = container_.read_xml(drawing_path);
    if (!drawing) {
      if (drawing.error().kind() == Error::Kind::MissingComponent) continue;
      return make_error(std::move(drawing.error()));
    }
    drawings_read_.insert(drawing_path);
    if (auto spent = text_budget.spend(drawing->size()); !spent) return make_error(std::move(spent.error()));
    auto pictures = read_drawing_pictures(*drawing, media);
    if (!pictures) return make_error(decode::too_deep_in(pictures.error(), drawing_path));
    for (model::Image& image : *pictures) section.content.emplace_back(std::move(image));
  }
  return {};
}
}  // namespace quarn::xlsx
