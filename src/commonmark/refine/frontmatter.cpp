// Front matter: finding the block and rebuilding it without repeats.
#include "commonmark/refine/frontmatter.h"

#include <algorithm>
#include "commonmark/refine/lines.h"

namespace quarn::commonmark::refine::frontmatter {
namespace {

// Characters treated as blank by the trim helpers below; the set includes form feed and vertical
// tab as well as spaces and line ends.
constexpr std::string_view kSpace = " \t\r\n\f\v";

std::string_view trim_start(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}
std::string_view trim_end(std::string_view s) {
  std::size_t e = s.find_last_not_of(kSpace);
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}
std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// An item line needs at least two leading spaces and then "- " after all of its indentation, so "
// - a" and "    - a" count but " - a" and "  -a" do not.
bool is_item_line(std::string_view content) {
  return content.substr(0, 2) == "  " && trim_start(content).substr(0, 2) == "- ";
}

}  // namespace

// Whitespace before the opening "---" is skipped, and that line may carry trailing blanks. The
// closing "---" or "..." must match exactly once its line end is stripped. Without a closing line
// the result is nothing, even if an opening line was found.
std::optional<Split> split(std::string_view text) {
  std::string_view t = trim_start(text);
  if (t.substr(0, 3) != "---") return std::nullopt;
  std::size_t nl = t.find('\n');
  if (nl == std::string_view::npos || trim_end(t.substr(0, nl)) != "---") return std::nullopt;
  std::size_t pos = nl + 1;
  while (pos < t.size()) {
    std::size_t next = t.find('\n', pos);
    std::size_t end = next == std::string_view::npos ? t.size() : next + 1;
    std::string_view content = strip_line_end(t.substr(pos, end - pos));
    if (content == "---" || content == "...") {
      std::string_view body = t.substr(end);
      // The blank lines between the closing line and the body are dropped; a body made only of
      // line ends becomes empty.
      std::size_t skip = body.find_first_not_of("\r\n");
      body = skip == std::string_view::npos ? std::string_view{} : body.substr(skip);
      return Split{t.substr(0, end), body};
    }
    pos = end;
  }
  return std::nullopt;
}

std::optional<std::vector<Entry>> parse(std::string_view block) {
  std::vector<std::string_view> lines = lines_of(block);
  // The first and last lines are the fences, and only the lines between them are read as entries.
  if (lines.size() < 2) return std::nullopt;
  std::vector<Entry> entries;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string_view content = strip_line_end(lines[i]);
    // Any blank or indented line outside a list rejects the whole block, so normalize returns it
    // unchanged.
    if (trim_start(content).empty()) return std::nullopt;
    if (content[0] == ' ' || content[0] == '\t') return std::nullopt;
    std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view key = trim_end(content.substr(0, colon));
    // Keys must be non-empty and contain no blank, so "a b: c" rejects the block.
    if (key.empty() || key.find_first_of(kSpace) != std::string_view::npos) return std::nullopt;
    Entry e;
    e.key = key;
    e.value = trim_start(content.substr(colon + 1));
    if (e.value.empty()) {
      e.is_list = true;
      // The i + 2 bound keeps the closing line out of the items.
      while (i + 2 < lines.size() && is_item_line(strip_line_end(lines[i + 1]))) {
        std::string_view item = trim_start(strip_line_end(lines[i + 1]));
        e.items.push_back(item.substr(2));
        ++i;
      }
      if (e.items.empty()) return std::nullopt;
      // Duplicate items are removed, and the first occurrence of each keeps its place: a, b, a
      // becomes a, b.
      std::vector<std::string_view> unique;
      for (std::string_view item : e.items)
        if (std::find(unique.begin(), unique.end(), item) == unique.end()) unique.push_back(item);
      e.items = std::move(unique);
    }
    // An entry is dropped only when its key, kind, value and items all match an earlier entry, so
    // the same key with another value is kept.
    bool repeat = std::any_of(entries.begin(), entries.end(), [&](const Entry& k) {
      return k.key == e.key && k.is_list == e.is_list && k.value == e.value && k.items == e.items;
    });
    if (!repeat) entries.push_back(std::move(e));
  }
  return entries;
}

std::string normalize(std::string_view block) {
  auto entries = parse(block);
  if (!entries) return std::string(block);
  std::vector<std::string_view> lines = lines_of(block);
  // Both fence lines are copied verbatim. Scalars are rewritten as "key: value" with a single
  // space, and items get exactly two spaces of indentation.
  std::string out(lines.front());
  for (const Entry& e : *entries) {
    out += e.key;
    if (e.is_list) {
      out += ":\n";
      for (std::string_view item : e.items) {
        out += "  - ";
        out += item;
        out += '\n';
      }
    } else {
      out += ": ";
      out += e.value;
      out += '\n';
    }
  }
  out += lines.back();
  return out;
}

}  // namespace quarn::commonmark::refine::frontmatter
