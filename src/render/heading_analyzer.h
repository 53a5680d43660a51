// Tests that keep a paragraph with a heading style from becoming a heading when its text reads like
// a list item or like running prose.
#pragma once

#include <string_view>

namespace quarn::render::heading_analyzer {

// True when the text begins with one of the characters that writers type as a list bullet.
bool looks_like_list_item(std::string_view text);

// True when the trimmed text of a heading paragraph looks like a list item or holds a sentence of
// three or more words that ends before further text.
bool explicit_heading_misused(std::string_view text);

}  // namespace quarn::render::heading_analyzer
