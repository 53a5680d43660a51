// The one door from the Markdown renderer's finishing step to the refinement pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::render {

// Finished, trimmed Markdown re-normalised by the refinement pass.
std::string refine_markdown(std::string_view markdown);
// The same held to the result limit: nothing when the refined text would pass it.
std::optional<std::string> refine_markdown_within_limit(std::string_view markdown);

}  // namespace quarn::render
