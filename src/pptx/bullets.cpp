// Bullets of layout and master list styles, and what a slide's shapes inherit of them.
#include "pptx/bullets.h"

#include <algorithm>
#include <cstdint>

#include "container/ooxml_container.h"
#include "decode/numbers.h"
#include "decode/text.h"
#include "drawing/text_lists.h"
#include "pptx/parser.h"

namespace quarn::pptx {

// Turns the list-style XML of a layout or master part into per-level bullet decisions, and
// combines a master's and a layout's decisions into what a slide's shapes inherit. scan_part walks
// the part once and hands each bullet element that bullet_of reads to the open level. Inside a
// master text style the bullet goes to that style's map; otherwise it goes to the current shape's
// LevelMap, and a shape is kept only if it carries a placeholder. InheritedBullets then starts
// each layout placeholder from a master base chosen by its type and writes the layout's own levels
// over it.
std::optional<Bullet> bullet_of(const decode::XmlEvent& tag) {
  const std::string_view name = tag.local_name();
  if (name == "buNone") return Bullet::none();
  if (name == "buChar") return Bullet{Bullet::Kind::Character, bullets::attr(tag, "char").value_or(""), 1};
  if (name != "buAutoNum") return std::nullopt;
  Bullet b{Bullet::Kind::AutoNumber, bullets::attr(tag, "type").value_or("arabicPeriod"), 1};
  if (auto start = tag.attr_local("startAt")) {
    // A start past the largest number counts from the largest; 0 and unreadable values from 1.
    if (auto n = decode::parse_unsigned(*start, UINT64_MAX)) b.start = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 1, UINT32_MAX));
  }
  return b;
}

void LevelMap::put(std::uint8_t level, Bullet bullet) {
  // Levels past the ninth are dropped without notice, so a level number taken from the XML never
  // indexes out of range.
  if (level >= kLevels) return;
  set_[level] = true;
  bullets_[level] = std::move(bullet);
}

void LevelMap::merge(const LevelMap& over) {
  // Only levels that `over` decides are copied, so a level it leaves open keeps this map's bullet;
  // e.g. {0: "•", 1: "–"} merged with {1: none} gives {0: "•", 1: none}.
  for (std::uint8_t level = 0; level < kLevels; ++level)
    if (over.set_[level]) put(level, over.bullets_[level]);
}

bool LevelMap::empty() const {
  for (bool s : set_)
    if (s) return false;
  return true;
}

void LevelMap::clear() { *this = LevelMap{}; }

namespace bullets {

std::optional<std::string> attr(const decode::XmlEvent& tag, std::string_view local) {
  // Namespace prefixes are ignored: the first attribute whose local name matches wins, even if a
  // later one carries another prefix.
  for (const decode::XmlAttribute& a : tag.attributes())
    if (a.local_name() == local) return decode::attr_value(a.value);
  return std::nullopt;
}

Result<PartBullets> scan_part(std::string_view xml, std::string_view part_path,
                              const container::StringMap<std::string>& targets) {
  PartBullets out;
  enum class Style : std::uint8_t { Title, Body, Other };
  // in_style marks the inside of a master text style, level_open a started lvlNpPr element and
  // in_picture a started buBlip; bullets are recorded only while a level is open.
  bool in_shape = false, in_style = false, level_open = false, in_picture = false;
  std::optional<PlaceholderShape> current;  // the shape's placeholder, without its levels
  LevelMap shape_levels;
  Style style = Style::Body;
  std::uint8_t level = 0;
  // Sends a bullet to the open level: inside a text style to that style's map, otherwise to the
  // current shape's levels.
  auto record = [&](Bullet bullet) {
    if (!in_style) {
      shape_levels.put(level, std::move(bullet));
      return;
    }
    LevelMap& map = style == Style::Title ? out.title : style == Style::Body ? out.body : out.other;
    map.put(level, std::move(bullet));
  };
  decode::XmlReader reader(xml, decode::ReadSettings::Trimmed);
  for (;;) {
    auto ev = reader.next();
    if (!ev && decode::is_too_deep(ev.error())) return make_error(decode::too_deep_in(ev.error(), part_path));
    // Any read error other than nesting too deep stops the scan like the end of input, so out
    // keeps the shapes and styles already finished.
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    const std::string_view name = ev->local_name();
    if (ev->is_tag_open()) {
      const bool start = ev->kind == decode::XmlEventKind::Start;
      if (name == "sp") {
        if (start) {
          in_shape = true;
          current.reset();
          shape_levels.clear();
        }
      } else if (name == "ph") {
        // A ph outside a shape is ignored; a second ph inside the same shape replaces the first.
        if (in_shape) {
          PlaceholderShape ph;
          ph.type = attr(*ev, "type").value_or("");
          ph.idx = attr(*ev, "idx");
          current = std::move(ph);
        }
      } else if (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle") {
        style = name == "titleStyle" ? Style::Title : name == "bodyStyle" ? Style::Body : Style::Other;
        in_style = true;
      } else if (auto lvl = parser::list_style_level(name)) {
        level = *lvl;
        level_open = start;
      } else if (name == "buBlip") {
        in_picture = start;
      } else if (name == "blip") {
        // A picture bullet counts only inside both a buBlip and an open level, and only if its
        // embed id is among the targets; the target is then resolved against part_path.
        if (!in_picture || !level_open) continue;
        auto embed = attr(*ev, "embed");
        if (!embed) continue;
        auto it = targets.find(*embed);
        if (it == targets.end()) continue;
        record(Bullet::picture(container::OoxmlContainer::resolve_path(part_path, it->second)));
      } else if (auto bullet = bullet_of(*ev)) {
        // A buNone, buChar or buAutoNum outside any open level is not recorded.
        if (level_open) record(std::move(*bullet));
      }
    } else if (ev->kind == decode::XmlEventKind::End) {
      if (name == "sp") {
        // Shapes without a placeholder are dropped together with any levels they gathered.
        if (current) {
          current->levels = std::move(shape_levels);
          out.shapes.push_back(std::move(*current));
        }
        shape_levels.clear();
        current.reset();
        in_shape = false;
      } else if (name == "buBlip") {
        in_picture = false;
      } else if (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle") {
        in_style = false;
      } else if (parser::list_style_level(name)) {
        level_open = false;
      }
    }
  }
  return out;
}

}  // namespace bullets

namespace {

// The master bullets a placeholder type starts from: a text style of the master with the master's
// placeholders of the matching kind written over it in order.
enum class Base : std::uint8_t { Title, Date, Footer, Number, Header, Body };

// Any type not named here, an empty one included, falls to the body base.
Base base_for(std::string_view type) {
  if (drawing::is_title_placeholder(type)) return Base::Title;
  if (type == "dt") return Base::Date;
  if (type == "ftr") return Base::Footer;
  if (type == "sldNum") return Base::Number;
  if (type == "hdr") return Base::Header;
  return Base::Body;
}

// The six bases, each built once, so the merge is linear in the shapes of both parts.
struct MasterBases {
  std::array<LevelMap, 6> maps;

  // Starts each base from its text style, then writes each master placeholder's levels over the
  // matching base in document order, so a later placeholder of one kind wins per level.
  explicit MasterBases(const bullets::PartBullets& master) {
    auto& m = maps;
    m[static_cast<int>(Base::Title)] = master.title;
    m[static_cast<int>(Base::Date)] = master.other;
    m[static_cast<int>(Base::Footer)] = master.other;
    m[static_cast<int>(Base::Number)] = master.other;
    m[static_cast<int>(Base::Header)] = master.other;
    m[static_cast<int>(Base::Body)] = master.body;
    for (const bullets::PlaceholderShape& shape : master.shapes) {
      const std::string_view t = shape.type;
      if (t == "title") {
        m[static_cast<int>(Base::Title)].merge(shape.levels);
      } else if (t == "dt") {
        m[static_cast<int>(Base::Date)].merge(shape.levels);
      } else if (t == "ftr") {
        m[static_cast<int>(Base::Footer)].merge(shape.levels);
      } else if (t == "sldNum") {
        m[static_cast<int>(Base::Number)].merge(shape.levels);
      } else if (t == "body" || t.empty()) {
        m[static_cast<int>(Base::Header)].merge(shape.levels);
        m[static_cast<int>(Base::Body)].merge(shape.levels);
      }
    }
  }

  const LevelMap& of(std::string_view type) const { return maps[static_cast<int>(base_for(type))]; }
};

}  // namespace

InheritedBullets::InheritedBullets(const bullets::PartBullets& master, const bullets::PartBullets& layout) {
  const MasterBases bases(master);
  for (const bullets::PlaceholderShape& shape : layout.shapes) {
    // E.g. master bodyStyle level 0 "•" and a layout body placeholder deciding level 0 none give
    // none at level 0, with the master's other levels kept.
    LevelMap merged = bases.of(shape.type);
    merged.merge(shape.levels);
    // A later layout shape with the same idx or type replaces an earlier one; a shape with no type
    // is entered only by idx.
    if (shape.idx) by_idx.insert_or_assign(*shape.idx, merged);
    if (!shape.type.empty()) by_type.insert_or_assign(shape.type, std::move(merged));
  }
  for (const bullets::PlaceholderShape& shape : master.shapes) {
    // A type the layout already entered keeps the layout's map; among master shapes of one type
    // the first stays, since emplace leaves an existing key.
    if (shape.type.empty() || by_type.contains(shape.type)) continue;
    by_type.emplace(shape.type, bases.of(shape.type));
  }
  other = master.other;
}

}  // namespace quarn::pptx
