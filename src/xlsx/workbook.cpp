// Building the spreadsheet reader from a package (shared strings, styles, sheet list), the order of
// the parse, and the package's media as resources.
#include <algorithm>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "container/part_text.h"
#include "decode/text.h"
#include "decode/xml_reader.h"
#include "drawing/pictures.h"
#include "xlsx/cell_text.h"
#include "xlsx/numbers.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {
namespace {

using decode::XmlEventKind;

// Media bytes kept per document. Entries of an archive may share their data, so the sum of the
// parts can far exceed the file.
using model::kMaxResourceBytes;

// The part's text; nothing when it is absent.
Result<std::optional<container::PartBuffer>> read_if_present(const container::OoxmlContainer& package,
                                                             std::string_view part) {
  auto text = package.read_xml(part);
  if (text) return std::optional<container::PartBuffer>(std::move(*text));
  if (text.error().kind() == Error::Kind::MissingComponent) return std::optional<container::PartBuffer>();
  return make_error(std::move(text.error()));
}

std::string_view file_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---- styles.xml: number formats only. A fault ends the reading; what was read stays, unless the
// part is nested too deep. ----
// What is kept lies far beyond what spreadsheet programs write (64,000 cell styles, a few hundred
// custom formats of at most 255 characters), so that a styles part of a gigabyte asks for little:
// a style past the bound reads as General, a format past it as unknown.
constexpr std::size_t kMaxCellStyles = std::size_t{1} << 20;
constexpr std::size_t kMaxCustomFormats = std::size_t{1} << 16;
constexpr std::size_t kMaxFormatCodeBytes = std::size_t{16} << 20;

Result<void> read_style_events(decode::XmlReader& reader, Styles& out) {
  bool in_formats = false;
  bool in_cell_formats = false;
  std::size_t code_bytes = 0;  // of the formats kept
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (ev->kind == XmlEventKind::Eof) return {};
    if (ev->kind == XmlEventKind::Start) {
      if (ev->name == "numFmts") in_formats = true;
      if (ev->name == "cellXfs") in_cell_formats = true;
    } else if (ev->kind == XmlEventKind::End) {
      if (ev->name == "numFmts") in_formats = false;
      if (ev->name == "cellXfs") in_cell_formats = false;
    }
    if (!ev->is_tag_open()) continue;
    if (in_formats && ev->name == "numFmt") {
      std::optional<std::uint32_t> id;
      if (auto raw = ev->attr("numFmtId")) id = parse_u32(*raw);
      if (!id) continue;
      auto raw_code = ev->attr("formatCode");
      std::string code = raw_code ? decode::attr_value(*raw_code) : std::string();
      auto held = out.custom_formats.find(*id);
      const std::size_t replaced = held == out.custom_formats.end() ? 0 : held->second.size();
      if (code_bytes - replaced + code.size() > kMaxFormatCodeBytes) continue;
      if (held == out.custom_formats.end() && out.custom_formats.size() >= kMaxCustomFormats) continue;
      code_bytes = code_bytes - replaced + code.size();
      out.custom_formats.insert_or_assign(*id, std::move(code));
    } else if (in_cell_formats && ev->name == "xf" && out.cell_format_ids.size() < kMaxCellStyles) {
      std::optional<std::uint32_t> id;
      if (auto raw = ev->attr("numFmtId")) id = parse_u32(*raw);
      out.cell_format_ids.push_back(id.value_or(0));
    }
  }
}

// The styles part, read in pieces when it is large. An absent part gives no styles; a damaged one
// fails, wherever the damage stands.
Result<Styles> read_styles(const container::OoxmlContainer& package, const std::string& part) {
  Styles out;
  auto text = container::PartText::open(package, part);
  if (!text) {
    if (text.error().kind() == Error::Kind::MissingComponent) return out;
    return make_error(std::move(text.error()));
  }
  auto pass = text->reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  if (auto read = read_style_events(*pass->reader, out); !read) {
    // Read whole, damage further on is met before the XML fault that ends the reading here.
    if (pass->stream) {
      if (auto rest = pass->stream->drain(); !rest) return make_error(std::move(rest.error()));
    }
    if (decode::is_too_deep(read.error())) return make_error(decode::too_deep_in(read.error(), part));
  }
  return out;
}

// ---- workbook.xml: the sheet list and the date system ----
struct WorkbookList {
  std::vector<SheetInfo> sheets;
  bool date1904 = false;
};

// The sheet list kept lies far beyond what spreadsheet programs write (names of at most 31
// characters; a sheet list of tens of thousands strains them), so that a workbook part of a gigabyte
// asks for little; a longer list fails the workbook.
constexpr std::size_t kMaxSheets = std::size_t{1} << 16;
constexpr std::size_t kMaxSheetListBytes = std::size_t{16} << 20;

Result<void> read_sheet_events(decode::XmlReader& reader, WorkbookList& list) {
  std::vector<SheetInfo>& out = list.sheets;
  std::size_t kept_bytes = 0;  // of names and ids
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (ev->kind == XmlEventKind::Eof) return {};
    if (ev->is_open("workbookPr")) {  // the main one: x15:workbookPr in extLst says nothing of dates
      auto system = ev->attr("date1904");
      list.date1904 = system && (*system == "1" || *system == "true");
      continue;
    }
    if (!ev->is_open("sheet")) continue;
    SheetInfo sheet;
    if (auto name = ev->attr("name")) sheet.name = decode::attr_value(*name);
    if (auto id = ev->attr("sheetId")) sheet.sheet_id = std::string(*id);
    if (auto rel = ev->attr("r:id")) sheet.rel_id = std::string(*rel);
    kept_bytes += sheet.name.size() + sheet.sheet_id.size() + sheet.rel_id.size();
    if (out.size() == kMaxSheets || kept_bytes > kMaxSheetListBytes) {
      return make_error(Error::invalid_data(fmt::format(
          "the workbook lists more sheets than are read: over {} sheets or {} bytes of names", kMaxSheets,
          kMaxSheetListBytes)));
    }
    out.push_back(std::move(sheet));
  }
}

std::string ascii_lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A sheet without a name (none written, or one that decodes to nothing) keeps its cells under a name
// from its place in the list, "Sheet3" for the third, as spreadsheet programs name a new sheet. A
// name another sheet holds already (letter case aside, as those programs compare names) takes " (2)",
// " (3)" and so on: every candidate is one sheet's own, and each name held turns away at most one,
// so the tries are as many as the names.
void name_unnamed_sheets(std::vector<SheetInfo>& sheets) {
  const bool any = std::any_of(sheets.begin(), sheets.end(), [](const SheetInfo& s) { return s.name.empty(); });
  if (!any) return;
  std::unordered_set<std::string> taken;
  taken.reserve(sheets.size());
  for (const SheetInfo& sheet : sheets) {
    if (!sheet.name.empty()) taken.insert(ascii_lower(sheet.name));
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!sheets[i].name.empty()) continue;
    std::string name = fmt::format("Sheet{}", i + 1);
    for (std::size_t copy = 2; !taken.insert(ascii_lower(name)).second; ++copy) {
      name = fmt::format("Sheet{} ({})", i + 1, copy);
    }
    sheets[i].name = std::move(name);
  }
}

// The workbook part, read in pieces when it is large. Any failure fails the workbook.
Result<WorkbookList> read_sheet_list(const container::OoxmlContainer& package, const std::string& part) {
  WorkbookList list;
  auto text = container::PartText::open(package, part);
  if (!text) return make_error(std::move(text.error()));
  auto pass = text->reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  if (auto read = read_sheet_events(*pass->reader, list); !read) {
    // Read whole, a part's damage or bad encoding is met before its XML; read in pieces, an XML fault
    // may come first, and the damage further on still wins.
    if (pass->stream) {
      if (auto rest = pass->stream->drain(); !rest) return make_error(std::move(rest.error()));
    }
    return make_error(decode::too_deep_in(read.error(), part));
  }
  name_unnamed_sheets(list.sheets);
  return list;
}

}  // namespace

Result<XlsxParser> XlsxParser::from_container(container::OoxmlContainer package) {
  XlsxParser parser(std::move(package));
  const container::OoxmlContainer& pkg = parser.container_;

  parser.workbook_part_ = pkg.main_part(kWorkbookPart);
  const std::string& workbook_part = parser.workbook_part_;

  // The workbook's relationships come first: they name the shared strings and the styles.
  auto rels = pkg.read_relationships_at_path(container::OoxmlContainer::rels_path_for_part(workbook_part), false);
  if (!rels) return make_error(std::move(rels.error()));

  auto strings = read_shared_strings(
      pkg, container::OoxmlContainer::related_part(*rels, workbook_part, "sharedStrings", kSharedStringsPart));
  if (!strings) return make_error(std::move(strings.error()));
  parser.shared_strings = std::move(*strings);

  auto styles =
      read_styles(pkg, container::OoxmlContainer::related_part(*rels, workbook_part, "styles", kStylesPart));
  if (!styles) return make_error(std::move(styles.error()));
  parser.styles = std::move(*styles);
  parser.rels = std::move(*rels).into_targets_by_id();

  auto list = read_sheet_list(pkg, workbook_part);
  if (!list) return make_error(std::move(list.error()));
  parser.sheets = std::move(list->sheets);
  parser.date1904 = list->date1904;
  return parser;
}

std::string_view XlsxParser::workbook_folder() const {
  const std::size_t slash = workbook_part_.rfind('/');
  return slash == std::string::npos ? std::string_view{} : std::string_view(workbook_part_).substr(0, slash + 1);
}

Result<model::Document> XlsxParser::parse() const {
  model::Document doc;
  doc.format = model::DocumentFormat::Xlsx;
  auto metadata = container_.parse_core_metadata();
  if (!metadata) return make_error(std::move(metadata.error()));
  doc.metadata = std::move(*metadata);
  doc.metadata.page_count = static_cast<std::uint32_t>(std::min<std::size_t>(sheets.size(), UINT32_MAX));

  auto images = parse_rich_value_images();
  if (!images) return make_error(std::move(images.error()));

  // Each sheet part is read once. Sound workbooks give every sheet a part of its own; entries that
  // name a part already read get a section with their name only, so a few bytes of sheet list cannot
  // repeat a large sheet's table over and over.
  std::set<std::string, std::less<>> read_parts;
  sheet::FillBudget fill;
  model::StructureBudget structure(container_.bytes().size());
  // The sheet parts are spent as their entries declare them before the first is read: a workbook
  // of more sheet text than the bound is refused at once, not after reading the bound's worth.
  container::TextBudget text("workbook");
  for (const SheetInfo& info : sheets) {
    auto part = sheet_part_path(info);
    if (!part || read_parts.contains(*part)) continue;
    auto size = container_.declared_size(*part);
    if (!size) continue;  // the sheet's reading tells what is wrong
    auto spent = text.spend(static_cast<std::size_t>(std::min<std::uint64_t>(*size, SIZE_MAX)));
    if (!spent) return make_error(std::move(spent.error()));
    read_parts.insert(std::move(*part));
  }
  read_parts.clear();
  doc.sections.reserve(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (auto part = sheet_part_path(sheets[i]); part && !read_parts.insert(std::move(*part)).second) {
      model::Section repeated;
      repeated.index = i;
      repeated.name = sheets[i].name;
      doc.add_section(std::move(repeated));
      continue;
    }
    auto section = parse_sheet_as_section(i, sheets[i], *images, fill, structure, text);
    if (!section) return make_error(std::move(section.error()));
    doc.add_section(std::move(*section));
  }

  auto resources = extract_resources(doc, text);
  if (!resources) return make_error(std::move(resources.error()));
  return doc;
}

Result<void> XlsxParser::extract_resources(model::Document& document, container::TextBudget& text_budget) const {
  // Media parts, each under its file name; a later part of the same name replaces an earlier one.
  std::size_t kept_bytes = 0;
  const std::string media_folder = std::string(workbook_folder()) + "media/";
  for (const std::string& name : container_.list_files()) {
    if (!name.starts_with(media_folder) || name.ends_with("/")) continue;  // folders are no media
    // Checked against the entry's declared size before anything is inflated.
    auto bytes = container_.read_binary(name, kMaxResourceBytes - kept_bytes);
    if (!bytes) continue;
    kept_bytes += bytes->size();
    std::string id(file_name_of(name));
    document.add_resource(std::move(id), model::Resource::from_part(name, std::move(*bytes)));
  }

  // Drawings: alt texts of the pictures, and which media only accompany another picture.
  std::unordered_map<std::string, std::pair<model::ResourceRole, std::string>> companions;
  std::set<std::string, std::less<>> primaries;
  for (const std::string& path : container_.list_files_with_prefix(std::string(workbook_folder()) + "drawings/")) {
    if (!path.ends_with(".xml") || path.find("/_rels/") != std::string::npos) continue;
    auto text = read_if_present(container_, path);
    if (!text) return make_error(std::move(text.error()));
    if (!*text) continue;
    if (auto spent = text_budget.spend((*text)->size()); !spent) return make_error(std::move(spent.error()));
    auto scanned = drawing::scan_pictures(**text);
    if (!scanned) return make_error(decode::too_deep_in(scanned.error(), path));
    const drawing::PictureRefs& refs = *scanned;
    auto rels = container_.read_relationships_at_path(container::OoxmlContainer::rels_path_for_part(path), true);
    if (!rels) return make_error(std::move(rels.error()));

    auto media_name = [&](const std::string& id) -> std::optional<std::string> {
      const container::Relationship* rel = rels->get(id);
      if (rel == nullptr || rel->external) return std::nullopt;
      return std::string(file_name_of(container::OoxmlContainer::resolve_path(path, rel->target)));
    };
    for (const std::string& id : refs.ordered_ids) {
      auto name = media_name(id);
      if (!name) continue;
      if (auto companion = refs.companions.find(id); companion != refs.companions.end()) {
        if (auto of = media_name(companion->second.second))
          companions.try_emplace(*name, companion->second.first, std::move(*of));
        continue;
      }
      auto resource = document.resources.find(*name);
      if (resource != document.resources.end() && !resource->second.alt_text.has_value()) {
        if (auto alt = refs.descriptions.find(id); alt != refs.descriptions.end()) resource->second.alt_text = alt->second;
      }
      primaries.insert(std::move(*name));
    }
  }
  for (auto& [name, companion] : companions) {
    if (primaries.contains(name)) continue;
    auto resource = document.resources.find(name);
    if (resource == document.resources.end()) continue;
    resource->second.role = companion.first;
    resource->second.companion_of = companion.second;
  }
  return {};
}

std::string XlsxParser::resolve_relative_path(std::string_view base_folder, std::string_view target) {
  if (target.starts_with('/')) {
    while (target.starts_with('/')) target.remove_prefix(1);
    return std::string(target);
  }
  std::vector<std::string_view> parts;
  auto split = [](std::string_view text, auto&& each) {
    while (true) {
      std::size_t slash = text.find('/');
      each(text.substr(0, slash));
      if (slash == std::string_view::npos) return;
      text.remove_prefix(slash + 1);
    }
  };
  if (!base_folder.empty())
    split(base_folder, [&](std::string_view c) {
      if (!c.empty()) parts.push_back(c);
    });
  split(target, [&](std::string_view c) {
    if (c.empty() || c == ".") return;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      return;
    }
    parts.push_back(c);
  });
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += '/';
    out += parts[i];
  }
  return out;
}

Result<TypedTargets> XlsxParser::read_optional_relationships_for_part(std::string_view part) const {
  auto rels = container_.read_relationships_at_path(container::OoxmlContainer::rels_path_for_part(part), true);
  if (!rels) return make_error(std::move(rels.error()));
  return std::move(*rels).into_type_targets_by_id();
}

}  // namespace quarn::xlsx
