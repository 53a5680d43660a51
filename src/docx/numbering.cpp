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

  // A level at or above the previous one restarts every deeper level of this list.
  auto last = last_levels.find(num_id);
  if (last != last_levels.end() && last->second >= level) {
    for (std::size_t deeper = std::size_t{level} + 1; deeper < index.restart.size(); ++deeper) {
      if (!index.restart[deeper]) continue;
      counters.insert_or_assign(std::pair(std::string(num_id), static_cast<std::uint8_t>(deeper)),
                                *index.restart[deeper]);
    }
  }
  if (last != last_levels.end()) {
    last->second = level;
  } else {
    last_levels.emplace(std::string(num_id), level);
  }

  auto key = std::pair(std::string(num_id), level);
  auto counter = counters.try_emplace(std::move(key), def.start).first;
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

// List instances: each w:num and the abstract numbering it uses.
void read_instances(std::string_view text, NumberingMap& map) {
  decode::XmlReader reader(text, decode::ReadSettings::Trimmed);
  std::optional<std::string> open_id;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == decode::XmlEventKind::Eof) return;
    if (ev->kind == decode::XmlEventKind::Start && ev->name == "w:num") {
      if (auto id = ev->attr("w:numId")) open_id = std::string(*id);
    } else if (ev->kind == decode::XmlEventKind::Empty && ev->name == "w:abstractNumId" && open_id) {
      NumInstance instance{*open_id, std::string(ev->attr("w:val").value_or(""))};
      map.instances.insert_or_assign(*open_id, std::move(instance));
    } else if (ev->kind == decode::XmlEventKind::End && ev->name == "w:num") {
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
