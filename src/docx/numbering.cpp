// Numbering definitions and list counters.
#include "docx/numbering.h"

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

}  // namespace quarn::docx
