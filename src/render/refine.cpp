// Refinement through the shared support package.
#include "render/refine.h"

namespace quarn::render {

// The refinement pass is not part of the build yet: the text passes through unchanged.
std::string refine_markdown(std::string_view markdown) { return std::string(markdown); }

}  // namespace quarn::render
