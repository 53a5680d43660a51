// Resource constructors, the media table, header sniffing and suggested file names.
#include <gtest/gtest.h>

#include "model/resource.h"

namespace quarn::model {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low eight bits of each int, so characters and hex values can be mixed in one list.
Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// Writes the PNG signature and an IHDR chunk header of length 13, then width and height as 32-bit
// big-endian values, high byte first. That makes 24 bytes in all.
Bytes png(std::uint32_t w, std::uint32_t h) {
  Bytes b = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  return b;
}

// Writes "BM", the width as 32-bit little-endian at offset 18, and the height at 22. The default
// size of 26 ends just after the height. A smaller size leaves out the height bytes that would
// fall past the end.
Bytes bmp(std::int32_t w, std::int32_t h, std::size_t size = 26) {
  Bytes b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    b[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i));
    if (22 + i < static_cast<int>(size)) b[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(h) >> (8 * i));
  }
  return b;
}

// Start-of-frame segment: FF m, length 17, precision, height, width.
Bytes sof(int marker, int h, int w) { return bytes({0xFF, marker, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255}); }

// Appends the parts in the order given.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// image_dimensions reads the size from the header and returns nullopt when the data is cut short,
// the width is zero, the chunk is not IHDR or the signature is unknown. GIF sizes are 16-bit
// little-endian after six bytes: 0x2C,0x01 is 300 and 0xC8,0x00 is 200. A top-down BMP's negative
// height comes back as its magnitude, so INT32_MIN gives 2147483648.
TEST(Resource, ImageDimensions) {
  const Bytes soi = bytes({0xFF, 0xD8});
  // A segment of length 4: the two length bytes plus two data bytes, which the JPEG scan must skip
  // by length.
  const Bytes dht = bytes({0xFF, 0xC4, 0, 4, 1, 2});
  struct Case {
    const char* name;
    Bytes data;
    std::optional<PixelSize> size;
  };
  Bytes short_png = png(3, 4);
  // Twenty bytes end before the width and height fields.
  short_png.resize(20);
  Bytes other_chunk = png(3, 4);
  // Byte 12 is the first letter of the chunk type, so the chunk is no longer IHDR.
  other_chunk[12] = 'X';
  // The JPEG cases show the scan skipping segments by their length, a lone 0xFF fill byte, and the
  // standalone markers 0xD0 and 0x01. It reads height then width from a C0, C1 or C2 frame. A
  // non-0xFF byte where a marker belongs gives nullopt. So do a frame or segment header cut short
  // and a segment length running past the end.
  const Case cases[] = {
      {"png", png(640, 480), PixelSize{640, 480}},
      {"png width 0", png(0, 480), std::nullopt},
      {"png cut before size", short_png, std::nullopt},
      {"png other chunk", other_chunk, std::nullopt},
      {"gif", bytes({'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x01, 0xC8, 0x00}), PixelSize{300, 200}},
      {"gif87a", bytes({'G', 'I', 'F', '8', '7', 'a', 1, 0, 2, 0}), PixelSize{1, 2}},
      {"gif of 9 bytes", bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 2}), std::nullopt},
      {"bmp top-down", bmp(100, -300), PixelSize{100, 300}},
      {"bmp of 25 bytes", bmp(100, 300, 25), std::nullopt},
      {"bmp most negative height", bmp(1, INT32_MIN), PixelSize{1, 2147483648u}},
      {"jpeg baseline", cat({soi, sof(0xC0, 480, 640)}), PixelSize{640, 480}},
      {"jpeg progressive after dht and fill", cat({soi, dht, bytes({0xFF}), sof(0xC2, 10, 20)}), PixelSize{20, 10}},
      {"jpeg restart markers skipped", cat({soi, bytes({0xFF, 0xD0, 0xFF, 0x01}), sof(0xC1, 5, 6)}), PixelSize{6, 5}},
      {"jpeg stray byte", cat({soi, bytes({0x00}), sof(0xC0, 1, 1)}), std::nullopt},
      {"jpeg frame cut short", cat({soi, bytes({0xFF, 0xC0, 0, 17, 8, 0, 1, 0})}), std::nullopt},
      {"jpeg segment length past end", cat({soi, bytes({0xFF, 0xE0, 0xFF, 0xFF, 0})}), std::nullopt},
      {"jpeg segment header cut", cat({soi, bytes({0xFF, 0xE0, 0})}), std::nullopt},
      {"jpeg two bytes", soi, std::nullopt},
      {"unknown", bytes({1, 2, 3}), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image_dimensions(c.data), c.size);
  }
}

TEST(Resource, ExtensionEntry) {
  // The media table holds 24 entries.
  ASSERT_EQ(media_table().size(), 24u);
  struct Case {
    const char* ext;
    const char* mime;  // nullptr: not found
  };
  // Lookup ignores case but needs the bare extension exactly, with no dot or trailing space; "jpe"
  // is not in the table.
  const Case cases[] = {{"PNG", "image/png"}, {"Png", "image/png"}, {"jpeg", "image/jpeg"}, {"webm", "video/webm"},
                        {".png", nullptr},    {"png ", nullptr},      {"jpe", nullptr},         {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const MediaEntry* e = extension_entry(c.ext);
    if (c.mime == nullptr) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->mime_type, c.mime);
    }
  }
}

// from_part keeps the part name after the last '/' as the file name and takes the type and media
// type from its extension. Without an extension, with an empty one, or for "photo.tar.gz", it
// gives Other and no media type. Size and data come from the 24 bytes of png(2, 3).
TEST(Resource, FromPart) {
  struct Case {
    const char* part;
    std::string filename;
    ResourceType type;
    std::optional<std::string> mime;
  };
  const Case cases[] = {
      {"word/media/image1.PNG", "image1.PNG", ResourceType::Image, "image/png"},
      {"media/clip", "clip", ResourceType::Other, std::nullopt},
      {"media/clip.", "clip.", ResourceType::Other, std::nullopt},
      {"photo.tar.gz", "photo.tar.gz", ResourceType::Other, std::nullopt},
      {"ppt/media/media1.m4a", "media1.m4a", ResourceType::Audio, "audio/mp4"},
      {"media/", "", ResourceType::Other, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Resource r = Resource::from_part(c.part, png(2, 3));
    EXPECT_EQ(r.filename, c.filename);
    EXPECT_EQ(r.resource_type, c.type);
    EXPECT_EQ(r.mime_type, c.mime);
    EXPECT_EQ(r.size, 24u);
    EXPECT_EQ(r.data.size(), 24u);
    EXPECT_EQ(r.width, 2u);  // sniffed whatever the type
    EXPECT_EQ(r.height, 3u);
    EXPECT_EQ(r.role, ResourceRole::Primary);
    EXPECT_FALSE(r.alt_text || r.companion_of);
  }
}

// Resource::image sets the Image type whatever the name says and takes the media type from the
// name's extension, so "song.mp3" gets an audio one. Without a name, only the type and the byte
// count are set.
TEST(Resource, Image) {
  Resource none = Resource::image(bytes({1, 2}), std::nullopt);
  EXPECT_EQ(none.resource_type, ResourceType::Image);
  EXPECT_FALSE(none.mime_type || none.filename || none.width || none.height);
  EXPECT_EQ(none.size, 2u);
  Resource jpg = Resource::image(Bytes{}, "pic.JPG");
  EXPECT_EQ(jpg.mime_type, "image/jpeg");
  EXPECT_EQ(jpg.filename, "pic.JPG");
  EXPECT_EQ(Resource::image(Bytes{}, "song.mp3").mime_type, "audio/mpeg");
  EXPECT_EQ(Resource::image(Bytes{}, "song.mp3").resource_type, ResourceType::Image);
}

// A file name that is present, even an empty one, is returned as is. Otherwise an Image takes the
// extension of the first table row for its media type, even an audio type. A media type that
// matches no row, such as "Image/PNG", or no media type at all, falls back on the resource type's
// default. Video gives mp4 even for video/webm, Audio mp3, Chart png, and Ole and Other bin.
TEST(Resource, SuggestedFilename) {
  auto make = [](ResourceType t, std::optional<std::string> mime, std::optional<std::string> filename) {
    Resource r;
    r.resource_type = t;
    r.mime_type = std::move(mime);
    r.filename = std::move(filename);
    return r;
  };
  struct Case {
    const char* name;
    Resource r;
    const char* id;
    std::string out;
  };
  const Case cases[] = {
      {"audio", make(ResourceType::Audio, std::nullopt, std::nullopt), "rId7", "rId7.mp3"},
      {"png", make(ResourceType::Image, "image/png", std::nullopt), "image3", "image3.png"},
      {"jpeg first row", make(ResourceType::Image, "image/jpeg", std::nullopt), "i", "i.jpg"},
      {"tiff first row", make(ResourceType::Image, "image/tiff", std::nullopt), "i", "i.tiff"},
      {"photo first row", make(ResourceType::Image, "image/vnd.ms-photo", std::nullopt), "i", "i.wdp"},
      {"image labelled audio", make(ResourceType::Image, "audio/mp4", std::nullopt), "i", "i.m4a"},
      {"media type case matters", make(ResourceType::Image, "Image/PNG", std::nullopt), "i", "i.png"},
      {"image without media type", make(ResourceType::Image, std::nullopt, std::nullopt), "i", "i.png"},
      {"video", make(ResourceType::Video, "video/webm", std::nullopt), "v", "v.mp4"},
      {"chart", make(ResourceType::Chart, std::nullopt, std::nullopt), "c", "c.png"},
      {"ole", make(ResourceType::Ole, std::nullopt, std::nullopt), "o", "o.bin"},
      {"other", make(ResourceType::Other, std::nullopt, std::nullopt), "x", "x.bin"},
      {"file name kept", make(ResourceType::Image, "image/png", "a.gif"), "x", "a.gif"},
      {"empty file name kept", make(ResourceType::Image, "image/png", ""), "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.r.suggested_filename(c.id), c.out);
  }
}

}  // namespace
}  // namespace quarn::model
