// Parsing of slide parts and namespace-aware access to their elements and attributes.
#include "raster/xml.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "decode/namespaces.h"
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

}  // namespace

Result<std::unique_ptr<XmlTree>> parse_part(std::string_view text) {
  auto doc = std::make_unique<XmlTree>();
  // A text element holding only a space ("<a:t> </a:t>") is a run of its own between two words.
  const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) return make_error(Error::invalid_data(std::string("presentation part: ") + r.description()));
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
  // The binding attribute's name: "xmlns" for the default namespace, "xmlns:p" for a prefix.
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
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
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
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
