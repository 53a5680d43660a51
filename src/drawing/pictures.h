// Picture references of one XML part: the relationship ids of its pictures in document order, their
// alternative texts and companion pictures, and the id of a page or slide background picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decode/xml_reader.h"
#include "model/resource.h"

namespace quarn::drawing {

struct PictureRefs {
  // Ids of pictures and their companions in document order; an id met twice is listed twice.
  std::vector<std::string> ordered_ids;
  // Companion id to (role, id of the picture it accompanies); a later entry replaces an earlier one.
  std::unordered_map<std::string, std::pair<model::ResourceRole, std::string>> companions;
  // Picture id to alternative text; the first text recorded for an id stays.
  std::unordered_map<std::string, std::string> descriptions;
};

// Collects the picture references of a part (DrawingML "blip" and its "svgBlip"/"imgLayer" companions,
// descriptions from "docPr"/"cNvPr"). An ill-formed part yields what was found before the fault; only a
// part nested too deep fails (decode::is_too_deep), as every reader refuses it.
Result<PictureRefs> scan_pictures(std::string_view xml);
// The same over the events `reader` has still to give, without the look for "blip" first (a reader of
// pieces has no whole text to look in; its caller looks as it reads).
Result<PictureRefs> scan_pictures(decode::XmlReader& reader);

// The relationship id of the background picture ("blip" embed, or VML "imagedata"/"fill" id inside a
// "background" or "bg" element), or nothing. Never fails.
std::optional<std::string> background_picture(std::string_view xml);
// The same over the events `reader` has still to give, without the look for "bg" or "background" first.
std::optional<std::string> background_picture(decode::XmlReader& reader);

// Value of the first attribute of `tag` whose local name is `local`, normalized as an attribute value,
// or nothing when there is none.
std::optional<std::string> attr(const decode::XmlEvent& tag, std::string_view local);

}  // namespace quarn::drawing
