// Refinement through the shared support package.
#include "render/refine.h"

#include "commonmark/refine/refine.h"
#include "model/result_size.h"

namespace quarn::render {

std::string refine_markdown(std::string_view markdown) {
  // The refinement pass runs with a default-constructed RefineOptions, so every one of its
  // settings keeps its default.
  return quarn::commonmark::refine::refine(markdown, quarn::commonmark::refine::RefineOptions{});
}

std::optional<std::string> refine_markdown_within_limit(std::string_view markdown) {
  // The cap is model::kMaxResultBytes, the result limit, so callers get std::nullopt rather than
  // an oversized string and must handle that case.
  return quarn::commonmark::refine::refine_within(markdown, static_cast<std::size_t>(model::kMaxResultBytes));
}

}  // namespace quarn::render
