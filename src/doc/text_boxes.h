// The text boxes of the main text: the text-box story cut into its boxes, each matched to the shape
// anchored in the main text that shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "doc/bytes.h"
#include "doc/fib.h"

namespace quarn::doc::text_boxes {

// Character positions [first, end) of the text-box story and, for a box whose shape stands in the main
// text, the position of the shape's anchor.
struct Range {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::optional<std::uint32_t> anchor;
};

// Where the pieces of the FIB that lead from a box to its anchor lie in the table stream.
struct Tables {
  fib::FcLcb boxes;    // PlcftxbxTxt: the boxes' text ranges, relative to the story, with their FTXBXS
  fib::FcLcb anchors;  // PlcSpaMom: the main text's shape anchors with their SPA
  fib::FcLcb drawings; // the OfficeArt content, which says which group holds a shape
};

// The story [story_first, story_end) as ranges that cover it whole, in order. A box (an FTXBXS in use)
// is anchored where its shape stands, or where the group holding its shape stands, among the anchors
// below `main_end`; spare entries, text between boxes and a box whose shape is not found have no anchor.
// A box table that cannot be read leaves the story one range without an anchor.
std::vector<Range> read_ranges(Bytes table, const Tables& tables, std::uint32_t story_first,
                               std::uint32_t story_end, std::uint32_t main_end);

}  // namespace quarn::doc::text_boxes
