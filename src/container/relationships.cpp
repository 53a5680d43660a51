// Lookups over one relationship part's set.
#include "container/relationships.h"

namespace quarn::container {

void Relationships::add(Relationship rel) {
  auto held = by_id.find(rel.id);
  // An exact repeat returns before by_type is touched, so it is not listed twice; a differing
  // relationship with a held id is listed and then replaces the by_id entry.
  if (held != by_id.end() && held->second == rel) return;  // a repeat changes nothing
  by_type[rel.rel_type].push_back(rel);
  if (held != by_id.end()) {
    held->second = std::move(rel);
    return;
  }
  // The key is a copy of its own, apart from rel, which the value is moved from.
  std::string id = rel.id;
  by_id.emplace(std::move(id), std::move(rel));
}

const Relationship* Relationships::get(std::string_view id) const {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : &it->second;
}

std::span<const Relationship> Relationships::get_by_type(std::string_view type) const {
  auto it = by_type.find(type);
  if (it == by_type.end()) return {};
  return it->second;
}

const Relationship* Relationships::get_office_type(std::string_view name) const {
  std::string type;
  // The transitional form is tried before Strict, and external relationships are passed over, so
  // an internal Strict match wins only when no internal transitional one exists.
  for (std::string_view prefix : {kOfficeRelationshipPrefix, kStrictOfficeRelationshipPrefix}) {
    type.assign(prefix).append(name);
    for (const Relationship& rel : get_by_type(type)) {
      if (!rel.external) return &rel;
    }
  }
  return nullptr;
}

StringMap<std::string> Relationships::into_targets_by_id() && {
  StringMap<std::string> out;
  out.reserve(by_id.size());
  for (auto& [id, rel] : by_id) out.emplace(id, std::move(rel.target));
  // The targets were moved out, so both maps are cleared rather than left with hollow entries.
  by_id.clear();
  by_type.clear();
  return out;
}

StringMap<std::pair<std::string, std::string>> Relationships::into_type_targets_by_id() && {
  StringMap<std::pair<std::string, std::string>> out;
  out.reserve(by_id.size());
  for (auto& [id, rel] : by_id) out.emplace(id, std::pair(std::move(rel.rel_type), std::move(rel.target)));
  by_id.clear();
  by_type.clear();
  return out;
}

}  // namespace quarn::container
