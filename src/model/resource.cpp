// Resource constructors, the media table and pixel sizes sniffed from image headers.
#include "model/resource.h"

#include <array>
#include <cstdlib>

#include "decode/endian.h"

namespace quarn::model {
namespace {

// Extensions are lowercase and each appears once, so extension_entry finds at most one row. Where
// extensions share a media type, the row listed first is the one suggested_filename picks:
// image/jpeg gives "jpg", image/vnd.ms-photo gives "wdp".
constexpr std::array<MediaEntry, 24> kMediaTable{{
    {"png", ResourceType::Image, "image/png"},
    {"jpg", ResourceType::Image, "image/jpeg"},
    {"jpeg", ResourceType::Image, "image/jpeg"},
    {"gif", ResourceType::Image, "image/gif"},
    {"bmp", ResourceType::Image, "image/bmp"},
    {"tiff", ResourceType::Image, "image/tiff"},
    {"tif", ResourceType::Image, "image/tiff"},
    {"webp", ResourceType::Image, "image/webp"},
    {"svg", ResourceType::Image, "image/svg+xml"},
    {"wmf", ResourceType::Image, "image/x-wmf"},
    {"emf", ResourceType::Image, "image/x-emf"},
    {"wdp", ResourceType::Image, "image/vnd.ms-photo"},
    {"hdp", ResourceType::Image, "image/vnd.ms-photo"},
    {"jxr", ResourceType::Image, "image/vnd.ms-photo"},
    {"mp3", ResourceType::Audio, "audio/mpeg"},
    {"wav", ResourceType::Audio, "audio/wav"},
    {"ogg", ResourceType::Audio, "audio/ogg"},
    {"m4a", ResourceType::Audio, "audio/mp4"},
    {"wma", ResourceType::Audio, "audio/x-ms-wma"},
    {"mp4", ResourceType::Video, "video/mp4"},
    {"avi", ResourceType::Video, "video/x-msvideo"},
    {"mov", ResourceType::Video, "video/quicktime"},
    {"wmv", ResourceType::Video, "video/x-ms-wmv"},
    {"webm", ResourceType::Video, "video/webm"},
}};

// Every read below is checked against the length by its caller.
using decode::be16;
using decode::be32;
using decode::le16;
// The magnitude of a little-endian signed 32-bit value; the most negative value has one too.
std::uint32_t le32_magnitude(std::span<const std::uint8_t> b, std::size_t at) {
  // Widening to 64 bits before negating keeps the most negative value defined: -2147483648 becomes
  // 2147483648, which still fits the unsigned result. A BMP may store its height as a negative
  // number.
  std::int64_t v = static_cast<std::int32_t>(decode::le32(b, at));
  return static_cast<std::uint32_t>(v < 0 ? -v : v);
}

// A zero side counts as no usable size, so the caller gets nothing rather than a size of 0 by N.
std::optional<PixelSize> sized(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return PixelSize{width, height};
}

bool starts_with(std::span<const std::uint8_t> b, std::string_view prefix) {
  if (b.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (b[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  return true;
}

// Walks the segments from offset 2, past the start marker the caller checked, until one gives the
// size. A 0xFF fill byte advances one byte, standalone markers advance two, and any other segment
// skips its two marker bytes plus its stored length: a length of 16 at p=2 moves p to 20. A byte
// other than 0xFF where a marker should be, or bytes cut short, give nothing.
std::optional<PixelSize> jpeg_dimensions(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  std::size_t p = 2;
  while (p < n) {
    if (b[p] != 0xFF || p + 1 >= n) return std::nullopt;
    std::uint8_t m = b[p + 1];
    if (m == 0xFF) {
      p += 1;
    } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // The header must reach p+8 so that both 16-bit reads stay inside the bytes; the height is
      // read at p+5 and the width at p+7.
      if (p + 9 > n) return std::nullopt;
      return sized(be16(b, p + 7), be16(b, p + 5));
    } else if ((m >= 0xD0 && m <= 0xD9) || m == 0x01) {
      p += 2;
    } else {
      if (p + 4 > n) return std::nullopt;
      p += 2 + be16(b, p + 2);
    }
  }
  return std::nullopt;
}

// Only the text after the last dot counts: "image1.JPG" gives "JPG", "archive." gives an empty
// extension with found set, which extension_entry rejects, and "README" gives found false.
std::string_view extension_of(std::string_view filename, bool* found) {
  std::size_t dot = filename.rfind('.');
  *found = dot != std::string_view::npos;
  return *found ? filename.substr(dot + 1) : std::string_view{};
}

}  // namespace

std::span<const MediaEntry> media_table() { return kMediaTable; }

// A linear scan that folds only ASCII A-Z to lowercase, so "JPG" and "Jpg" both find the jpg row.
// An entry of a different length is skipped before any characters are compared.
const MediaEntry* extension_entry(std::string_view extension) {
  if (extension.empty()) return nullptr;
  for (const MediaEntry& e : kMediaTable) {
    if (e.extension.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < extension.size() && same; ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == e.extension[i];
    }
    if (same) return &e;
  }
  return nullptr;
}

std::optional<PixelSize> image_dimensions(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  // The signature alone is not enough: a PNG is sized only when its first chunk is IHDR, whose
  // width and height sit at offsets 16 and 20. Input of 16 to 23 bytes with that header gives
  // nothing.
  if (n >= 16 && starts_with(b, kPng) && b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R') {
    if (n < 24) return std::nullopt;
    return sized(be32(b, 16), be32(b, 20));
  }
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) {
    if (n < 10) return std::nullopt;
    return sized(le16(b, 6), le16(b, 8));
  }
  if (starts_with(b, "BM")) {
    if (n < 26) return std::nullopt;
    return sized(le32_magnitude(b, 18), le32_magnitude(b, 22));
  }
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_dimensions(b);
  return std::nullopt;
}

// For "word/media/image1.JPG" the file name is "image1.JPG", the type Image and the media type
// image/jpeg. The size and pixel size are taken from the bytes before they are moved into data.
Resource Resource::from_part(std::string_view part_name, std::vector<std::uint8_t> bytes) {
  Resource r;
  std::size_t slash = part_name.rfind('/');
  std::string_view filename = slash == std::string_view::npos ? part_name : part_name.substr(slash + 1);
  bool has_extension = false;
  std::string_view extension = extension_of(filename, &has_extension);
  if (const MediaEntry* e = has_extension ? extension_entry(extension) : nullptr) {
    r.resource_type = e->resource_type;
    r.mime_type = std::string(e->mime_type);
  } else {
    r.resource_type = ResourceType::Other;
  }
  r.filename = std::string(filename);
  r.size = bytes.size();
  if (auto px = image_dimensions(bytes)) {
    r.width = px->width;
    r.height = px->height;
  }
  r.data = std::move(bytes);
  return r;
}

Resource Resource::image(std::vector<std::uint8_t> bytes, std::optional<std::string> filename) {
  Resource r;
  r.resource_type = ResourceType::Image;
  if (filename) {
    bool has_extension = false;
    // The extension is a view into the caller's file name, so it is looked up before that string
    // is moved into r.filename.
    std::string_view extension = extension_of(*filename, &has_extension);
    if (const MediaEntry* e = has_extension ? extension_entry(extension) : nullptr) r.mime_type = std::string(e->mime_type);
  }
  r.filename = std::move(filename);
  r.size = bytes.size();
  if (auto px = image_dimensions(bytes)) {
    r.width = px->width;
    r.height = px->height;
  }
  r.data = std::move(bytes);
  return r;
}

// An Image with no media type, or one not in the table, gets "png". Otherwise the first table row
// with that media type supplies the extension, so id "rId5" with image/jpeg gives "rId5.jpg".
// Other types ignore the media type.
std::string Resource::suggested_filename(std::string_view id) const {
  if (filename) return *filename;
  std::string_view extension = "bin";
  switch (resource_type) {
    case ResourceType::Image:
      extension = "png";
      if (mime_type) {
        for (const MediaEntry& e : kMediaTable) {
          if (e.mime_type == *mime_type) {
            extension = e.extension;
            break;
          }
        }
      }
      break;
    case ResourceType::Audio: extension = "mp3"; break;
    case ResourceType::Video: extension = "mp4"; break;
    case ResourceType::Chart: extension = "png"; break;
    case ResourceType::Ole:
    case ResourceType::Other: extension = "bin"; break;
  }
  std::string out(id);
  out += '.';
  out += extension;
  return out;
}

}  // namespace quarn::model
