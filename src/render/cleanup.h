// Clean-up passes over a finished rendering: typography, private-use characters, boilerplate and
// decoration lines, whitespace and blank lines, with an optional front matter kept out of them.
#pragma once

#include <string>
#include <string_view>

#include "render/options.h"

namespace quarn::render::cleanup {

// Runs the passes that `options` switches on, in their fixed order. With every switch off the text
// comes back unchanged.
std::string clean_text(std::string_view text, const CleanupOptions& options);

// Drops every blank line (whitespace only) that directly follows another blank line.
std::string collapse_blank_lines(std::string_view text);

}  // namespace quarn::render::cleanup
