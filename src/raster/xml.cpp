// Parsing of slide parts and namespace-aware access to their elements and attributes.
#include "raster/xml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "decode/namespaces.h"
#include "decode/xml_reader.h"
#include "raster/geometry.h"

namespace quarn::raster {

// What lies past the tree's bound is left out and the part still drawn; the tokenizer refuses a part
// only deeper down.
static_assert(kMaxTreeDepth < decode::kMaxXmlDepth);

namespace {

std::string_view prefix_of(std::string_view qname) {
  const auto colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

std::string_view after_colon(std::string_view qname) {
  const auto colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// A text element holding only a space ("<a:t> </a:t>") is a run of its own between two words.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

// Names the part at fault: a rendering reads the slide, its layout, master, theme and diagram parts.
Error part_error(std::string_view part, std::string_view message) {
  return Error::invalid_data(fmt::format("{}: {}", part, message));
}

// The text without the elements nested deeper than kMaxTreeDepth, each left out with its subtree, in a
// buffer from the tree's allocator.
struct PrunedText {
  std::unique_ptr<char, void (*)(void*)> data;
  std::size_t size = 0;
};

// What one pass of the streaming tokenizer learns of a part before its tree is built: the pruned text
// (nothing when no element is that deep, or the tokenizer fails before it meets one), and what the
// tree of what is kept costs.
struct ScannedPart {
  std::optional<PrunedText> pruned;
  std::uint64_t cost = 0;
};

// The most the tree parser can build from a text the tokenizer could not read: every "<" may open an
// element and end a run of character data, every "=" may stand in an attribute.
std::uint64_t rough_cost(std::string_view text) {
  std::uint64_t tags = 0, equals = 0;
  for (const char c : text) {
    tags += c == '<';
    equals += c == '=';
  }
  return (2 * tags + 1) * kTreeNodeBytes + equals * kTreeAttributeBytes;
}

Error too_costly(std::string_view part) {
  return Error::render(fmt::format("{}: the part is too large to draw (its tree would take more than {} MiB)", part,
                                   kMaxTreeBytes >> 20));
}

// One pass of the streaming tokenizer, which also checks the end tags of what it leaves out; it stops
// as soon as the tree would cost more than `budget`.
Result<ScannedPart> scan_part(std::string_view text, std::string_view part, std::size_t budget) {
  decode::XmlReader reader(text, decode::ReadSettings::Verbatim);
  std::unique_ptr<char, void (*)(void*)> out(nullptr, pugi::get_memory_deallocation_function());
  std::size_t size = 0;
  std::size_t kept_from = 0;  // the text from here on is not copied yet
  std::uint64_t cost = 0;
  bool in_text = false;  // the last event kept was character data the tree parser adds to
  for (;;) {
    auto ev = reader.next();
    if (!ev) {
      // A fault before anything was left out is the tree parser's to report, in its own words; it may
      // read on past where the tokenizer stopped.
      if (!out) {
        cost += rough_cost(text.substr(std::min(reader.position(), text.size())));
        if (cost > budget) return make_error(too_costly(part));
        return ScannedPart{std::nullopt, cost};
      }
      return make_error(part_error(part, ev.error().text()));
    }
    if (ev->kind == decode::XmlEventKind::Eof) break;
    // After a start tag the reader's depth counts the element; an empty-element tag is one deeper.
    const bool too_deep = (ev->kind == decode::XmlEventKind::Start && reader.depth() > kMaxTreeDepth) ||
                          (ev->kind == decode::XmlEventKind::Empty && reader.depth() >= kMaxTreeDepth);
    if (!too_deep) {
      switch (ev->kind) {
        case decode::XmlEventKind::Start:
        case decode::XmlEventKind::Empty:
          cost += kTreeNodeBytes +
                  kTreeAttributeBytes * static_cast<std::uint64_t>(std::count(ev->attr_source.begin(), ev->attr_source.end(), '='));
          in_text = false;
          break;
        case decode::XmlEventKind::Text:
        case decode::XmlEventKind::Ref: {
          // A CDATA section is a node of its own; other text and references join the run before them.
          const bool cdata = ev->kind == decode::XmlEventKind::Text && ev->raw.starts_with("<!");
          if (cdata || !in_text) cost += kTreeNodeBytes;
          in_text = !cdata;
          break;
        }
        default:
          in_text = false;
          break;
      }
      if (cost > budget) return make_error(too_costly(part));
      continue;
    }
    in_text = false;
    if (!out) {
      // The pruned text is never longer than the text; pages past what is written are never touched.
      out.reset(static_cast<char*>(pugi::get_memory_allocation_function()(text.size())));
      if (!out) throw std::bad_alloc();
    }
    std::memcpy(out.get() + size, text.data() + kept_from, ev->offset - kept_from);
    size += ev->offset - kept_from;
    if (ev->kind == decode::XmlEventKind::Start) {
      if (auto skipped = reader.skip_element(); !skipped) return make_error(part_error(part, skipped.error().text()));
      kept_from = reader.position();
    } else {
      kept_from = ev->offset + ev->raw.size();
    }
  }
  if (!out) return ScannedPart{std::nullopt, cost};
  std::memcpy(out.get() + size, text.data() + kept_from, text.size() - kept_from);
  size += text.size() - kept_from;
  return ScannedPart{PrunedText{std::move(out), size}, cost};
}

}  // namespace

Result<std::unique_ptr<XmlTree>> parse_part(std::string_view text, std::string_view part, TreeBudget& budget) {
  auto scanned = scan_part(text, part, budget.left);
  if (!scanned) return tl::unexpected(std::move(scanned.error()));
  auto doc = std::make_unique<XmlTree>();
  // A pruned text is handed over to the tree, which parses it in place and releases it.
  auto& pruned = scanned->pruned;
  const pugi::xml_parse_result r =
      pruned ? doc->load_buffer_inplace_own(pruned->data.release(), pruned->size, kParseOptions, pugi::encoding_utf8)
             : doc->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!r) return make_error(part_error(part, r.description()));
  for (const pugi::xml_node n : doc->children()) {
    if (n.type() == pugi::node_doctype) {
      return make_error(part_error(part, "document type declarations are not allowed"));
    }
  }
  budget.left -= static_cast<std::size_t>(scanned->cost);
  return doc;
}

Result<std::unique_ptr<XmlTree>> parse_part(std::string_view text) {
  TreeBudget budget;
  return parse_part(text, "part", budget);
}

Result<std::unique_ptr<XmlTree>> parse_optional(const std::optional<container::PartBuffer>& text, std::string_view part,
                                                TreeBudget& budget) {
  if (!text) return std::unique_ptr<XmlTree>{};
  return parse_part(*text, part, budget);
}
std::string_view local_name(const pugi::xml_node& node) { return after_colon(node.name()); }
std::string_view local_name(const pugi::xml_attribute& attr) { return after_colon(attr.name()); }

std::string_view namespace_uri(const pugi::xml_node& node) {
  const std::string_view prefix = prefix_of(node.name());
  // The binding attribute's name: "xmlns" for the default namespace, "xmlns:p" for a prefix. A parsed
  // tree is at most kMaxTreeDepth deep, so the walk to the root is as short.
  std::size_t up = 0;
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element && up < kMaxTreeDepth; n = n.parent(), ++up) {
    for (const pugi::xml_attribute a : n.attributes()) {
      const std::string_view name = a.name();
      if (prefix.empty()) {
        if (name == "xmlns") return decode::transitional_uri(a.value());
      } else if (name.size() == prefix.size() + 6 && name.starts_with("xmlns:") && name.substr(6) == prefix) {
        return decode::transitional_uri(a.value());
      }
    }
  }
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  return {};
}

bool is(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node) == local && namespace_uri(node) == ns;
}

pugi::xml_node child(const pugi::xml_node& element, std::string_view ns, std::string_view local) {
  for (const pugi::xml_node c : element.children()) {
    if (is(c, ns, local)) return c;
  }
  return {};
}

pugi::xml_node child_local(const pugi::xml_node& element, std::string_view local) {
  for (const pugi::xml_node c : element.children()) {
    if (c.type() == pugi::node_element && local_name(c) == local) return c;
  }
  return {};
}

pugi::xml_node find_first(const pugi::xml_node& root, std::string_view ns, std::string_view local) {
  pugi::xml_node found;
  walk_subtree(root, [&](const pugi::xml_node& n) {
    if (!is(n, ns, local)) return Walk::Continue;
    found = n;
    return Walk::Stop;
  });
  return found;
}

pugi::xml_attribute attr_local(const pugi::xml_node& element, std::string_view local) {
  for (const pugi::xml_attribute a : element.attributes()) {
    if (local_name(a) == local) return a;
  }
  return {};
}

pugi::xml_attribute attr_ns(const pugi::xml_node& element, std::string_view ns, std::string_view local) {
  for (const pugi::xml_attribute a : element.attributes()) {
    if (local_name(a) != local) continue;
    const std::string_view prefix = prefix_of(a.name());
    if (prefix.empty()) continue;  // unprefixed attributes have no namespace
    // Resolve the attribute's prefix from the element upwards.
    std::size_t up = 0;
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element && up < kMaxTreeDepth; n = n.parent(), ++up) {
      bool bound = false;
      for (const pugi::xml_attribute b : n.attributes()) {
        const std::string_view name = b.name();
        if (name.size() == prefix.size() + 6 && name.starts_with("xmlns:") && name.substr(6) == prefix) {
          if (decode::transitional_uri(b.value()) == ns) return a;
          bound = true;
          break;
        }
      }
      if (bound) break;
    }
  }
  return {};
}

std::optional<double> num(const pugi::xml_node& node, std::string_view local) {
  if (node.type() != pugi::node_element) return std::nullopt;
  const pugi::xml_attribute a = attr_local(node, local);
  if (!a) return std::nullopt;
  return geometry::parse_number(a.value());
}

std::uint64_t to_u64_saturating(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace quarn::raster
