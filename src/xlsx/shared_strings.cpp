// The shared string table: its compact form, and the reading of its part.
#include "xlsx/shared_strings.h"

#include <algorithm>

#include "container/part_text.h"
#include "decode/text.h"
#include "decode/xml_reader.h"
#include "xlsx/cell_text.h"
#include "xlsx/numbers.h"

namespace quarn::xlsx {
namespace {

using decode::XmlEventKind;

// A length as written before each text, and the reading of it back.
void append_length(std::string& out, std::size_t length) {
  while (length >= 0x80) {
    out.push_back(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<char>(length));
}

inline std::size_t read_length(const unsigned char*& at) noexcept {
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    length |= std::size_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return length;
  }
}

bool is_phonetic(std::string_view name) { return name == "rPh" || name == "phoneticPr"; }

// An item's text is the text of its t elements (rich-text runs joined with nothing between them),
// escapes undone; the phonetic readings (rPh) and their settings (phoneticPr) are no part of it.
Result<void> read_items(decode::XmlReader& reader, std::size_t part_size, SharedStrings& out) {
  std::string item;
  std::string buffer;
  bool in_item = false;
  bool collecting = false;
  std::size_t phonetic_depth = 0;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    switch (ev->kind) {
      case XmlEventKind::Eof: return {};
      case XmlEventKind::Start:
        if (ev->name == "sst") {
          // The declared item count sizes the table once, bounded by what the part can hold (an
          // item with text takes at least "<si><t>x</t></si>"), so a lying count asks for little.
          auto declared = ev->attr("uniqueCount");
          if (!declared) declared = ev->attr("count");
          if (auto count = declared ? parse_u32(*declared) : std::nullopt) {
            out.reserve(std::min<std::size_t>(*count, part_size / 16));
          }
        } else if (ev->name == "si") {
          in_item = true;
          item.clear();
          phonetic_depth = 0;
        } else if (is_phonetic(ev->name) && in_item) {
          ++phonetic_depth;
        } else if (ev->name == "t" && in_item && phonetic_depth == 0) {
          collecting = true;
        }
        break;
      case XmlEventKind::Empty:
        if (ev->name == "si") out.push_back({});
        break;
      case XmlEventKind::End:
        if (ev->name == "t") {
          collecting = false;
        } else if (is_phonetic(ev->name)) {
          if (phonetic_depth > 0) --phonetic_depth;
        } else if (ev->name == "si" && in_item) {
          unescape_cell_text(item);
          // References may have brought carriage returns of their own.
          out.push_back(decode::normalize_line_endings(item, buffer));
          in_item = false;
          collecting = false;
        }
        break;
      case XmlEventKind::Text:
        if (collecting) item += decode::normalize_line_endings(ev->text, buffer);
        break;
      case XmlEventKind::Ref:
        if (collecting) decode::append_general_ref(item, ev->name);
        break;
      default: break;
    }
  }
}

}  // namespace

std::string_view SharedStrings::operator[](std::size_t index) const noexcept {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes_.data()) + marks_[index / kStride];
  for (std::size_t skip = index % kStride; skip > 0; --skip) {
    const std::size_t length = read_length(at);
    at += length;
  }
  const std::size_t length = read_length(at);
  return {reinterpret_cast<const char*>(at), length};
}

void SharedStrings::push_back(std::string_view text) {
  if (count_ % kStride == 0) marks_.push_back(bytes_.size());
  append_length(bytes_, text.size());
  bytes_.append(text);
  ++count_;
}

void SharedStrings::reserve(std::size_t count) {
  marks_.reserve(count / kStride + 1);
  bytes_.reserve(count * 2);
}

Result<SharedStrings> read_shared_strings(const container::OoxmlContainer& package, const std::string& part) {
  SharedStrings out;
  auto text = container::PartText::open(package, part);
  if (!text) {
    if (text.error().kind() == Error::Kind::MissingComponent) return out;
    return make_error(std::move(text.error()));
  }
  auto pass = text->reader(decode::ReadSettings::Verbatim);
  if (!pass) return make_error(std::move(pass.error()));
  if (auto read = read_items(*pass->reader, text->size(), out); !read) {
    // Read whole, a part's damage or bad encoding is met before its XML; read in pieces, an XML fault
    // may come first, and the damage further on still wins.
    if (pass->stream) {
      if (auto rest = pass->stream->drain(); !rest) return make_error(std::move(rest.error()));
    }
    return make_error(decode::too_deep_in(read.error(), part));
  }
  return out;
}

}  // namespace quarn::xlsx
