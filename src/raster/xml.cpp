// Parsing of slide parts and namespace-aware access to their elements and attributes.
#include "raster/xml.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "decode/namespaces.h"
#include "decode/xml_reader.h"
#include "raster/geometry.h"

namespace quarn::raster {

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

Error part_error(std::string_view message) {
  return Error::invalid_data(std::string("presentation part: ").append(message));
}

// The text without the elements nested deeper than kMaxTreeDepth, each left out with its subtree, in a
// buffer from the tree's allocator; nothing when no element is that deep (or the tokenizer fails
// before it meets one). One pass of the streaming tokenizer, which also checks the end tags of what
// it leaves out.
struct PrunedText {
  std::unique_ptr<char, void (*)(void*)> data;
  std::size_t size = 0;
};

Result<std::optional<PrunedText>> pruned_text(std::string_view text) {
  decode::XmlReader reader(text, decode::ReadSettings::Verbatim);
  std::unique_ptr<char, void (*)(void*)> out(nullptr, pugi::get_memory_deallocation_function());
  std::size_t size = 0;
  std::size_t kept_from = 0;  // the text from here on is not copied yet
  for (;;) {
    auto ev = reader.next();
    if (!ev) {
      // A fault before anything was left out is the tree parser's to report, in its own words.
      if (!out) return std::optional<PrunedText>{};
      return make_error(part_error(ev.error().text()));
    }
    if (ev->kind == decode::XmlEventKind::Eof) break;
    // After a start tag the reader's depth counts the element; an empty-element tag is one deeper.
    const bool too_deep = (ev->kind == decode::XmlEventKind::Start && reader.depth() > kMaxTreeDepth) ||
                          (ev->kind == decode::XmlEventKind::Empty && reader.depth() >= kMaxTreeDepth);
    if (!too_deep) continue;
    if (!out) {
      // The pruned text is never longer than the text; pages past what is written are never touched.
      out.reset(static_cast<char*>(pugi::get_memory_allocation_function()(text.size())));
      if (!out) throw std::bad_alloc();
    }
    std::memcpy(out.get() + size, text.data() + kept_from, ev->offset - kept_from);
    size += ev->offset - kept_from;
    if (ev->kind == decode::XmlEventKind::Start) {
      if (auto skipped = reader.skip_element(); !skipped) return make_error(part_error(skipped.error().text()));
      kept_from = reader.position();
    } else {
      kept_from = ev->offset + ev->raw.size();
    }
  }
  if (!out) return std::optional<PrunedText>{};
  std::memcpy(out.get() + size, text.data() + kept_from, text.size() - kept_from);
  size += text.size() - kept_from;
  return PrunedText{std::move(out), size};
}

}  // namespace

Result<std::unique_ptr<XmlTree>> parse_part(std::string_view text) {
  auto pruned = pruned_text(text);
  if (!pruned) return tl::unexpected(std::move(pruned.error()));
  auto doc = std::make_unique<XmlTree>();
  // A pruned text is handed over to the tree, which parses it in place and releases it.
  const pugi::xml_parse_result r =
      *pruned ? doc->load_buffer_inplace_own((*pruned)->data.release(), (*pruned)->size, kParseOptions, pugi::encoding_utf8)
              : doc->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!r) return make_error(part_error(r.description()));
  for (const pugi::xml_node n : doc->children()) {
    if (n.type() == pugi::node_doctype) {
      return make_error(Error::invalid_data("presentation part: document type declarations are not allowed"));
    }
  }
  return doc;
}

Result<std::unique_ptr<XmlTree>> parse_optional(const std::optional<container::PartBuffer>& text) {
  if (!text) return std::unique_ptr<XmlTree>{};
  return parse_part(*text);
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
