// The front-matter block of a Markdown text: finding it, and rebuilding it without repeats.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::commonmark::refine::frontmatter {

// A "key: value" line, or a key followed by "  - item" lines.
struct Entry {
  std::string_view key;
  std::string_view value;              // scalar entries
  std::vector<std::string_view> items;  // list entries
  bool is_list = false;
};

struct Split {
  std::string_view block;  // from the opening "---" through the closing line and its line end
  std::string_view body;   // the rest, line ends at its start skipped
};

// Finds a leading front-matter block; nothing when there is none (the body is then the whole text).
std::optional<Split> split(std::string_view text);

// The entries of a block, or nothing when it is not made of simple entries.
std::optional<std::vector<Entry>> parse(std::string_view block);

// The block with repeated list items and repeated entries removed, or the block verbatim when it
// does not parse as simple entries.
std::string normalize(std::string_view block);

}  // namespace quarn::commonmark::refine::frontmatter
