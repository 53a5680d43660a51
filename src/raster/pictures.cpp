// Pictures of picture fills: the blip's relationship resolved by the part that holds it, the part
// read and decoded once per rendering (PNG and JPEG), failures remembered.
#include <bit>
#include <cstring>

#include <png.h>
#include <turbojpeg.h>

#include "raster/painter.h"
#include "raster/xml.h"

namespace quarn::raster {

namespace {

// Pictures larger than this on either side are refused before their pixels are allocated.
constexpr std::uint32_t kMaxPictureSide = 16384;

// Cairo's 32-bit pixels are native-endian words; the byte orders below assume a little-endian host.
static_assert(std::endian::native == std::endian::little);

// A surface of the picture's size whose rows are exactly width x 4 bytes, or nothing.
std::optional<Picture> make_picture(int width, int height) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  if (cairo_image_surface_get_stride(surface.get()) != width * 4) return std::nullopt;
  cairo_surface_flush(surface.get());
  return Picture{std::move(surface), width, height};
}

// PNG pixels are decoded straight into the surface, as straight-alpha RGBA bytes, then turned into
// premultiplied words in place: no second copy of the picture is made.
std::optional<Picture> decode_png(const std::vector<std::uint8_t>& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide || image.height > kMaxPictureSide) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  auto picture = make_picture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!picture) {
    png_image_free(&image);
    return std::nullopt;
  }
  unsigned char* data = cairo_image_surface_get_data(picture->surface.get());
  if (!png_image_finish_read(&image, nullptr, data, 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  const std::size_t count = std::size_t{image.width} * image.height;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* px = data + i * 4;
    const std::uint32_t a = px[3];
    const auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    const std::uint32_t word = (a << 24) | (pm(px[0]) << 16) | (pm(px[1]) << 8) | pm(px[2]);
    std::memcpy(px, &word, 4);
  }
  cairo_surface_mark_dirty(picture->surface.get());
  return picture;
}

// JPEG pixels are decoded straight into the surface in its byte order with opaque alpha.
std::optional<Picture> decode_jpeg(const std::vector<std::uint8_t>& bytes) {
  struct Handle {
    tjhandle h = tjInitDecompress();
    ~Handle() {
      if (h) tjDestroy(h);
    }
  } tj;
  if (!tj.h) return std::nullopt;
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                          &colorspace) != 0) {
    return std::nullopt;
  }
  if (width < 1 || height < 1 || width > static_cast<int>(kMaxPictureSide) || height > static_cast<int>(kMaxPictureSide)) {
    return std::nullopt;
  }
  auto picture = make_picture(width, height);
  if (!picture) return std::nullopt;
  unsigned char* data = cairo_image_surface_get_data(picture->surface.get());
  if (tjDecompress2(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), data, width, width * 4, height,
                    TJPF_BGRA, 0) != 0) {
    return std::nullopt;
  }
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) data[i * 4 + 3] = 255;
  cairo_surface_mark_dirty(picture->surface.get());
  return picture;
}

std::optional<Picture> decode(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
    return decode_png(bytes);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decode_jpeg(bytes);
  return std::nullopt;
}

}  // namespace

const RelMap* Painter::rels_for(const pugi::xml_node& node) const {
  const pugi::xml_node doc = node.root();
  for (const DrawingEntry& e : drawing_rels_) {
    if (doc == *e.doc) return &e.rels;
  }
  if (theme_ && doc == theme_.root()) return &part_rels_[3];  // pictures of background fill styles
  if (master_ && doc == master_.root()) return &part_rels_[2];
  if (layout_ && doc == layout_.root()) return &part_rels_[1];
  return &part_rels_[0];
}

std::optional<std::string> Painter::blip_image(const pugi::xml_node& fill_element) {
  const pugi::xml_node blip = child(fill_element, kNsA, "blip");
  if (!blip) return std::nullopt;
  const pugi::xml_attribute embed = attr_ns(blip, kNsR, "embed");
  if (!embed) return std::nullopt;
  const RelMap* rels = rels_for(fill_element);
  if (rels == nullptr) return std::nullopt;
  const auto target = rels->find(std::string_view(embed.value()));
  if (target == rels->end()) return std::nullopt;
  const std::string& path = target->second;
  auto cached = images.find(path);
  if (cached == images.end()) {
    std::optional<Picture> picture;
    if (auto bytes = package_.read_binary(path)) picture = decode(*bytes);
    cached = images.emplace(path, std::move(picture)).first;
  }
  if (!cached->second) return std::nullopt;
  return path;
}

}  // namespace quarn::raster
