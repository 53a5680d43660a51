// The refinement pass: finished Markdown re-parsed and written back as CommonMark in one fixed style,
// with pipe tables repaired, heading ids added, link destinations normalised and front matter
// cleaned of repeats.
#pragma once

#include <cstddef>
#include <optional>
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

// The same with the refined text held to `max_size` bytes: nothing when refining would write more.
// Rows of a table are written as wide as its widest, so a few megabytes of lines that read as a
// ragged table can ask for gigabytes.
std::optional<std::string> refine_within(std::string_view markdown, std::size_t max_size);

// The heading id slug of a heading's text: lower case, only letters, digits, spaces, "-" and "_"
// kept, spaces turned into "-"; "section" when nothing remains.
std::string slug(std::string_view text);

}  // namespace quarn::commonmark::refine
