// Facts of slide text shared by the presentation readers and the slide renderer: which placeholders
// are titles, how automatic numbers count through the paragraphs of one text body, and what a
// slide-number field shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarn::drawing {

// A placeholder of type "title" or "ctrTitle": it takes the master's title text style, and the
// reader makes its paragraphs top-level headings.
constexpr bool is_title_placeholder(std::string_view type) { return type == "title" || type == "ctrTitle"; }

// A text field ("a:fld") of this type shows the number of the slide it stands on, and on a notes
// page the number of the slide the notes belong to; any other field shows the text stored in it.
constexpr bool is_slide_number_field(std::string_view type) { return type == "slidenum"; }

// The number a presentation counts its slides from: the number it stores, or 1 when it stores none
// or a negative one.
std::uint64_t first_slide_number(std::optional<std::int64_t> stored);
// The same from the presentation part's "firstSlideNum" attribute (an xsd:int), absent or not.
std::uint64_t first_slide_number_attribute(std::optional<std::string_view> value);

// The number slide `index` (from 0) shows, in decimal digits.
std::string slide_number(std::uint64_t first, std::size_t index);

// The automatic numbers of one text body, counted per list level.
class Numbering {
 public:
  static constexpr int kLevels = 9;

  // Called for every paragraph in order, whether it shows text or not. With an autonumber (scheme,
  // start) it gives the paragraph's number: one more than the level's when the level holds the same
  // scheme (stopping at the largest 32-bit value), otherwise the start. Without one the level's list
  // ends. Deeper levels always end.
  std::optional<std::uint32_t> update(int level, std::optional<std::pair<std::string_view, std::uint32_t>> autonumber);

 private:
  struct Level {
    bool active = false;
    std::string scheme;
    std::uint32_t number = 0;
  };
  std::array<Level, kLevels> levels_;
};

}  // namespace quarn::drawing
