// Refinement through the shared support package.
#include "render/refine.h"

#include "markdown/refine/refine.h"

namespace quarn::render {

std::string refine_markdown(std::string_view markdown) {
  return quarn::markdown::refine::refine(markdown, quarn::markdown::refine::RefineOptions{});
}

}  // namespace quarn::render
