// The parts one slide rendering reads: slide, layout, master, theme and table styles, with the
// relationship maps of slide, layout, master and theme.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "container/ooxml_container.h"
#include "error/error.h"
#include "raster/xml.h"

namespace quarn::raster {

// Relationship id to the resolved part path of its (internal) target.
using RelMap = container::StringMap<std::string>;

// The texts of the parts; the parsed trees are built from them.
struct PartTexts {
  container::PartBuffer slide;
  std::optional<container::PartBuffer> layout;
  std::optional<container::PartBuffer> master;
  std::optional<container::PartBuffer> theme;
  std::optional<container::PartBuffer> table_styles;
  // Slide, layout, master and theme. The theme's map serves the pictures of its background fill
  // styles; an unreadable one is left empty, since only those pictures depend on it.
  std::array<RelMap, 4> rels;
  // The part paths of slide, layout, master, theme and table styles (empty when absent), which name
  // a part that cannot be drawn.
  std::array<std::string, 5> paths;

  // Reads the slide at `slide_path` and the parts it leads to. A missing slide is MissingComponent;
  // a missing layout, master, theme or table styles part is left absent; malformed relationship
  // parts and unreadable texts fail with the package's error.
  static Result<PartTexts> load(const container::OoxmlContainer& package, std::string_view slide_path,
                                std::string_view presentation_part);
};

// The parsed trees; the slide is always present.
struct Parts {
  std::unique_ptr<XmlTree> slide;
  std::unique_ptr<XmlTree> layout;
  std::unique_ptr<XmlTree> master;
  std::unique_ptr<XmlTree> theme;
  std::unique_ptr<XmlTree> table_styles;

  // Parses every text, drawing on `budget`; the first failure is InvalidData "{part}: ..." naming it
  // or, for a part too large to draw, Render.
  static Result<Parts> parse(const PartTexts& texts, TreeBudget& budget);

  static pugi::xml_node root(const std::unique_ptr<XmlTree>& tree) {
    return tree ? tree->document_element() : pugi::xml_node{};
  }
};

// Every internal relationship of `part` (its relationship part may be missing), id to resolved path.
Result<RelMap> relationship_map(const container::OoxmlContainer& package, std::string_view part);

}  // namespace quarn::raster
