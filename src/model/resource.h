// Embedded pictures and media with their properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::model {

enum class ResourceType : std::uint8_t { Image, Audio, Video, Chart, Ole, Other };
enum class ResourceRole : std::uint8_t { Primary, Alternate, Layer };

// The media bytes one document may keep, all its resources together. Picture and media parts are
// compressed already, so a package holds about as many bytes of them as it is large; past this
// budget an archive's entries claim sizes that only a bomb has, and what would pass it is left out.
inline constexpr std::size_t kMaxResourceBytes = std::size_t{512} << 20;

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

  // A resource from a package part: the file name is the text after the part name's last "/";
  // type and media type come from the media table by its extension (Other and none when not
  // found); the pixel size is sniffed from the bytes whatever the type.
  static Resource from_part(std::string_view part_name, std::vector<std::uint8_t> bytes);
  // A picture from raw bytes: always of type Image; the media type comes from the file name's
  // extension when one is given and found.
  static Resource image(std::vector<std::uint8_t> bytes, std::optional<std::string> filename);

  // The file name when present, else `id` with an extension chosen by type (and media type).
  std::string suggested_filename(std::string_view id) const;

  friend bool operator==(const Resource&, const Resource&) = default;
};

// One row of the media table.
struct MediaEntry {
  std::string_view extension;
  ResourceType resource_type;
  std::string_view mime_type;
};

// The 24 rows of the media table, in order; suggested_filename takes the first row of a media type.
std::span<const MediaEntry> media_table();

// The media-table row for an extension (ASCII letters compared without case; no leading dot), or
// nullptr when there is none.
const MediaEntry* extension_entry(std::string_view extension);

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The pixel size read from a PNG, GIF, BMP or JPEG header; nothing when the bytes are none of
// these, are cut short, or give a zero width or height.
std::optional<PixelSize> image_dimensions(std::span<const std::uint8_t> bytes);

}  // namespace quarn::model
