// Numbering definitions of a word-processing package and the list counters that run across one document.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.h"
#include "model/paragraph.h"

namespace quarn::docx {

// One w:lvl of an abstract numbering.
struct NumLevel {
  std::uint8_t ilvl = 0;           // "w:ilvl"; 0 when absent or unreadable
  std::string num_fmt = "bullet";  // "w:val" of "w:numFmt"
  std::uint32_t start = 1;         // "w:val" of "w:start"; 1 when absent or unreadable

  friend bool operator==(const NumLevel&, const NumLevel&) = default;
};

// One w:abstractNum.
struct AbstractNum {
  std::string id;  // "w:abstractNumId", empty when absent
  std::vector<NumLevel> levels;  // in document order

  friend bool operator==(const AbstractNum&, const AbstractNum&) = default;
};

// One w:num: a list instance of an abstract numbering.
struct NumInstance {
  std::string num_id;
  std::string abstract_num_id;
  // Level -> the "w:val" of the "w:startOverride" in that level's "w:lvlOverride": this instance
  // counts that level from the given value instead of the level's own start.
  std::map<std::uint8_t, std::uint32_t> start_overrides;

  friend bool operator==(const NumInstance&, const NumInstance&) = default;
};

// The definitions read from "word/numbering.xml" together with the list counters of one document.
// Counters belong to a list instance and level; they run across the body, text boxes, headers and
// footers in reading order and are never reset except when a shallower level of the same list recurs.
class NumberingMap {
 public:
  std::map<std::string, AbstractNum, std::less<>> abstract_nums;
  std::map<std::string, NumInstance, std::less<>> instances;
  // (list id, level) -> next item number.
  std::map<std::pair<std::string, std::uint8_t>, std::uint32_t, std::less<>> counters;
  // list id -> level of the last paragraph numbered in that list.
  std::map<std::string, std::uint8_t, std::less<>> last_levels;

  // The list information of a paragraph that refers to list `num_id` at `level`, advancing that
  // list's counters. The definitions must not change once this has been called. No result, and nothing changes, when the list, its abstract numbering or the
  // level is not defined. The item number wraps from 4294967295 to 0.
  std::optional<model::ListInfo> resolve_list_info(std::string_view num_id, std::uint8_t level);

 private:
  // Per abstract numbering: the first level entry for each ilvl, and the start that a restart gives
  // each ilvl (the last entry of that ilvl in document order wins).
  // Built on first use, so a paragraph costs at most 256 steps however many w:lvl a part holds.
  struct LevelIndex {
    static constexpr std::size_t kNone = SIZE_MAX;
    std::array<std::size_t, 256> first;
    std::array<std::optional<std::uint32_t>, 256> restart{};
    LevelIndex() { first.fill(kNone); }
  };
  const LevelIndex& index_for(const AbstractNum& abstract);

  std::map<std::string, LevelIndex, std::less<>> index_;
};

// Reads the text of "word/numbering.xml" (abstract definitions, then list instances). An XML syntax
// error fails the read with `XmlParse`. Counters start empty.
Result<NumberingMap> parse_numbering_xml(std::string_view text);

}  // namespace quarn::docx
