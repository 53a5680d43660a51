// Refinement through the shared support package.
#include "render/refine.h"

#include "commonmark/refine/refine.h"

namespace quarn::render {

std::string refine_markdown(std::string_view markdown) {
  return quarn::commonmark::refine::refine(markdown, quarn::commonmark::refine::RefineOptions{});
}

}  // namespace quarn::render
