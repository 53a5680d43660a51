// List definitions and overrides (PlfLst, PlfLfo) and the numbering of list paragraphs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/bytes.h"
#include "doc/fib.h"
#include "model/paragraph.h"

namespace quarn::doc::lists {

struct Level {
  std::int32_t start_at = 0;  // values below 1 are stored as 0
  std::uint8_t nfc = 0;       // number format: 23 bullet, 255 no number
};

struct ListTable {
  std::unordered_map<std::int32_t, std::vector<Level>> lists;  // by lsid
  std::vector<std::int32_t> overrides;                         // lsid of each LFO; ilfo 1 is the first
};

// The current number of each (lsid, level); one counter serves the whole main text.
class ListCounter {
 public:
  // Restarts the levels of `lsid` deeper than `level`, then advances (lsid, level), starting it at
  // `start_at` when new, and returns the new number.
  std::int64_t advance(std::int32_t lsid, std::uint8_t level, std::int32_t start_at);

 private:
  std::map<std::pair<std::int32_t, std::uint8_t>, std::int64_t> counts_;
};

// Reads the list table; never fails: what lies outside the table stream ends the reading.
ListTable read_lists(Bytes table, fib::FcLcb plf_lst, fib::FcLcb plf_lfo);

// The list information of a paragraph with override `ilfo` and level `ilvl`, advancing the counter; none
// when the paragraph's list cannot be resolved or its level has no number.
std::optional<model::ListInfo> number(std::int16_t ilfo, std::uint8_t ilvl, const ListTable& table,
                                      ListCounter& counter);

}  // namespace quarn::doc::lists
