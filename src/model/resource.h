// Embedded pictures and media with their properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::model {

enum class ResourceType : std::uint8_t { Image, Audio, Video, Chart, Ole, Other };
enum class ResourceRole : std::uint8_t { Primary, Alternate, Layer };

struct Resource {
  ResourceType resource_type = ResourceType::Other;
  std::optional<std::string> filename;
  std::optional<std::string> mime_type;
  std::size_t size = 0;  // length of data
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> alt_text;
  ResourceRole role = ResourceRole::Primary;
  std::optional<std::string> companion_of;
  std::vector<std::uint8_t> data;  // never part of the JSON form

  friend bool operator==(const Resource&, const Resource&) = default;
};

}  // namespace quarn::model
