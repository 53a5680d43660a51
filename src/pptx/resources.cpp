// The media of a presentation: every picture and media part the slides name, bullet pictures too,
// each read once per file name.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "drawing/pictures.h"
#include "drawing/text_lists.h"
#include "pptx/parser.h"

namespace quarn::pptx {

namespace {

using container::OoxmlContainer;

// External relationships point outside the package, so nothing can be read for them. Types are
// matched by their last segment: any type ending in "/image", "/hdphoto", "/video", "/audio" or
// "/media" counts.
bool is_media_relationship(const container::Relationship& rel) {
  if (rel.external) return false;
  const std::string_view t = rel.rel_type;
  return t.ends_with("/image") || t.ends_with("/hdphoto") || t.ends_with("/video") || t.ends_with("/audio") ||
         t.ends_with("/media");
}

// The package path a bullet picture of this file name came from, searching the inherited maps.
std::optional<std::string> bullet_path(const InheritedBullets& bullets, std::string_view file) {
  // Scans levels from 0 upward and returns the first picture path whose file name equals `file`.
  const auto in_levels = [&](const LevelMap& levels) -> const std::string* {
    for (std::uint8_t level = 0; level < LevelMap::kLevels; ++level) {
      if (!levels.has(level)) continue;
      const std::string* path = levels.at(level).picture_path();
      if (path != nullptr && parser::media_name(*path) == file) return path;
    }
    return nullptr;
  };
  // The search goes through the by-index maps first, then by-type, then `other`. The first match
  // wins, so when two paths share a file name, the one found first is used.
  for (const auto* map : {&bullets.by_idx, &bullets.by_type}) {
    for (const auto& [key, levels] : *map)
      if (const std::string* path = in_levels(levels)) return *path;
  }
  if (const std::string* path = in_levels(bullets.other)) return *path;
  return std::nullopt;
}

// Reads each media part at most once per file name, even if slides reach it by different paths. It
// keeps the parts in first-read order and holds every read to one shared kMaxResourceBytes
// allowance. Callers fill `primary` and `companions` while taking parts, then call finish to apply
// the roles.
class Collector {
 public:
  explicit Collector(const OoxmlContainer& package) : package_(package) {}

  // The resource of a file name, reading the part the first time; null when it cannot be read.
  model::Resource* take(const std::string& path, const std::string& file) {
    // The lookup is by file name, so a second path to the same name returns the resource read from
    // the first path.
    if (auto it = index_.find(file); it != index_.end()) return &list_[it->second];
    // Checked against the entry's declared size before anything is inflated.
    auto bytes = package_.read_binary(path, kMaxResourceBytes - bytes_);
    if (!bytes) return nullptr;
    bytes_ += bytes->size();
    // The index stores a position rather than a pointer because `list_` may reallocate. The
    // pointer returned stays valid only until the next take.
    index_.emplace(file, list_.size());
    list_.push_back(model::Resource::from_part(path, std::move(*bytes)));
    return &list_.back();
  }

  // `primary` holds file names used as a slide's own media anywhere. `companions` maps a file name
  // to its role and the file name of the picture it belongs to.
  std::set<std::string, std::less<>> primary;
  std::map<std::string, std::pair<model::ResourceRole, std::string>, std::less<>> companions;

  // Consumes the collector. A file named primary by any slide keeps its role even when another
  // slide lists it as a companion. A companion loses any alt text it gathered, and resources
  // without a file name are left as read.
  std::vector<model::Resource> finish() && {
    for (model::Resource& r : list_) {
      if (!r.filename || primary.contains(*r.filename)) continue;
      auto c = companions.find(*r.filename);
      if (c == companions.end()) continue;
      r.role = c->second.first;
      r.companion_of = c->second.second;
      r.alt_text = std::nullopt;
    }
    return std::move(list_);
  }

 private:
  const OoxmlContainer& package_;
  std::vector<model::Resource> list_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::size_t bytes_ = 0;
};

}  // namespace

// Runs the full pass with a budget sized from the package bytes and no sections to fill.
Result<std::vector<model::Resource>> PptxParser::extract_resources() const {
  ParseBudget budget(container_.bytes().size());
  return extract_resources(budget, nullptr);
}

// When `sections` is given, one section is appended per slide before any check that can skip the
// slide. Section i therefore always matches slide i; index 0 is named "Slide 1".
Result<std::vector<model::Resource>> PptxParser::extract_resources(ParseBudget& budget,
                                                                   std::vector<model::Section>* sections) const {
  Collector collector(container_);
  for (std::size_t index = 0; index < slides_.size(); ++index) {
    model::Section* section = nullptr;
    if (sections != nullptr) {
      section = &sections->emplace_back();
      section->index = index;
      section->name = "Slide " + std::to_string(index + 1);
    }
    auto path = slide_path(slides_[index]);
    // A slide with no path adds no media, though its empty section stays.
    if (!path) continue;
    auto rels = container_.read_relationships_at_path(OoxmlContainer::rels_path_for_part(*path), true);
    if (!rels) return make_error(std::move(rels.error()));
    // A missing slide part is tolerated: its media still come from its relationships. Any other
    // read error, or a text-budget overrun, ends the whole extraction.
    auto text = container_.read_xml(*path);
    std::optional<container::PartBuffer> slide_text;
    if (text) {
      if (auto spent = budget.text.spend(text->size()); !spent) return make_error(std::move(spent.error()));
      slide_text = std::move(*text);
    } else if (text.error().kind() != Error::Kind::MissingComponent) {
      return make_error(std::move(text.error()));
    }
    drawing::PictureRefs refs;
    if (slide_text) {
      auto scanned = drawing::scan_pictures(*slide_text);
      // The scan error is passed on rewrapped with the slide's path.
      if (!scanned) return make_error(decode::too_deep_in(scanned.error(), *path));
      refs = std::move(*scanned);
    }

    // Maps a relationship id to its package path and file name. An unknown id gives nothing.
    auto resolve = [&](std::string_view id) -> std::optional<std::pair<std::string, std::string>> {
      const container::Relationship* rel = rels->get(id);
      if (!rel) return std::nullopt;
      std::string part = OoxmlContainer::resolve_path(*path, rel->target);
      std::string file = parser::media_name(part);
      return std::make_pair(std::move(part), std::move(file));
    };

    // Media references in ascending id order (as byte strings).
    std::vector<const container::Relationship*> media;
    for (const auto& [id, rel] : rels->by_id)
      if (is_media_relationship(rel)) media.push_back(&rel);
    // Sorting by id makes the order fixed whatever order `by_id` iterates in. Ids compare as byte
    // strings, so "rId10" comes before "rId2".
    std::sort(media.begin(), media.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    for (const container::Relationship* rel : media) {
      auto where = resolve(rel->id);
      if (!where) continue;
      auto& [part, file] = *where;
      // A companion's owner is resolved from the id the scan recorded for it, and try_emplace
      // keeps the first record per file name. If the owner cannot be resolved, the file is neither
      // a companion nor primary.
      if (auto c = refs.companions.find(rel->id); c != refs.companions.end()) {
        if (auto of = resolve(c->second.second))
          collector.companions.try_emplace(file, c->second.first, std::move(of->second));
      } else {
        collector.primary.insert(file);
      }
      model::Resource* resource = collector.take(part, file);
      // The first description found wins. A resource that already holds alt text, from an earlier
      // slide or relationship, keeps it.
      if (!resource || resource->alt_text) continue;
      if (auto d = refs.descriptions.find(rel->id); d != refs.descriptions.end()) resource->alt_text = d->second;
    }

    // Pictures the slide's paragraphs show as inherited bullets.
    auto layout = layout_of(*path, *rels, budget);
    if (!layout) return make_error(std::move(layout.error()));
    const InheritedBullets& bullets = (*layout)->bullets;
    if (section != nullptr) {
      const container::PartBuffer* text = slide_text ? &*slide_text : nullptr;
      // The section is filled even when the slide part was missing; `text` is then null.
      if (auto filled = fill_section(*section, *path, *rels, text, **layout, budget); !filled)
        return make_error(std::move(filled.error()));
    }
    // Without slide text, or with nothing inherited, no paragraph can show an inherited bullet
    // picture.
    if (!slide_text || bullets.empty()) continue;
    // The section's shape paragraphs come first among its blocks, read with the same bullets; without
    // a section they are read here, and dropped with the slide, each slide having the whole budget.
    std::vector<model::Paragraph> own_paragraphs;
    if (section == nullptr) {
      Targets targets;
      targets.reserve(rels->by_id.size());
      for (const auto& [id, rel] : rels->by_id) targets.emplace(id, rel.target);
      model::StructureBudget structure(budget.package_bytes);
      // Each slide gets a fresh structure budget sized from the package, so one slide's paragraphs
      // never use up another's.
      auto paragraphs = parse_text_content_excluding_tables_with_rels(
          *slide_text, targets, bullets, drawing::slide_number(first_slide_number_, index), structure);
      if (!paragraphs) return make_error(std::move(paragraphs.error()));
      own_paragraphs = std::move(*paragraphs);
    }
    std::vector<std::string> paths;
    // A marker image is a file name. bullet_path maps it back to the package path it came from,
    // looking only in the inherited maps. A slide's paths are kept once each, in first-seen order.
    const auto scan = [&](const model::Paragraph& p) {
      if (!p.list_info || !p.list_info->marker_image) return;
      auto found = bullet_path(bullets, *p.list_info->marker_image);
      if (found && std::find(paths.begin(), paths.end(), *found) == paths.end()) paths.push_back(std::move(*found));
    };
    if (section != nullptr) {
      for (const model::Block& block : section->content)
        if (const auto* p = std::get_if<model::Paragraph>(&block)) scan(*p);
    } else {
      for (const model::Paragraph& p : own_paragraphs) scan(p);
    }
    // Inherited bullet pictures count as primary media. A failed read is ignored here, as take
    // returns null.
    for (const std::string& bullet : paths) {
      std::string file = parser::media_name(bullet);
      collector.primary.insert(file);
      collector.take(bullet, file);
    }
  }
  // Companion roles are applied only now, once every slide's primary names are known.
  return std::move(collector).finish();
}

}  // namespace quarn::pptx
