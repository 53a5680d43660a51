// List table reading and paragraph numbering.
#include "doc/lists.h"

#include <algorithm>
#include <limits>

namespace quarn::doc::lists {

// counts_ is ordered by (lsid, level), so the deeper levels of `lsid` are the keys after (lsid,
// level) and before (lsid + 1, 0); with (5,0)=2, (5,1)=3, (5,2)=1, advance(5, 0, …) erases both
// deeper counts and returns 3.
std::int64_t ListCounter::advance(std::int32_t lsid, std::uint8_t level, std::int32_t start_at) {
  auto first_deeper = counts_.upper_bound({lsid, level});
  // lsid + 1 would overflow at the largest lsid, so the range then runs to the end instead.
  auto past = counts_.lower_bound({lsid == std::numeric_limits<std::int32_t>::max() ? lsid : lsid + 1, 0});
  if (lsid == std::numeric_limits<std::int32_t>::max()) past = counts_.end();
  counts_.erase(first_deeper, past);
  // A new counter is stored one below its start so that the increment returns the start: start 4
  // stores 3 and returns 4, while start 0 stores 0 and returns 1.
  auto [it, fresh] = counts_.try_emplace({lsid, level}, start_at == 0 ? 0 : std::int64_t{start_at} - 1);
  return ++it->second;
}

ListTable read_lists(Bytes t, fib::FcLcb lst, fib::FcLcb lfo) {
  ListTable table;
  // PlfLst: cLst, then the LSTFs (28 bytes), then each list's LVLs one after another.
  if (lst.lcb >= 2 && fits(t, lst.fc, 2)) {
    const std::int16_t clst = i16(t, lst.fc);
    std::vector<std::pair<std::int32_t, std::size_t>> heads;
    for (std::int32_t i = 0; i < clst; ++i) {
      const std::uint64_t at = std::uint64_t{lst.fc} + 2 + 28 * std::uint64_t(i);
      // Only the lsid (bytes 0-3) and the flags byte at 26 are read; flag bit 1 marks a list of
      // one level, otherwise it has nine.
      if (!fits(t, at, 27)) break;
      heads.emplace_back(i32(t, at), (t[at + 26] & 1) ? 1 : 9);
    }
    // The LVLs follow directly after the LSTFs that were read, each list's levels in turn.
    std::uint64_t at = std::uint64_t{lst.fc} + 2 + 28 * std::uint64_t(heads.size());
    for (const auto& [lsid, count] : heads) {
      std::vector<Level> levels;
      bool ok = true;
      // Each LVL has a 28-byte head (iStartAt at 0, nfc at 4, the two grpprl sizes at 24 and 25),
      // then the grpprls, then a u16 count of UTF-16 units; with sizes 10 and 6 and a count of 3,
      // the next LVL begins 52 bytes on.
      for (std::size_t k = 0; k < count; ++k) {
        if (!fits(t, at, 26)) { ok = false; break; }
        Level level;
        // A negative or zero start is stored as 0, which advance() turns into a first number of 1.
        level.start_at = std::max<std::int32_t>(i32(t, at), 0);
        if (level.start_at < 1) level.start_at = 0;
        level.nfc = t[at + 4];
        const std::uint64_t text = at + 28 + t[at + 24] + t[at + 25];
        if (!fits(t, text, 2)) { ok = false; break; }
        levels.push_back(level);
        at = text + 2 + 2 * std::uint64_t{u16(t, text)};
      }
      // A list whose levels run past the stream ends the reading; the lists before it stay, and a
      // repeated lsid keeps the later list.
      if (!ok) break;
      table.lists.insert_or_assign(lsid, std::move(levels));
    }
  }
  // PlfLfo: lfoMac, then the LFOs (16 bytes); only their lsid is used.
  if (lfo.lcb >= 4 && fits(t, lfo.fc, 4)) {
    const std::int32_t mac = i32(t, lfo.fc);
    for (std::int32_t i = 0; i < mac; ++i) {
      const std::uint64_t at = std::uint64_t{lfo.fc} + 4 + 16 * std::uint64_t(i);
      if (!fits(t, at, 4)) break;
      table.overrides.push_back(i32(t, at));
    }
  }
  return table;
}

std::optional<model::ListInfo> number(std::int16_t ilfo, std::uint8_t ilvl, const ListTable& table,
                                      ListCounter& counter) {
  // ilfo is 1-based; zero or a negative value means the paragraph is in no list.
  if (ilfo <= 0 || static_cast<std::size_t>(ilfo) > table.overrides.size()) return std::nullopt;
  const std::int32_t lsid = table.overrides[static_cast<std::size_t>(ilfo) - 1];
  auto it = table.lists.find(lsid);
  if (it == table.lists.end() || it->second.empty()) return std::nullopt;
  // A level beyond the list's levels takes level 0's format, while the counter is still keyed by
  // `ilvl`.
  const Level& level = ilvl < it->second.size() ? it->second[ilvl] : it->second[0];
  // A level without a number returns before advance(), so it neither counts nor restarts the
  // deeper levels.
  if (level.nfc == 255) return std::nullopt;
  const std::int64_t value = counter.advance(lsid, ilvl, level.start_at);
  model::ListInfo info;
  info.level = ilvl;
  // A bullet still advances its counter, so numbered levels below it restart, but it carries no
  // number.
  if (level.nfc == 23) {
    info.list_type = model::ListType::Bullet;
  } else {
    info.list_type = model::ListType::Numbered;
    info.number = static_cast<std::uint32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::uint32_t>::max()));
  }
  return info;
}

}  // namespace quarn::doc::lists
