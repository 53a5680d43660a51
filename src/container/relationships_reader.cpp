// Reading one relationship part (".rels") into a Relationships set.
#include <string>

#include "container/ooxml_container.h"
#include "decode/text.h"
#include "decode/xml_reader.h"
#include "text/chars.h"

namespace quarn::container {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Result<Relationships> OoxmlContainer::read_relationships_at_path(std::string_view rels_path,
                                                                 bool allow_missing) const {
  auto text = read_xml(rels_path);
  if (!text) {
    if (allow_missing && text.error().kind() == Error::Kind::MissingComponent) return Relationships{};
    return make_error(std::move(text.error()));
  }
  if (text::is_blank(*text)) {
    return make_error(Error::xml_parse_in(std::string(rels_path), "relationship file is empty"));
  }

  Relationships rels;
  decode::XmlReader reader(*text, decode::ReadSettings::Trimmed);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(decode::xml_error_in(ev.error(), rels_path));
    if (ev->kind == decode::XmlEventKind::Eof) break;
    if (!ev->is_open("Relationship")) continue;

    // The first occurrence of each attribute counts; malformed ones are skipped by the reader.
    auto value = [&](std::string_view name) {
      auto raw = ev->attr(name);
      return raw ? decode::attr_value(*raw) : std::string();
    };
    Relationship rel;
    rel.id = value("Id");
    rel.rel_type = value("Type");
    rel.target = value("Target");
    rel.external = equals_ascii_nocase(value("TargetMode"), "external");
    if (rel.id.empty() || rel.rel_type.empty() || rel.target.empty()) {
      std::string missing;
      for (auto [field, name] : {std::pair{&rel.id, "Id"}, {&rel.rel_type, "Type"}, {&rel.target, "Target"}}) {
        if (!field->empty()) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
      }
      return make_error(Error::xml_parse_in(std::string(rels_path),
                                            "Relationship element missing required attribute(s): " + missing));
    }
    rels.add(std::move(rel));
  }
  return rels;
}

}  // namespace quarn::container
