// Inline pictures: the picture description (PICF) in the Data stream and the Office Drawing records
// behind it that hold the alternative text and the picture bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/bytes.h"

namespace quarn::doc::pictures {

struct Picture {
  std::vector<std::uint8_t> bytes;
  std::string extension;  // "png", "jpg", "emf", ...
  std::optional<std::string> alt_text;
};

// The picture whose PICF lies at `pic_location` in the Data stream, or none.
std::optional<Picture> read_picture(Bytes data, std::uint32_t pic_location);

// A BMP file built from a device-independent bitmap; none for input shorter than 20 bytes.
std::optional<std::vector<std::uint8_t>> bmp_from_dib(Bytes dib);

// The bytes of a metafile blip whose body is data[begin, end), inflated when stored compressed; none
// when the header or data lie outside the stream or cannot be decoded.
std::optional<std::vector<std::uint8_t>> metafile(Bytes data, std::size_t begin, std::size_t end,
                                                  std::uint16_t instance);

}  // namespace quarn::doc::pictures
