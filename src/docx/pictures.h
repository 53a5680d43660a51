// Pictures in paragraphs: DrawingML blips and legacy VML image data as inline images.
#pragma once

#include <optional>
#include <string>

#include "decode/xml_reader.h"
#include "model/paragraph.h"

namespace quarn::docx {

// The "descr" attribute (no prefix; first occurrence) of a drawing's "wp:docPr", normalized as an
// attribute value (references resolved, white-space characters made spaces). None when missing or
// blank; otherwise the value untrimmed.
std::optional<std::string> drawing_description(const decode::XmlEvent& tag);

// An "a:blip": the raw value of its first "r:embed" names the picture (an empty value gives an empty
// id) and `description` becomes the alt text. None without "r:embed".
std::optional<model::InlineImage> blip_image(const decode::XmlEvent& tag, const std::optional<std::string>& description);

// A VML "v:imagedata" or "v:fill": the last "r:id" names the picture, the last "o:title" (raw, an empty
// one included) is the alt text. None without "r:id".
std::optional<model::InlineImage> vml_inline_image(const decode::XmlEvent& tag);

}  // namespace quarn::docx
