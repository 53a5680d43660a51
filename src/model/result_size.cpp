// The refusal of a text past the result limit.
#include "model/result_size.h"

namespace quarn::model {

// Reports the exact size when both bounds agree, the least when even that passes the limit, and
// otherwise the most, since only the upper bound is past it.
Error result_too_large(std::string_view what, SizeBounds size) {
  std::string text = "the ";
  text += what;
  if (size.least > kMaxResultBytes) {
    text += size.least == size.most ? " would be " : " would be at least ";
    text += std::to_string(size.least);
  } else {
    text += " would be up to ";
    text += std::to_string(size.most);
  }
  text += " bytes, past the limit of ";
  text += std::to_string(kMaxResultBytes);
  text += " bytes";
  return Error::render(std::move(text));
}

}  // namespace quarn::model
