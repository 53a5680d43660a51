// Picture bullets that slide placeholders inherit from their layout and master list styles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/relationships.h"
#include "decode/xml_reader.h"

namespace quarn::pptx {

// List level (0 for lvl1pPr up to 8 for lvl9pPr) to the bullet decision of that level: the package
// path of a picture bullet, or nothing for an explicit non-picture bullet. A level without a decision
// is absent from the map.
class LevelMap {
 public:
  static constexpr std::size_t kLevels = 9;

  bool has(std::uint8_t level) const { return level < kLevels && set_[level]; }
  // The decision for `level`; only meaningful when has(level).
  const std::optional<std::string>& at(std::uint8_t level) const { return paths_[level < kLevels ? level : 0]; }
  void put(std::uint8_t level, std::optional<std::string> path);
  // Writes every decision of `over` onto this map.
  void merge(const LevelMap& over);
  bool empty() const;
  void clear();

  friend bool operator==(const LevelMap&, const LevelMap&) = default;

 private:
  std::array<bool, kLevels> set_{};
  std::array<std::optional<std::string>, kLevels> paths_{};
};

// The picture bullets one slide's placeholders inherit, by placeholder index and by placeholder type.
struct InheritedBullets;

namespace bullets {

// One placeholder shape of a layout or master with the list style it carries.
struct PlaceholderShape {
  std::string type;                // empty when the placeholder names no type
  std::optional<std::string> idx;  // the idx attribute, when present
  LevelMap levels;

  friend bool operator==(const PlaceholderShape&, const PlaceholderShape&) = default;
};

// The picture-bullet facts of one layout or master part.
struct PartBullets {
  std::vector<PlaceholderShape> shapes;  // in document order of the shapes' ends
  LevelMap title;                        // the master's titleStyle
  LevelMap body;                         // bodyStyle
  LevelMap other;                        // otherStyle

  friend bool operator==(const PartBullets&, const PartBullets&) = default;
};

// Scans a layout or master part: placeholder list styles and the master's text styles. Picture paths
// are resolved against `part_path` through `targets`. Never fails: ill-formed XML keeps what was read
// before the fault.
PartBullets scan_part(std::string_view xml, std::string_view part_path, const container::StringMap<std::string>& targets);

// The value of the first attribute of `tag` whose local name is `local`, normalized as an attribute
// value, or nothing.
std::optional<std::string> attr(const decode::XmlEvent& tag, std::string_view local);

}  // namespace bullets

struct InheritedBullets {
  container::StringMap<LevelMap> by_idx;
  container::StringMap<LevelMap> by_type;

  InheritedBullets() = default;
  // Layout placeholders over the master's matching styles and placeholders; master placeholder types
  // the layout does not repeat are entered under their type with the master's bullets alone.
  InheritedBullets(const bullets::PartBullets& master, const bullets::PartBullets& layout);

  bool empty() const { return by_idx.empty() && by_type.empty(); }
};

}  // namespace quarn::pptx
