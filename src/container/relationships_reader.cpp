// Reading one relationship part (".rels") into a Relationships set, whole or in pieces.
#include <string>

#include <fmt/format.h>

#include "container/ooxml_container.h"
#include "container/part_text.h"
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

// Whether a text read in pieces is blank as text::is_blank tells it of the whole text. A white-space
// character is at most three bytes long; one cut between two pieces is held until it is whole.
class BlankWatch {
 public:
  // Looks at the next piece; false once the text holds anything but white space.
  bool look(std::string_view piece) {
    while (blank_ && !piece.empty()) {
      if (held_size_ == 0) {
        piece.remove_prefix(text::leading_whitespace(piece));
        if (piece.empty()) break;
        if (!may_grow(piece)) {
          blank_ = false;
          break;
        }
        for (char c : piece) held_[held_size_++] = c;
        break;
      }
      held_[held_size_++] = piece.front();
      piece.remove_prefix(1);
      const std::string_view held(held_, held_size_);
      if (text::leading_whitespace(held) == held.size()) {
        held_size_ = 0;
      } else if (!may_grow(held)) {
        blank_ = false;
      }
    }
    return blank_;
  }
  // At the end of the text: whether it was blank (a cut character left over is not white space).
  bool blank_at_end() const { return blank_ && held_size_ == 0; }

 private:
  // Whether `bytes`, too short for the sequence their first byte starts, may become a white-space
  // character (of two or three bytes) once the next piece completes it.
  static bool may_grow(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes.front());
    if (first < 0xC2 || first > 0xEF) return false;
    const std::size_t length = first >= 0xE0 ? 3 : 2;
    if (bytes.size() >= length) return false;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return false;
    }
    return true;
  }

  char held_[3] = {};
  std::size_t held_size_ = 0;
  bool blank_ = true;
};

// Whether the part read in pieces is blank: it is read only as far as its first character that is not
// white space, which is its first byte in any real part. A failure of the part met on the way is
// returned, as reading the part whole meets it before its text is looked at.
Result<bool> blank_in_pieces(const OoxmlContainer& package, std::string_view rels_path) {
  auto stream = package.open_xml_stream(rels_path);
  if (!stream) return make_error(std::move(stream.error()));
  BlankWatch watch;
  char piece[4096];
  for (;;) {
    auto got = stream->text().read(piece, sizeof piece);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) return watch.blank_at_end();
    if (!watch.look(std::string_view(piece, *got))) return false;
  }
}

Error empty_part(std::string_view rels_path) {
  return Error::xml_parse_in(std::string(rels_path), "relationship file is empty");
}

// The Relationship elements `reader` meets, added to `rels`.
Result<void> read_relationship_events(decode::XmlReader& reader, std::string_view rels_path, Relationships& rels) {
  std::size_t elements = 0;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(decode::xml_error_in(ev.error(), rels_path));
    if (ev->kind == decode::XmlEventKind::Eof) return {};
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
    const bool has_target = ev->attr("Target").has_value();
    if (rel.id.empty() || rel.rel_type.empty() || !has_target) {
      std::string missing;
      for (auto [field, name] : {std::pair{&rel.id, "Id"}, {&rel.rel_type, "Type"}, {&rel.target, "Target"}}) {
        if (!field->empty()) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
      }
      return make_error(Error::xml_parse_in(std::string(rels_path),
                                            "Relationship element missing required attribute(s): " + missing));
    }
    // A target written empty (or one that decodes to nothing, as "&#x0;" does) names no part and no
    // address: the relationship is left out, so that what refers to it reads as if it had none (a
    // link keeps its text), rather than costing the whole package.
    if (rel.target.empty()) continue;
    if (elements == kMaxRelationships) {
      return make_error(Error::xml_parse_in(
          std::string(rels_path),
          fmt::format("relationship file holds more than {} Relationship elements", kMaxRelationships)));
    }
    ++elements;
    rels.add(std::move(rel));
  }
}

}  // namespace

Result<Relationships> OoxmlContainer::read_relationships_at_path(std::string_view rels_path,
                                                                 bool allow_missing) const {
  auto text = PartText::open(*this, std::string(rels_path));
  if (!text) {
    if (allow_missing && text.error().kind() == Error::Kind::MissingComponent) return Relationships{};
    return make_error(std::move(text.error()));
  }
  if (const PartBuffer* whole = text->whole()) {
    if (text::is_blank(whole->view())) return make_error(empty_part(rels_path));
  } else {
    auto blank = blank_in_pieces(*this, rels_path);
    if (!blank) return make_error(std::move(blank.error()));
    if (*blank) return make_error(empty_part(rels_path));
  }

  Relationships rels;
  auto pass = text->reader(decode::ReadSettings::Trimmed);
  if (!pass) return make_error(std::move(pass.error()));
  if (auto read = read_relationship_events(*pass->reader, rels_path, rels); !read) {
    // Read whole, a part's damage or bad encoding is met before its XML; read in pieces, a fault of the
    // XML or of an element may come first, and the damage further on still wins.
    if (pass->stream) {
      if (auto rest = pass->stream->drain(); !rest) return make_error(std::move(rest.error()));
    }
    return make_error(std::move(read.error()));
  }
  return rels;
}

}  // namespace quarn::container
