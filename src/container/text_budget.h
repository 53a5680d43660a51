// What part text one parse reads in all. Many parts of a package are read once for each thing that
// names them (every sheet its own sheet, comments and drawing; every slide its own slide, notes and
// layout), and a deflated part inflates to a thousand times its stored size, so a package of a few
// megabytes could otherwise have a parse inflate and tokenize text for minutes. A real document reads
// far less than the bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.h"

namespace quarn::container {

// Part text read over one parse.
inline constexpr std::size_t kMaxPartTextBytes = std::size_t{1} << 31;

class TextBudget {
 public:
  // `document` names what is read in the refusal ("presentation", "workbook"); it must outlive the budget.
  explicit TextBudget(std::string_view document) : document_(document) {}

  // Counts `bytes` of part text read; InvalidData once the total would pass kMaxPartTextBytes.
  Result<void> spend(std::size_t bytes) {
    if (bytes > kMaxPartTextBytes - spent_) {
      return make_error(Error::invalid_data("the " + std::string(document_) + "'s parts hold more than " +
                                            std::to_string(kMaxPartTextBytes) + " bytes of text"));
    }
    spent_ += bytes;
    return {};
  }
  std::size_t spent() const { return spent_; }

 private:
  std::string_view document_;
  std::size_t spent_ = 0;
};

}  // namespace quarn::container
