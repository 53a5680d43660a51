// The relationships of one relationship part of a package, by identifier and by type.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn::container {

// The relationship types of office documents: this prefix and a name ("officeDocument", "styles"), or
// the same name behind the Strict prefix.
inline constexpr std::string_view kOfficeRelationshipPrefix =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kStrictOfficeRelationshipPrefix = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// Hash for maps keyed by std::string that are looked up by std::string_view.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// The most Relationship elements one relationship part may hold: far more than real parts hold (a
// worksheet keeps at most 65,530 hyperlinks), so that a part of a gigabyte asks for little; a part
// that holds more fails.
inline constexpr std::size_t kMaxRelationships = std::size_t{1} << 20;

struct Relationship {
  std::string id;
  std::string rel_type;
  // As written in the part (references decoded), not resolved against any part.
  std::string target;
  // TargetMode="External" (ASCII case ignored).
  bool external = false;

  friend bool operator==(const Relationship&, const Relationship&) = default;
};

struct Relationships {
  // A later relationship with the same id replaces the earlier one.
  StringMap<Relationship> by_id;
  // Every relationship, listed under its type in document order (replaced ids included; one that
  // repeats exactly the relationship held under its id is not listed again).
  StringMap<std::vector<Relationship>> by_type;

  void add(Relationship rel);

  // The relationship with this id, or null.
  const Relationship* get(std::string_view id) const;
  // The relationships whose type equals `type` byte for byte, in document order; empty when none.
  std::span<const Relationship> get_by_type(std::string_view type) const;
  // The first internal relationship of the officeDocument type `name` ("styles", "sharedStrings"),
  // its type written in the transitional or the Strict form; null when none.
  const Relationship* get_office_type(std::string_view name) const;
  bool empty() const { return by_id.empty(); }

  // Consume the set: id to target, and id to (type, target), both from by_id.
  StringMap<std::string> into_targets_by_id() &&;
  StringMap<std::pair<std::string, std::string>> into_type_targets_by_id() &&;
};

}  // namespace quarn::container
