// Text boxes: the box table of the text-box story, the shape anchors of the main text and the groups of
// the OfficeArt drawing that lead from one to the other.
#include "doc/text_boxes.h"

#include <algorithm>
#include <unordered_map>

#include "doc/parser.h"
#include "legacy/office_art.h"

namespace quarn::doc::text_boxes {
namespace {

constexpr std::size_t kFtxbxsSize = 22;
constexpr std::size_t kSpaSize = 26;

constexpr std::uint16_t kDggContainer = 0xF000;
constexpr std::uint16_t kDgContainer = 0xF002;
constexpr std::uint16_t kSpgrContainer = 0xF003;
constexpr std::uint16_t kFsp = 0xF00A;

using legacy::record_at;

// Every shape inside the group [at, end) belongs to the group's own shape, the first shape record in it.
// Containers are entered and atoms passed over, so the walk is one pass however deep the groups nest.
void map_group(Bytes b, std::size_t at, std::size_t end, std::unordered_map<std::uint32_t, std::uint32_t>& group_of) {
  std::optional<std::uint32_t> group;
  while (auto r = record_at(b, at, end)) {
    if (r->is_container()) {
      at = r->start;
      continue;
    }
    if (r->type == kFsp && r->end - r->start >= 8) {
      const std::uint32_t spid = u32(b, r->start);
      if (!group) group = spid;
      else group_of.try_emplace(spid, *group);
    }
    at = r->end;
  }
}

// The group holding each grouped shape of the main text's drawing: OfficeArtContent is the drawing
// group container, then drawings, each a label (0 for the main text) and a drawing container whose
// patriarch group holds the shapes anchored in the text, groups among them.
std::unordered_map<std::uint32_t, std::uint32_t> read_groups(Bytes table, fib::FcLcb drawings) {
  std::unordered_map<std::uint32_t, std::uint32_t> group_of;
  if (!fits(table, drawings.fc, drawings.lcb)) return group_of;
  const std::size_t end = std::size_t{drawings.fc} + drawings.lcb;
  const auto dgg = record_at(table, drawings.fc, end);
  if (!dgg || dgg->type != kDggContainer) return group_of;
  std::size_t at = dgg->end;
  while (at < end) {
    const std::uint8_t label = table[at];
    const auto dg = record_at(table, at + 1, end);
    if (!dg || dg->type != kDgContainer) break;
    at = dg->end;
    if (label != 0) continue;
    std::size_t c = dg->start;
    while (const auto patriarch = record_at(table, c, dg->end)) {
      c = patriarch->end;
      if (patriarch->type != kSpgrContainer) continue;
      std::size_t s = patriarch->start;
      while (const auto child = record_at(table, s, patriarch->end)) {
        s = child->end;
        if (child->type == kSpgrContainer) map_group(table, child->start, child->end, group_of);
      }
    }
  }
  return group_of;
}

}  // namespace

std::vector<Range> read_ranges(Bytes table, const Tables& tables, std::uint32_t story_first,
                               std::uint32_t story_end, std::uint32_t main_end) {
  std::vector<Range> out;
  if (story_first >= story_end) return out;
  const std::uint32_t length = story_end - story_first;
  const std::vector<std::uint32_t> cps = parser::plc_positions(table, tables.boxes, kFtxbxsSize);
  bool ordered = cps.size() >= 2;
  for (std::size_t i = 1; ordered && i < cps.size(); ++i) ordered = cps[i] > cps[i - 1];
  if (!ordered) {
    out.push_back({story_first, story_end, std::nullopt});
    return out;
  }

  // SPA, 26 bytes: the shape id first. A shape anchored twice is taken at its first anchor.
  std::unordered_map<std::uint32_t, std::uint32_t> anchor_of;
  const std::vector<std::uint32_t> spa = parser::plc_positions(table, tables.anchors, kSpaSize);
  const std::size_t spa_data = tables.anchors.fc + 4 * spa.size();
  for (std::size_t i = 0; i + 1 < spa.size(); ++i) {
    if (spa[i] < main_end) anchor_of.try_emplace(u32(table, spa_data + kSpaSize * i), spa[i]);
  }
  std::optional<std::unordered_map<std::uint32_t, std::uint32_t>> group_of;  // read when first needed
  auto anchor_for = [&](std::uint32_t shape) -> std::optional<std::uint32_t> {
    if (const auto found = anchor_of.find(shape); found != anchor_of.end()) return found->second;
    if (!group_of) group_of = read_groups(table, tables.drawings);
    const auto group = group_of->find(shape);
    if (group == group_of->end()) return std::nullopt;
    if (const auto found = anchor_of.find(group->second); found != anchor_of.end()) return found->second;
    return std::nullopt;
  };

  // The box table's positions may run past the story (the last, spare entry often does): each range is
  // cut to the story, which keeps the ranges contiguous.
  auto push = [&](std::uint32_t first, std::uint32_t end, std::optional<std::uint32_t> anchor) {
    first = std::min(first, length);
    end = std::min(end, length);
    if (first < end) out.push_back({story_first + first, story_first + end, anchor});
  };
  push(0, cps.front(), std::nullopt);
  // FTXBXS, 22 bytes: fReusable at 8, the shape id (lid) at 14. The last entry is always a spare.
  const std::size_t boxes = cps.size() - 1;
  const std::size_t box_data = tables.boxes.fc + 4 * cps.size();
  for (std::size_t i = 0; i < boxes; ++i) {
    const std::size_t entry = box_data + kFtxbxsSize * i;
    const bool in_use = i + 1 < boxes && u16(table, entry + 8) == 0;
    push(cps[i], cps[i + 1], in_use ? anchor_for(u32(table, entry + 14)) : std::nullopt);
  }
  push(cps.back(), length, std::nullopt);
  return out;
}

}  // namespace quarn::doc::text_boxes
