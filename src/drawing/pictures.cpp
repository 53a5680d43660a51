// Picture reference and background scans over DrawingML and VML markup.
#include "drawing/pictures.h"

#include "decode/text.h"

namespace quarn::drawing {
namespace {

// True when `s` holds something other than Unicode white space.
bool has_content(std::string_view s) {
  // Walks the UTF-8 bytes, skipping ASCII space, the control bytes 0x09 to 0x0D and the listed
  // two- and three-byte sequences, and answers true at the first byte that starts anything else;
  // an empty or all-blank string gives false.
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
      ++i;
      continue;
    }
    std::string_view rest = s.substr(i);
    // Reads past the end as 0, so a sequence cut short at the end of `s` matches no blank form and
    // counts as content.
    auto at = [&](std::size_t k) { return k < rest.size() ? static_cast<unsigned char>(rest[k]) : 0; };
    if (b == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) {
      i += 2;
      continue;
    }
    // The lower bound on at(2) limits the first E2 80 form to third bytes 0x80 to 0x8A, alongside
    // the three single values listed.
    bool wide = (b == 0xE1 && at(1) == 0x9A && at(2) == 0x80) ||
                (b == 0xE2 && at(1) == 0x80 && (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF) &&
                 at(2) >= 0x80) ||
                (b == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) || (b == 0xE3 && at(1) == 0x80 && at(2) == 0x80);
    if (wide) {
      i += 3;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

// Matches the local name only, so any prefix or namespace is ignored and the first matching
// attribute wins.
std::optional<std::string> attr(const decode::XmlEvent& tag, std::string_view local) {
  for (const decode::XmlAttribute& a : tag.attributes()) {
    if (a.local_name() == local) return decode::attr_value(a.value);
  }
  return std::nullopt;
}

// The substring also occurs inside "svgBlip" and "buBlip", so parts holding only those still reach
// the scan.
Result<PictureRefs> scan_pictures(std::string_view xml) {
  // Every reference hangs on a "blip" element; a part without one needs no scan.
  if (xml.find("blip") == std::string_view::npos) return PictureRefs{};
  decode::XmlReader reader(xml, decode::ReadSettings::Trimmed);
  return scan_pictures(reader);
}

// `pending` holds the latest non-blank description waiting for the next blip, `current` the id of
// the open non-empty blip that companions attach to, and `in_bullet` marks a bullet picture, whose
// description is dropped.
Result<PictureRefs> scan_pictures(decode::XmlReader& reader) {
  PictureRefs refs;
  std::optional<std::string> pending;
  std::optional<std::string> current;
  bool in_bullet = false;
  for (;;) {
    auto ev = reader.next();
    // Only a nesting-depth failure is returned; any other read error ends the loop and keeps what
    // was collected so far.
    if (!ev && decode::is_too_deep(ev.error())) return make_error(ev.error());
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    if (ev->is_tag_open()) {
      std::string_view n = ev->local_name();
      bool is_start = ev->kind == decode::XmlEventKind::Start;
      if (n == "blip") {
        auto id = attr(*ev, "embed");
        // A blip without "embed" leaves `pending` for the next blip.
        if (!id) continue;
        if (pending) {
          if (!in_bullet && !refs.descriptions.contains(*id)) refs.descriptions.emplace(*id, std::move(*pending));
          pending.reset();
        }
        refs.ordered_ids.push_back(*id);
        // Only a start tag can enclose companions, so an empty blip leaves `current` as it was.
        if (is_start) current = std::move(*id);
      } else if (n == "docPr" || n == "cNvPr") {
        auto d = attr(*ev, "descr");
        if (d && has_content(*d)) pending = std::move(*d);
      } else if (n == "buBlip") {
        in_bullet = is_start;
      } else if (n == "drawing") {
        // A description met before a "drawing" element never reaches a picture inside it.
        pending.reset();
      } else if (n == "svgBlip" || n == "imgLayer") {
        auto id = attr(*ev, "embed");
        if (!id || !current) continue;
        refs.ordered_ids.push_back(*id);
        auto role = n == "svgBlip" ? model::ResourceRole::Alternate : model::ResourceRole::Layer;
        // A blip rId1 holding svgBlip rId2 gives ordered_ids [rId1, rId2] and companions rId2 →
        // (Alternate, rId1).
        refs.companions.insert_or_assign(std::move(*id), std::make_pair(role, *current));
      }
    } else if (ev->kind == decode::XmlEventKind::End) {
      std::string_view n = ev->local_name();
      // A shape that closes without a blip drops its unclaimed description.
      if (n == "sp" || n == "cxnSp" || n == "graphicFrame")
        pending.reset();
      else if (n == "blip")
        current.reset();
      else if (n == "buBlip")
        in_bullet = false;
    }
  }
  return refs;
}

std::optional<std::string> background_picture(std::string_view xml) {
  // Only a "background" or "bg" element can hold the picture.
  if (xml.find("bg") == std::string_view::npos && xml.find("background") == std::string_view::npos) return std::nullopt;
  decode::XmlReader reader(xml, decode::ReadSettings::Trimmed);
  return background_picture(reader);
}

// Returns the first id found inside any background element in reading order; a read error ends the
// search with nothing.
std::optional<std::string> background_picture(decode::XmlReader& reader) {
  bool inside = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == decode::XmlEventKind::Eof) return std::nullopt;
    std::string_view n = ev->local_name();
    if (!inside) {
      // An empty background tag has no children, so only a Start tag opens the search.
      if (ev->kind == decode::XmlEventKind::Start && (n == "background" || n == "bg")) inside = true;
      continue;
    }
    if (ev->is_tag_open()) {
      std::optional<std::string> id;
      // An element lacking the attribute leaves `id` empty and the scan goes on.
      if (n == "blip")
        id = attr(*ev, "embed");
      else if (n == "imagedata" || n == "fill")
        id = attr(*ev, "id");
      if (id) return id;
    } else if (ev->kind == decode::XmlEventKind::End && (n == "background" || n == "bg")) {
      // After a background closes, the scan looks for a later one.
      inside = false;
    }
  }
}

}  // namespace quarn::drawing
