// Bullets that slide shapes inherit from their layout and master list styles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "container/relationships.h"
#include "decode/xml_reader.h"

namespace quarn::pptx {

// The bullet one list level decides.
struct Bullet {
  enum class Kind : std::uint8_t { None, Character, AutoNumber, Picture };
  Kind kind = Kind::None;
  // Character: the bullet text as written; AutoNumber: the numbering scheme; Picture: the picture's
  // package path (its media file name in a slide's own list style).
  std::string text;
  std::uint32_t start = 1;  // AutoNumber: the first number

  static Bullet none() { return {}; }
  static Bullet picture(std::string path) { return {Kind::Picture, std::move(path), 1}; }

  // The picture path of a picture bullet, else nothing.
  const std::string* picture_path() const { return kind == Kind::Picture ? &text : nullptr; }
  // Whether the paragraph shows a bullet, a number or a picture: a character bullet without its
  // character shows nothing.
  bool shows() const { return kind != Kind::None && (kind != Kind::Character || !text.empty()); }

  friend bool operator==(const Bullet&, const Bullet&) = default;
};

// Reads the bullet that a "buNone", "buChar" or "buAutoNum" element decides; nothing for other
// elements. An autonumber without a type is "arabicPeriod"; its start is clamped to 1 and up.
std::optional<Bullet> bullet_of(const decode::XmlEvent& tag);

// List level (0 for lvl1pPr up to 8 for lvl9pPr) to the bullet that level decides. A level without a
// decision is absent from the map.
class LevelMap {
 public:
  static constexpr std::size_t kLevels = 9;

  bool has(std::uint8_t level) const { return level < kLevels && set_[level]; }
  // The decision for `level`; only meaningful when has(level).
  const Bullet& at(std::uint8_t level) const { return bullets_[level < kLevels ? level : 0]; }
  void put(std::uint8_t level, Bullet bullet);
  // Writes every decision of `over` onto this map.
  void merge(const LevelMap& over);
  bool empty() const;
  void clear();

  friend bool operator==(const LevelMap&, const LevelMap&) = default;

 private:
  std::array<bool, kLevels> set_{};
  std::array<Bullet, kLevels> bullets_{};
};

// The bullets one slide's shapes inherit: placeholders by index and by type, other shapes from the
// master's text style for other text.
struct InheritedBullets;

namespace bullets {

// One placeholder shape of a layout or master with the list style it carries.
struct PlaceholderShape {
  std::string type;                // empty when the placeholder names no type
  std::optional<std::string> idx;  // the idx attribute, when present
  LevelMap levels;

  friend bool operator==(const PlaceholderShape&, const PlaceholderShape&) = default;
};

// The list-style bullets of one layout or master part.
struct PartBullets {
  std::vector<PlaceholderShape> shapes;  // in document order of the shapes' ends
  LevelMap title;                        // the master's titleStyle
  LevelMap body;                         // bodyStyle
  LevelMap other;                        // otherStyle

  friend bool operator==(const PartBullets&, const PartBullets&) = default;
};

// Scans a layout or master part: the bullets of placeholder list styles and the master's text
// styles. Picture paths are resolved against `part_path` through `targets`. Ill-formed XML keeps what
// was read before the fault; only a part nested too deep fails (XmlParseIn at `part_path`), as every
// reader refuses it.
Result<PartBullets> scan_part(std::string_view xml, std::string_view part_path,
                              const container::StringMap<std::string>& targets);

// The value of the first attribute of `tag` whose local name is `local`, normalized as an attribute
// value, or nothing.
std::optional<std::string> attr(const decode::XmlEvent& tag, std::string_view local);

}  // namespace bullets

struct InheritedBullets {
  container::StringMap<LevelMap> by_idx;
  container::StringMap<LevelMap> by_type;
  LevelMap other;  // shapes that are not placeholders

  InheritedBullets() = default;
  // Layout placeholders over the master's matching styles and placeholders; master placeholder types
  // the layout does not repeat are entered under their type with the master's bullets alone.
  InheritedBullets(const bullets::PartBullets& master, const bullets::PartBullets& layout);

  bool empty() const { return by_idx.empty() && by_type.empty() && other.empty(); }
};

}  // namespace quarn::pptx
