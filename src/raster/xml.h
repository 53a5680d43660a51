// The read-only XML trees of slide parts: parsing with the rasterizer's settings, and element and
// attribute access by namespace URI and local name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "container/zip_archive.h"
#include "error/error.h"

namespace quarn::raster {

inline constexpr std::string_view kNsP = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kNsA = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kNsPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view kNsDsp = "http://schemas.microsoft.com/office/drawing/2008/diagram";
inline constexpr std::string_view kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A parsed part. Movable; the tree is released with it.
using XmlTree = pugi::xml_document;

// The deepest element nesting a parsed tree holds, the root element being at depth 1. The scene walk
// follows groups and fallbacks only so deep (a fallback costs two levels) and reads a few dozen levels
// below its deepest shape; what lies deeper is never drawn, and a tree of it would cost several times
// its text.
inline constexpr std::size_t kMaxTreeDepth = 256;

// What a tree costs beyond its text (which it copies, or parses in place): a node for every element,
// for every run of character data between two tags and for every CDATA section, and an attribute
// record for every attribute, each a few pointers.
inline constexpr std::size_t kTreeNodeBytes = 8 * sizeof(void*);
inline constexpr std::size_t kTreeAttributeBytes = 5 * sizeof(void*);

// The most the trees of one rendering may cost together, in the bytes above. A slide with its layout,
// master and theme costs a few MB; a part of tiny elements costs several times its text and is
// refused before its tree is built.
inline constexpr std::size_t kMaxTreeBytes = std::size_t{256} << 20;

// What the trees of one rendering may still cost; every part it parses draws on it.
struct TreeBudget {
  std::size_t left = kMaxTreeBytes;
};

// Parses the part named `part`: a document type declaration is refused; failures are InvalidData
// "{part}: " followed by the parser's message. Elements nested deeper than kMaxTreeDepth
// are left out of the tree with their subtrees; the part's text is still read to its end and must be
// well-formed there too. A tree that would cost more than `budget` has left is not built: Render
// "{part}: ..." ; else its cost is taken from the budget.
Result<std::unique_ptr<XmlTree>> parse_part(std::string_view text, std::string_view part, TreeBudget& budget);

// A part parsed on its own, with a budget of its own.
Result<std::unique_ptr<XmlTree>> parse_part(std::string_view text);

// Nothing for an absent text, else the parsed part (with parse_part's failures).
Result<std::unique_ptr<XmlTree>> parse_optional(const std::optional<container::PartBuffer>& text, std::string_view part,
                                                TreeBudget& budget);

// The name after the prefix.
std::string_view local_name(const pugi::xml_node& node);
std::string_view local_name(const pugi::xml_attribute& attr);

// The namespace URI the node's prefix (or the default namespace) is bound to, an ISO Strict URI as its
// transitional twin; empty when unbound.
std::string_view namespace_uri(const pugi::xml_node& node);

// Whether the element has this namespace URI and local name.
bool is(const pugi::xml_node& node, std::string_view ns, std::string_view local);

// The first child element with this namespace URI and local name, or an empty node.
pugi::xml_node child(const pugi::xml_node& element, std::string_view ns, std::string_view local);

// The first child element with this local name, in any namespace, or an empty node.
pugi::xml_node child_local(const pugi::xml_node& element, std::string_view local);

// What a subtree walk does after visiting a node.
enum class Walk { Continue, SkipChildren, Stop };

// Visits `root` and its descendants in document order without recursion, so any depth of input is
// safe. `visit(node)` decides whether the node's children are visited and whether the walk goes on.
template <typename Visit>
void walk_subtree(const pugi::xml_node& root, Visit visit) {
  pugi::xml_node cur = root;
  while (cur) {
    const Walk next = visit(cur);
    if (next == Walk::Stop) return;
    if (next == Walk::Continue && cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur && cur != root && !cur.next_sibling()) cur = cur.parent();
    if (!cur || cur == root) return;
    cur = cur.next_sibling();
  }
}

// The first element with this namespace URI and local name in document order anywhere below `root`
// (root itself included), or an empty node.
pugi::xml_node find_first(const pugi::xml_node& root, std::string_view ns, std::string_view local);

// The first attribute whose local name matches (any namespace), or an empty attribute.
pugi::xml_attribute attr_local(const pugi::xml_node& element, std::string_view local);

// The first attribute with this namespace URI and local name.
pugi::xml_attribute attr_ns(const pugi::xml_node& element, std::string_view ns, std::string_view local);

// The value of the first attribute of this local name read as a decimal number; nothing when the
// node is not an element, has no such attribute, or the first one does not read as a number.
std::optional<double> num(const pugi::xml_node& node, std::string_view local);

// 64-bit float to unsigned 64-bit: truncated, negative and NaN give 0, saturating at the top.
std::uint64_t to_u64_saturating(double v);

}  // namespace quarn::raster
