// The refinement pass: finished Markdown re-parsed and written back as CommonMark in one fixed style,
// with pipe tables repaired, heading ids added, link destinations normalised and front matter
// cleaned of repeats.
#pragma once

#include <string>
#include <string_view>

namespace quarn::commonmark::refine {

// The pass takes no options; the record exists so that callers name the pass's settings.
struct RefineOptions {};

// Never fails: input that the writer cannot honour (containers nested past its depth) comes back
// unchanged.
std::string refine(std::string_view markdown, const RefineOptions& options = {});

// The same, under the name the Markdown renderer calls.
inline std::string refine_markdown(std::string_view markdown) { return refine(markdown, RefineOptions{}); }

// The heading id slug of a heading's text: lower case, only letters, digits, spaces, "-" and "_"
// kept, spaces turned into "-"; "section" when nothing remains.
std::string slug(std::string_view text);

}  // namespace quarn::commonmark::refine
