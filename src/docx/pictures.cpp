// Pictures in paragraphs.
#include "docx/pictures.h"

#include "decode/text.h"
#include "text/chars.h"

namespace quarn::docx {

std::optional<std::string> drawing_description(const decode::XmlEvent& tag) {
  auto raw = tag.attr("descr");
  if (!raw) return std::nullopt;
  // The blank test runs on the normalized value, so a description made only of white-space
  // characters gives none.
  std::string value = decode::attr_value(*raw);
  if (text::is_blank(value)) return std::nullopt;
  return value;
}

std::optional<model::InlineImage> blip_image(const decode::XmlEvent& tag, const std::optional<std::string>& description) {
  auto embed = tag.attr("r:embed");
  if (!embed) return std::nullopt;
  model::InlineImage image;
  image.resource_id = std::string(*embed);
  // The description is copied as given, so a missing one leaves the image without alt text.
  image.alt_text = description;
  return image;
}

std::optional<model::InlineImage> vml_inline_image(const decode::XmlEvent& tag) {
  std::optional<std::string_view> id;
  std::optional<std::string_view> title;
  // Every attribute is visited, so a repeated "r:id" or "o:title" overrides the one before it,
  // whereas attr() in the other readers takes the first.
  for (const decode::XmlAttribute& attr : tag.attributes()) {
    if (attr.name == "r:id") id = attr.value;
    if (attr.name == "o:title") title = attr.value;
  }
  if (!id) return std::nullopt;
  model::InlineImage image;
  image.resource_id = std::string(*id);
  if (title) image.alt_text = std::string(*title);
  return image;
}

}  // namespace quarn::docx
