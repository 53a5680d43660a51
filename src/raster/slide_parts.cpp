// Finding and reading the layout, master, theme and table styles behind one slide.
#include "raster/slide_parts.h"

namespace quarn::raster {

namespace {

using container::OoxmlContainer;

// The first internal relationship of `base` whose type ends with `suffix`, resolved.
Result<std::optional<std::string>> related_part(const OoxmlContainer& package, std::string_view base,
                                                std::string_view suffix) {
  // Takes the first match in the iteration order of `by_id`; a part with several matching
  // relationships yields only that one.
  auto rels = package.read_relationships_at_path(OoxmlContainer::rels_path_for_part(base), true);
  if (!rels) return tl::unexpected(std::move(rels.error()));
  for (const auto& [id, rel] : rels->by_id) {
    // External targets are skipped, since only a part inside the package can be read.
    if (rel.external || !std::string_view(rel.rel_type).ends_with(suffix)) continue;
    return std::optional<std::string>(OoxmlContainer::resolve_path(base, rel.target));
  }
  // No match is not an error: the caller leaves that part absent.
  return std::optional<std::string>{};
}

Result<std::optional<container::PartBuffer>> read_optional_text(const OoxmlContainer& package,
                                                                const std::optional<std::string>& path) {
  // An absent path reads nothing and gives an absent text.
  if (!path) return std::optional<container::PartBuffer>{};
  return package.read_xml_optional(*path);
}

}  // namespace

Result<RelMap> relationship_map(const OoxmlContainer& package, std::string_view part) {
  auto rels = package.read_relationships_at_path(OoxmlContainer::rels_path_for_part(part), true);
  if (!rels) return tl::unexpected(std::move(rels.error()));
  RelMap out;
  for (const auto& [id, rel] : rels->by_id) {
    if (rel.external) continue;
    // Each id resolves against `part`'s own folder; external relationships are left out of the
    // map.
    out.insert_or_assign(id, OoxmlContainer::resolve_path(part, rel.target));
  }
  return out;
}

Result<PartTexts> PartTexts::load(const OoxmlContainer& package, std::string_view slide_path,
                                  std::string_view presentation_part) {
  PartTexts t;
  auto slide = package.read_xml(slide_path);
  if (!slide) return tl::unexpected(std::move(slide.error()));
  t.slide = std::move(*slide);

  // The chain runs slide to layout to master to theme, each step only when the one before found a
  // part. A slide with no layout therefore gets no master or theme.
  auto layout_path = related_part(package, slide_path, "/slideLayout");
  if (!layout_path) return tl::unexpected(std::move(layout_path.error()));
  std::optional<std::string> master_path, theme_path;
  if (*layout_path) {
    auto m = related_part(package, **layout_path, "/slideMaster");
    if (!m) return tl::unexpected(std::move(m.error()));
    master_path = std::move(*m);
    if (master_path) {
      auto th = related_part(package, *master_path, "/theme");
      if (!th) return tl::unexpected(std::move(th.error()));
      theme_path = std::move(*th);
    }
  }
  // Table styles hang off the presentation part, so they are found whatever the slide chain
  // yields.
  auto styles_path = related_part(package, presentation_part, "/tableStyles");
  if (!styles_path) return tl::unexpected(std::move(styles_path.error()));

  // The slide path is wrapped as an optional so that all three maps go through one loop; index i
  // here is also the slot in `rels`.
  const std::optional<std::string> slide_opt(slide_path);
  const std::array<const std::optional<std::string>*, 3> rel_parts = {&slide_opt, &*layout_path, &master_path};
  for (std::size_t i = 0; i < rel_parts.size(); ++i) {
    if (!*rel_parts[i]) continue;
    auto map = relationship_map(package, **rel_parts[i]);
    if (!map) return tl::unexpected(std::move(map.error()));
    t.rels[i] = std::move(*map);
  }
  // Unlike the other three maps, a theme map that fails to read is dropped rather than failing the
  // load.
  if (theme_path) {
    if (auto map = relationship_map(package, *theme_path)) t.rels[3] = std::move(*map);
  }

  const std::array<std::pair<const std::optional<std::string>*, std::optional<container::PartBuffer>*>, 4> texts = {
      {{&*layout_path, &t.layout}, {&master_path, &t.master}, {&theme_path, &t.theme}, {&*styles_path, &t.table_styles}}};
  for (const auto& [path, text] : texts) {
    auto read = read_optional_text(package, *path);
    if (!read) return tl::unexpected(std::move(read.error()));
    *text = std::move(*read);
  }
  t.paths[0] = slide_path;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A path is kept only when its text was read, so a related part missing from the package
    // leaves an empty name. Entries 1 to 4 follow the order of `texts`: layout, master, theme,
    // table styles.
    if (*texts[i].first && *texts[i].second) t.paths[i + 1] = **texts[i].first;
  }
  return t;
}

Result<Parts> Parts::parse(const PartTexts& texts, TreeBudget& budget) {
  Parts p;
  // The slide is parsed first and every part draws on the one shared budget, so parts parsed
  // earlier leave less room for later ones.
  auto slide = parse_part(texts.slide, texts.paths[0], budget);
  if (!slide) return tl::unexpected(std::move(slide.error()));
  p.slide = std::move(*slide);
  const std::array<std::pair<const std::optional<container::PartBuffer>*, std::unique_ptr<XmlTree>*>, 4> rest = {
      {{&texts.layout, &p.layout}, {&texts.master, &p.master}, {&texts.theme, &p.theme}, {&texts.table_styles, &p.table_styles}}};
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Index i + 1 picks the part's path from `paths`, whose entry 0 is the slide.
    auto parsed = parse_optional(*rest[i].first, texts.paths[i + 1], budget);
    if (!parsed) return tl::unexpected(std::move(parsed.error()));
    *rest[i].second = std::move(*parsed);
  }
  return p;
}

}  // namespace quarn::raster
