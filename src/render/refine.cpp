// Refinement through the shared support package.
#include "render/refine.h"

#include "vexling_shared/refine/refine.h"

namespace quarn::render {

std::string refine_markdown(std::string_view markdown) {
  return vexling::refine::refine(markdown, vexling::refine::RefineOptions{});
}

}  // namespace quarn::render
