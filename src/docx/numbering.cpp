// Numbering definitions and list counters.
#include "docx/numbering.h"

#include "decode/xml_reader.h"
#include "docx/numbers.h"

namespace quarn::docx {

namespace {

bool is_numbered_format(std::string_view fmt) {
  return fmt == "decimal" || fmt == "lowerRoman" || fmt == "upperRoman" || fmt == "lowerLetter" ||
         fmt == "upperLetter";
}

}  // namespace

const NumberingMap::LevelIndex& NumberingMap::index_for(const AbstractNum& abstract) {
  auto it = index_.find(abstract.id);
  if (it != index_.end()) return it->second;
  LevelIndex index;
  for (std::size_t i = 0; i < abstract.levels.size(); ++i) {
    const NumLevel& level = abstract.levels[i];
    if (index.first[level.ilvl] == LevelIndex::kNone) index.first[level.ilvl] = i;
    index.restart[level.ilvl] = level.start;
  }
  return index_.emplace(abstract.id, index).first->second;
}

std::optional<model::ListInfo> NumberingMap::resolve_list_info(std::string_view num_id, std::uint8_t level) {
  auto instance = instances.find(num_id);
  if (instance == instances.end()) return std::nullopt;
  auto abstract_it = abstract_nums.find(instance->second.abstract_num_id);
  if (abstract_it == abstract_nums.end()) return std::nullopt;
  const AbstractNum& abstract = abstract_it->second;
  const LevelIndex& index = index_for(abstract);
  const std::size_t found = index.first[level];
  if (found == LevelIndex::kNone || found >= abstract.levels.size()) return std::nullopt;
  const NumLevel& def = abstract.levels[found];
  const auto list_type = is_numbered_format(def.num_fmt) ? model::ListType::Numbered : model::ListType::Bullet;

  // The instance's own start for a level, where it overrides the abstract numbering's.
  const auto& overrides = instance->second.start_overrides;
  auto start_of = [&](std::uint8_t ilvl, std::uint32_t defined) {
    auto o = overrides.find(ilvl);
    return o == overrides.end() ? defined : o->second;
  };

  // A level at or above the previous one restarts every deeper level of this list.
  auto last = last_levels.find(num_id);
  if (last != last_levels.end() && last->second >= level) {
    for (std::size_t deeper = std::size_t{level} + 1; deeper < index.restart.size(); ++deeper) {
      if (!index.restart[deeper]) continue;
      const auto ilvl = static_cast<std::uint8_t>(deeper);
      counters.insert_or_assign(std::pair(std::string(num_id), ilvl), start_of(ilvl, *index.restart[deeper]));
    }
  }
  if (last != last_levels.end()) {
    last->second = level;
  } else {
    last_levels.emplace(std::string(num_id), level);
  }

  auto key = std::pair(std::string(num_id), level);
  auto counter = counters.try_emplace(std::move(key), start_of(level, def.start)).first;
  const std::uint32_t number = counter->second;
  counter->second = number + 1;  // unsigned: wraps from 4294967295 to 0

  model::ListInfo info;
  info.list_type = list_type;
  info.level = level;
  if (list_type == model::ListType::Numbered) info.number = number;
  return info;
}

namespace {

// Abstract definitions. The w:lvl of a w:lvlOverride stands outside any w:abstractNum and is not read.
Result<void> read_abstract_nums(std::string_view text, NumberingMap& map) {
  decode::XmlReader reader(text, decode::ReadSettings::Trimmed);
  std::optional<AbstractNum> abstract;
  std::optional<NumLevel> level;
  bool in_abstract = false;
  bool in_level = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(ev.error());
    switch (ev->kind) {
      case decode::XmlEventKind::Eof: return {};
      case decode::XmlEventKind::Start:
        if (ev->name == "w:abstractNum") {
          abstract.emplace();
          if (auto id = ev->attr("w:abstractNumId")) abstract->id.assign(*id);
          in_abstract = true;
        } else if (ev->name == "w:lvl" && in_abstract) {
          level.emplace();
          if (auto ilvl = ev->attr("w:ilvl")) level->ilvl = parse_u8(*ilvl).value_or(0);
          in_level = true;
        }
        break;
      case decode::XmlEventKind::Empty:
        if (!in_level || !level) break;
        if (ev->name == "w:numFmt") {
          if (auto v = ev->attr("w:val")) level->num_fmt.assign(*v);
        } else if (ev->name == "w:start") {
          if (auto v = ev->attr("w:val")) level->start = parse_u32(*v).value_or(1);
        }
        break;
      case decode::XmlEventKind::End:
        if (ev->name == "w:lvl") {
          if (level && abstract) abstract->levels.push_back(std::move(*level));
          level.reset();
          in_level = false;
        } else if (ev->name == "w:abstractNum") {
          if (abstract) {
            std::string id = abstract->id;
            map.abstract_nums.insert_or_assign(std::move(id), std::move(*abstract));
            abstract.reset();
          }
          in_abstract = false;
        }
        break;
      default: break;
    }
  }
}

// List instances: each w:num, the abstract numbering it uses and the start values its level
// overrides give. The overrides of a w:num join its instance at the w:num's end tag, whichever order
// its children stand in.
void read_instances(std::string_view text, NumberingMap& map) {
  decode::XmlReader reader(text, decode::ReadSettings::Trimmed);
  std::optional<std::string> open_id;
  // The level of the w:lvlOverride being read (-1 outside one), and the start overrides of the open w:num.
  int override_level = -1;
  std::map<std::uint8_t, std::uint32_t> overrides;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == decode::XmlEventKind::Eof) return;
    const bool start = ev->kind == decode::XmlEventKind::Start;
    const bool end = ev->kind == decode::XmlEventKind::End;
    const bool empty = ev->kind == decode::XmlEventKind::Empty;
    if (start && ev->name == "w:num") {
      if (auto id = ev->attr("w:numId")) open_id = std::string(*id);
      overrides.clear();
      override_level = -1;
    } else if (empty && ev->name == "w:abstractNumId" && open_id) {
      NumInstance instance{*open_id, std::string(ev->attr("w:val").value_or("")), {}};
      map.instances.insert_or_assign(*open_id, std::move(instance));
    } else if (start && ev->name == "w:lvlOverride" && open_id) {
      override_level = parse_u8(ev->attr("w:ilvl").value_or("")).value_or(0);
    } else if (end && ev->name == "w:lvlOverride") {
      override_level = -1;
    } else if (empty && ev->name == "w:startOverride" && override_level >= 0) {
      // A value that does not read overrides nothing.
      if (auto value = parse_u32(ev->attr("w:val").value_or("")))
        overrides.insert_or_assign(static_cast<std::uint8_t>(override_level), *value);
    } else if (end && ev->name == "w:num") {
      if (open_id && !overrides.empty()) {
        if (auto instance = map.instances.find(*open_id); instance != map.instances.end())
          instance->second.start_overrides = std::move(overrides);
      }
      overrides.clear();
      override_level = -1;
      open_id.reset();
    }
  }
}

}  // namespace

Result<NumberingMap> parse_numbering_xml(std::string_view text) {
  NumberingMap map;
  if (auto read = read_abstract_nums(text, map); !read) return make_error(read.error());
  // The same text has just been read without fault, so the second pass cannot fail.
  read_instances(text, map);
  return map;
}

}  // namespace quarn::docx
