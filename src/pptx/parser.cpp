// Building the presentation reader from a package, and reading each slide into a section.
#include "pptx/parser.h"

#include <utility>

#include "drawing/pictures.h"
#include "drawing/text_lists.h"

namespace quarn::pptx {

namespace {

using container::OoxmlContainer;

// Only a missing component counts as absent; every other error is a real failure.
bool is_missing(const Error& e) { return e.kind() == Error::Kind::MissingComponent; }

// A part's text, nothing when it is absent; every other failure is passed on.
Result<std::optional<container::PartBuffer>> read_if_present(const OoxmlContainer& package, std::string_view part) {
  auto text = package.read_xml(part);
  if (!text) {
    if (is_missing(text.error())) return std::nullopt;
    return make_error(std::move(text.error()));
  }
  // An absent part is a present value holding nothing, which callers tell apart from a read error.
  return std::optional<container::PartBuffer>(std::move(*text));
}

// The first internal relationship whose type ends in `ending` ("/slideLayout"), resolved against
// `base`. Within one type, the first in document order; when several types end alike (a package
// mixing transitional and Strict names), the types are taken in byte order, so the choice is the
// same on every run.
std::optional<std::string> first_of_type(const container::Relationships& rels, std::string_view ending,
                                         std::string_view base) {
  // `found_type` holds the type of the current pick, so a later type is taken only when it sorts
  // below that pick.
  const container::Relationship* found = nullptr;
  std::string_view found_type;
  for (const auto& [type, list] : rels.by_type) {
    // A type whose relationships are all external sets no pick, so it never blocks another type.
    if (!type.ends_with(ending) || (found != nullptr && type >= found_type)) continue;
    for (const container::Relationship& rel : list) {
      if (rel.external) continue;
      found = &rel;
      found_type = type;
      break;
    }
  }
  if (found == nullptr) return std::nullopt;
  // The target is resolved against `base`, so layouts are found relative to the slide and masters
  // relative to the layout.
  return OoxmlContainer::resolve_path(base, found->target);
}

// Replaces each occurrence from left to right. For example, "ppt/slides/slide2.xml" becomes
// "ppt/notesSlides/notesSlide2.xml".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Skipping past the inserted text keeps a replacement that contains `from` from being matched
    // again.
    at += to.size();
  }
  return text;
}

// The notes part of a slide: the part its notes relationship names. Only a slide without any
// relationship falls back to the part named like it in the notes folder; numbering need not agree
// (a notes part named after slide 1 may belong to slide 2), and a slide is never its own notes.
std::optional<std::string> notes_path_for(std::string_view slide_path, const container::Relationships& slide_rels) {
  if (auto by_rel = first_of_type(slide_rels, kNotesSlideEnding, slide_path)) return by_rel;
  // A slide that has relationships but none of the notes type has no notes.
  if (!slide_rels.empty()) return std::nullopt;
  std::string path = replace_all(std::string(slide_path), "slides/slide", "notesSlides/notesSlide");
  path = replace_all(std::move(path), "slides\\slide", "notesSlides\\notesSlide");
  // An unchanged path means the slide is not in a slides folder. Returning nothing here keeps a
  // slide from being read as its own notes.
  if (path == slide_path) return std::nullopt;
  return path;
}

// The layout and master of a slide: the relationship parts and texts the slide's inherited bullets
// are read from.
struct LayoutParts {
  // This is always set once the struct exists; the master may be missing.
  std::string layout_path;
  std::optional<container::PartBuffer> layout_text;
  Targets layout_targets;
  std::optional<std::string> master_path;
  // Holds nothing when the master part is absent. Its targets are then never read.
  std::optional<container::PartBuffer> master_text;
  Targets master_targets;
};

Result<std::optional<LayoutParts>> read_layout_parts(const OoxmlContainer& package, std::string_view slide_path,
                                                     const container::Relationships& slide_rels) {
  auto layout_path = first_of_type(slide_rels, kSlideLayoutEnding, slide_path);
  // Having no layout is not an error; the caller gets an empty value.
  if (!layout_path) return std::optional<LayoutParts>();
  LayoutParts parts;
  parts.layout_path = std::move(*layout_path);
  auto layout_rels = package.read_relationships_at_path(OoxmlContainer::rels_path_for_part(parts.layout_path), true);
  if (!layout_rels) return make_error(std::move(layout_rels.error()));
  // The master is found through the layout's relationships, not the slide's.
  parts.master_path = first_of_type(*layout_rels, kSlideMasterEnding, parts.layout_path);
  if (parts.master_path) {
    auto master = read_if_present(package, *parts.master_path);
    if (!master) return make_error(std::move(master.error()));
    parts.master_text = std::move(*master);
  }
  auto layout = read_if_present(package, parts.layout_path);
  if (!layout) return make_error(std::move(layout.error()));
  parts.layout_text = std::move(*layout);
  // The layout relationships are consumed only after the master path has been taken from them.
  parts.layout_targets = std::move(*layout_rels).into_targets_by_id();
  // The master's relationship part is read only when its text exists to be scanned.
  if (parts.master_path && parts.master_text) {
    auto master_rels =
        package.read_relationships_at_path(OoxmlContainer::rels_path_for_part(*parts.master_path), true);
    if (!master_rels) return make_error(std::move(master_rels.error()));
    parts.master_targets = std::move(*master_rels).into_targets_by_id();
  }
  return std::optional<LayoutParts>(std::move(parts));
}

// Each part is scanned with its own path and targets. An absent part keeps default bullets.
Result<InheritedBullets> bullets_of(const LayoutParts& parts) {
  bullets::PartBullets master, layout;
  if (parts.master_text) {
    auto scanned = bullets::scan_part(*parts.master_text, *parts.master_path, parts.master_targets);
    if (!scanned) return make_error(std::move(scanned.error()));
    master = std::move(*scanned);
  }
  if (parts.layout_text) {
    auto scanned = bullets::scan_part(*parts.layout_text, parts.layout_path, parts.layout_targets);
    if (!scanned) return make_error(std::move(scanned.error()));
    layout = std::move(*scanned);
  }
  return InheritedBullets(master, layout);
}

// Attribute names of a slide-id entry: "id" exactly, and any longer name ending in "id" ("r:id").
bool is_plain_id(std::string_view name) { return name == "id"; }
// For example, "r:id" (four characters) matches. The bare "id" goes to is_plain_id instead.
bool is_relationship_id(std::string_view name) { return name.size() > 2 && name.ends_with("id"); }

}  // namespace

Result<PptxParser> PptxParser::from_container(container::OoxmlContainer container) {
  PptxParser parser(std::move(container));
  // The package now belongs to the parser, so all reads below go through the parser's own copy.
  const OoxmlContainer& pkg = parser.container_;

  parser.presentation_part_ = pkg.main_part(kPresentationPart);
  auto rels = pkg.read_relationships_at_path(OoxmlContainer::rels_path_for_part(parser.presentation_part_), false);
  if (!rels) return make_error(std::move(rels.error()));
  parser.rels_ = std::move(*rels).into_targets_by_id();

  auto text = pkg.read_xml(parser.presentation_part_);
  if (!text) return make_error(std::move(text.error()));
  decode::XmlReader reader(*text, decode::ReadSettings::Trimmed);
  for (;;) {
    auto ev = reader.next();
    // The error names the presentation part, so the failing part can be told apart.
    if (!ev) return make_error(decode::too_deep_in(ev.error(), parser.presentation_part_));
    if (ev->kind == decode::XmlEventKind::Eof) break;
    if (!ev->is_tag_open()) continue;
    if (ev->local_name() == "presentation") {
      parser.first_slide_number_ = drawing::first_slide_number_attribute(ev->attr_local("firstSlideNum"));
      continue;
    }
    if (ev->local_name() != "sldId") continue;
    SlideInfo slide;
    // When several attributes of one kind appear, the last one wins.
    for (const decode::XmlAttribute& a : ev->attributes()) {
      if (is_plain_id(a.name))
        slide.id = std::string(a.value);
      else if (is_relationship_id(a.name))
        slide.rel_id = std::string(a.value);
    }
    // Entries without a relationship id are dropped, so every listed slide has a non-empty
    // `rel_id`.
    if (!slide.rel_id.empty()) parser.slides_.push_back(std::move(slide));
  }
  return parser;
}

// For example, with the presentation part "ppt/presentation.xml", the target "slides/slide1.xml"
// gives "ppt/slides/slide1.xml", and "/ppt/x.xml" gives "ppt/x.xml". Segments such as ".." are
// kept as they stand.
std::optional<std::string> PptxParser::slide_path(const SlideInfo& slide) const {
  auto it = rels_.find(slide.rel_id);
  if (it == rels_.end()) return std::nullopt;
  std::string_view target = it->second;
  if (target.starts_with("/")) return std::string(target.substr(1));
  const std::size_t slash = presentation_part_.rfind('/');
  std::string path = slash == std::string::npos ? std::string() : presentation_part_.substr(0, slash + 1);
  path += target;
  return path;
}

Result<Targets> PptxParser::parse_slide_relationships(std::string_view part_path) const {
  auto rels = container_.read_relationships_at_path(OoxmlContainer::rels_path_for_part(part_path), true);
  if (!rels) return make_error(std::move(rels.error()));
  return std::move(*rels).into_targets_by_id();
}

Result<InheritedBullets> PptxParser::build_inherited_bullets(std::string_view slide_path,
                                                             const container::Relationships& slide_rels) const {
  auto parts = read_layout_parts(container_, slide_path, slide_rels);
  if (!parts) return make_error(std::move(parts.error()));
  // A slide without a layout inherits default bullets.
  if (!*parts) return InheritedBullets{};
  return bullets_of(**parts);
}

// Layouts are cached by path in `budget`. For example, ten slides sharing one layout read it once
// and spend its layout and master bytes once.
Result<std::shared_ptr<const ParseBudget::Layout>> PptxParser::layout_of(std::string_view slide_path,
                                                                         const container::Relationships& slide_rels,
                                                                         ParseBudget& budget) const {
  auto layout_path = first_of_type(slide_rels, kSlideLayoutEnding, slide_path);
  if (!layout_path) return budget.no_layout;
  if (auto known = budget.layouts.find(*layout_path); known != budget.layouts.end()) return known->second;
  auto parts = read_layout_parts(container_, slide_path, slide_rels);
  if (!parts) return make_error(std::move(parts.error()));
  // The lookup above found a layout, so read_layout_parts returns parts here; only the texts that
  // are present are counted.
  const std::size_t bytes = ((*parts)->layout_text ? (*parts)->layout_text->size() : 0) +
                            ((*parts)->master_text ? (*parts)->master_text->size() : 0);
  if (auto spent = budget.text.spend(bytes); !spent) return make_error(std::move(spent.error()));
  auto layout = std::make_shared<ParseBudget::Layout>();
  auto bullets = bullets_of(**parts);
  if (!bullets) return make_error(std::move(bullets.error()));
  layout->bullets = std::move(*bullets);
  // The key is the resolved layout path, the same one that later slides look up.
  budget.layouts.emplace(std::move(*layout_path), layout);
  return std::shared_ptr<const ParseBudget::Layout>(std::move(layout));
}

Result<model::Section> PptxParser::parse_slide_as_section(std::size_t index, const SlideInfo& slide) const {
  // The budget is sized by the whole package, since layouts, notes and charts are read too.
  ParseBudget budget(container_.bytes().size());
  return parse_slide_as_section(index, slide, budget);
}

Result<model::Section> PptxParser::parse_slide_as_section(std::size_t index, const SlideInfo& slide,
                                                          ParseBudget& budget) const {
  model::Section section;
  section.index = index;
  // The name is always one-based by position, for example "Slide 3" for index 2, whatever
  // "firstSlideNum" says.
  section.name = "Slide " + std::to_string(index + 1);

  auto path = slide_path(slide);
  // An unknown relationship id gives a section that has only its index and name.
  if (!path) return section;

  auto slide_rels = container_.read_relationships_at_path(OoxmlContainer::rels_path_for_part(*path), true);
  if (!slide_rels) return make_error(std::move(slide_rels.error()));

  auto layout = layout_of(*path, *slide_rels, budget);
  if (!layout) return make_error(std::move(layout.error()));

  auto text = read_if_present(container_, *path);
  if (!text) return make_error(std::move(text.error()));
  // When the slide part is absent, nothing is spent, and fill_section gets a null text and reads
  // only the notes.
  if (*text) {
    if (auto spent = budget.text.spend((*text)->size()); !spent) return make_error(std::move(spent.error()));
  }
  if (auto filled = fill_section(section, *path, *slide_rels, *text ? &**text : nullptr, **layout, budget); !filled)
    return make_error(std::move(filled.error()));
  return section;
}

Result<void> PptxParser::fill_section(model::Section& section, std::string_view path,
                                      const container::Relationships& slide_rels, const container::PartBuffer* text,
                                      const ParseBudget::Layout& layout, ParseBudget& budget) const {
  // The number is computed once, so fields in the slide and in its notes show the same number.
  const std::string number = drawing::slide_number(first_slide_number_, section.index);
  if (text != nullptr) {
    if (auto bg = drawing::background_picture(*text)) {
      // The background's relationship id is looked up in the slide's relationships; only the file
      // name of its target is kept.
      if (const container::Relationship* rel = slide_rels.get(*bg)) section.background_image = parser::media_name(rel->target);
    }
    // The slide's text is held beside the model while its blocks are read.
    if (auto spent = budget.structure.spend(text->size()); !spent) return make_error(std::move(spent.error()));
    auto blocks = parse_slide_content(*text, slide_rels, path, layout.bullets, number, budget);
    if (!blocks) return make_error(decode::too_deep_in(blocks.error(), path));
    // The spend is returned only on success; a failure ends the whole parse anyway.
    budget.structure.give_back(text->size());
    section.content = std::move(*blocks);
  }

  // Notes are read even when the slide part itself is absent.
  if (auto notes_path = notes_path_for(path, slide_rels)) {
    auto notes = read_if_present(container_, *notes_path);
    if (!notes) return make_error(std::move(notes.error()));
    if (*notes) {
      if (auto spent = budget.text.spend((*notes)->size()); !spent) return make_error(std::move(spent.error()));
      auto targets = parse_slide_relationships(*notes_path);
      if (!targets) return make_error(std::move(targets.error()));
      // The notes' text is held as structure only while the paragraphs are built.
      if (auto spent = budget.structure.spend((*notes)->size()); !spent) return make_error(std::move(spent.error()));
      auto paragraphs = parse_notes_with_rels(**notes, *targets, number, budget.structure);
      if (!paragraphs) return make_error(decode::too_deep_in(paragraphs.error(), *notes_path));
      budget.structure.give_back((*notes)->size());
      // Empty notes leave `section.notes` as it was.
      if (!paragraphs->empty()) section.notes = std::move(*paragraphs);
    }
  }
  return {};
}

Result<model::Document> PptxParser::parse() const {
  model::Document doc;
  doc.format = model::DocumentFormat::Pptx;

  auto metadata = container_.parse_core_metadata();
  if (!metadata) return make_error(std::move(metadata.error()));
  doc.metadata = std::move(*metadata);
  // The count is clamped so that a slide count above the 32-bit range cannot wrap.
  doc.metadata.page_count = static_cast<std::uint32_t>(std::min<std::size_t>(slides_.size(), 0xFFFFFFFFu));

  ParseBudget budget(container_.bytes().size());
  // The section array is charged before its space is reserved.
  if (auto spent = budget.structure.spend(model::array_bytes<model::Section>(slides_.size())); !spent)
    return make_error(std::move(spent.error()));
  doc.sections.reserve(slides_.size());
  // Each slide part is read once, for its media and its section.
  auto resources = extract_resources(budget, &doc.sections);
  if (!resources) return make_error(std::move(resources.error()));
  for (model::Resource& r : *resources) {
    // Resources without a file name are dropped; the file name becomes the resource id, copied
    // before the resource is moved.
    if (!r.filename) continue;
    std::string id = *r.filename;
    doc.add_resource(std::move(id), std::move(r));
  }
  return doc;
}

}  // namespace quarn::pptx
