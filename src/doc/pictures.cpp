// PICF, shape container (alternative text), blip store entry and blip decoding.
#include "doc/pictures.h"

#include <zlib.h>

#include <algorithm>

namespace quarn::doc::pictures {
namespace {

constexpr std::size_t kMaxMetafile = 0x4000000;  // 64 MiB of inflated metafile at most

// An Office Drawing record header as it lies in the stream: a 16-bit field whose low 4 bits are
// the version and upper 12 bits the instance, then the 16-bit record type, then the byte length of
// the body that follows the 8 header bytes.
struct Header {
  std::uint16_t ver_instance = 0;
  std::uint16_t type = 0;
  std::uint32_t len = 0;
  std::uint16_t instance() const { return ver_instance >> 4; }
};

// Reads the 8 header bytes at `at` with no bounds check, so each caller first makes sure 8 bytes
// fit there.
Header header_at(Bytes d, std::size_t at) { return {u16(d, at), u16(d, at + 2), u32(d, at + 4)}; }

// The alternative text (property 0x0381) of a shape container's property tables, or none.
std::optional<std::string> alt_text_in(Bytes d, std::size_t begin, std::size_t end) {
  std::size_t at = begin;
  while (fits(d, at, 8)) {
    const Header child = header_at(d, at);
    // Summed in 64 bits so a huge length cannot wrap; a child running past the container ends the
    // search with no text.
    const std::uint64_t child_end = std::uint64_t{at} + 8 + child.len;
    if (child_end > end) return std::nullopt;
    // In a property table record the instance is the property count. Each property is 6 bytes
    // (16-bit id, 32-bit operand), and the data of complex properties follows the table in
    // property order, so `complex` starts just past the table and moves on by each earlier complex
    // operand.
    if (child.type == 0xF00B || child.type == 0xF122) {
      const std::size_t count = child.instance();
      std::uint64_t complex = std::uint64_t{at} + 8 + 6 * std::uint64_t{count};
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t prop = at + 8 + 6 * i;
        if (!fits(d, prop, 6)) return std::nullopt;
        const std::uint16_t id = u16(d, prop);
        const bool is_complex = (id & 0x8000) != 0;
        const std::uint32_t operand = u32(d, prop + 2);
        // Only the low 14 bits name the property; bit 15 marks it complex, and then its operand is
        // the byte length of its data.
        if ((id & 0x3FFF) != 0x0381) {
          if (is_complex) complex += operand;
          continue;
        }
        if (!is_complex) continue;
        // The text is cut at the record's end; when it trims to nothing, the search goes on
        // through later properties and records.
        const std::uint64_t stop = std::min<std::uint64_t>(complex + operand, child_end);
        if (complex >= stop || stop > d.size()) return std::nullopt;
        std::string text;
        append_utf16le(text, d.subspan(complex, stop - complex), true);
        std::string trimmed = trim_space(text);
        if (!trimmed.empty()) return trimmed;
        complex += operand;
      }
    }
    at = static_cast<std::size_t>(child_end);
  }
  return std::nullopt;
}

// The picture of a blip record at `at` (its header inside the stream, its body within `limit`).
std::optional<Picture> blip(Bytes d, std::size_t at) {
  const Header h = header_at(d, at);
  // The low instance bit says the body holds a second 16-byte identifier; it is masked off before
  // matching, so instance 0x6E1 with type 0xF01E still gives "png".
  const std::uint16_t inst = h.instance() & ~std::uint16_t{1};
  const bool two_uids = (h.instance() & 1) != 0;
  const std::size_t body = at + 8;
  const std::size_t end = body + h.len;
  const char* ext = nullptr;
  bool raster = true;
  // A type is accepted only with its listed instance; any other pair, or an unknown type, gives no
  // picture.
  switch (h.type) {
    case 0xF01A: if (inst == 0x3D4) { ext = "emf"; raster = false; } break;
    case 0xF01B: if (inst == 0x216) { ext = "wmf"; raster = false; } break;
    case 0xF01D:
    case 0xF02A: if (inst == 0x46A || inst == 0x6E2) ext = "jpg"; break;
    case 0xF01E: if (inst == 0x6E0) ext = "png"; break;
    case 0xF01F: if (inst == 0x7A8) ext = "bmp"; break;
    case 0xF029: if (inst == 0x6E4) ext = "tif"; break;
    default: break;
  }
  if (!ext) return std::nullopt;
  Picture pic;
  pic.extension = ext;
  if (!raster) {
    auto bytes = metafile(d, body, end, h.instance());
    if (!bytes) return std::nullopt;
    pic.bytes = std::move(*bytes);
    return pic;
  }
  // Raster bodies put one or two 16-byte identifiers plus one more byte (17 or 33 bytes) before
  // the image; a DIB gets a BMP file header, the other formats are copied as stored.
  const std::size_t prefix = two_uids ? 33 : 17;
  if (h.len < prefix) return std::nullopt;
  const Bytes raw = d.subspan(body + prefix, h.len - prefix);
  if (h.type == 0xF01F) {
    auto bmp = bmp_from_dib(raw);
    if (!bmp) return std::nullopt;
    pic.bytes = std::move(*bmp);
  } else {
    pic.bytes.assign(raw.begin(), raw.end());
  }
  return pic;
}

// Least significant byte first, as BMP headers store their fields.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bmp_from_dib(Bytes dib) {
  if (dib.size() < 20) return std::nullopt;
  const std::uint32_t bi_size = u32(dib, 0);
  const std::uint16_t bit_count = u16(dib, 14);
  const std::uint32_t compression = u32(dib, 16);
  const std::uint32_t clr_used = dib.size() >= 36 ? u32(dib, 32) : 0;
  std::uint64_t palette = clr_used;
  if (palette == 0 && bit_count >= 1 && bit_count <= 8) palette = std::uint64_t{1} << bit_count;
  // The pixel data offset is the 14-byte file header, the info header and 4 bytes per palette
  // entry; an 8-bit DIB with a 40-byte header and no colour count gets 256 entries: 14 + 40 + 1024
  // = 1078.
  std::uint64_t offset = 14 + std::uint64_t{bi_size} + 4 * palette;
  // With compression 3 and a 40-byte header, three 4-byte colour masks follow the header, hence 12
  // more bytes.
  if (compression == 3 && bi_size == 40) offset += 12;
  std::vector<std::uint8_t> out;
  out.reserve(dib.size() + 14);
  out.push_back('B');
  out.push_back('M');
  // The file size field counts the DIB plus the 14-byte file header.
  put32(out, static_cast<std::uint32_t>(dib.size() + 14));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(offset));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> metafile(Bytes d, std::size_t begin, std::size_t end,
                                                  std::uint16_t instance) {
  // The metafile header follows one or two 16-byte identifiers, chosen by the instance's low bit;
  // in it the uncompressed size is at 0, the stored size at 28 and the compression byte at 32,
  // with the stored data from byte 34.
  const std::uint64_t h = std::uint64_t{begin} + ((instance & 1) ? 32 : 16);
  if (h + 4 > d.size() || h + 32 >= d.size() || end < h + 34) return std::nullopt;
  const std::uint32_t cb_size = u32(d, h);
  const std::uint32_t cb_save = u32(d, h + 28);
  const std::uint8_t compression = d[h + 32];
  const std::uint64_t from = h + 34;
  // The stored size is cut at the blip's end, so a size claiming more reads only what the record
  // holds.
  const std::uint64_t to = std::min<std::uint64_t>(from + cb_save, end);
  if (to > d.size()) return std::nullopt;
  const Bytes stored = d.subspan(from, to - from);
  std::vector<std::uint8_t> out;
  // 0xFE means stored as is and 0 a zlib stream to inflate; any other value gives none.
  if (compression == 0xFE) {
    out.assign(stored.begin(), stored.end());
  } else if (compression == 0) {
    out.reserve(std::min<std::size_t>(cb_size, kMaxMetafile));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(stored.data());
    z.avail_in = static_cast<uInt>(stored.size());
    std::uint8_t chunk[16384];
    int rc = Z_OK;
    // Inflates 16 KiB at a time and keeps at most kMaxMetafile bytes; once that many are kept the
    // loop ends and the output so far is returned, cut short.
    while (rc != Z_STREAM_END && out.size() < kMaxMetafile) {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      // Any zlib error gives none; inflateEnd runs on every path after a successful init so its
      // state is released.
      if (rc != Z_OK && rc != Z_STREAM_END) {
        inflateEnd(&z);
        return std::nullopt;
      }
      const std::size_t got = sizeof chunk - z.avail_out;
      out.insert(out.end(), chunk, chunk + std::min(got, kMaxMetafile - out.size()));
      if (got == 0 && rc != Z_STREAM_END && z.avail_in == 0) break;  // input ended early
    }
    inflateEnd(&z);
  } else {
    return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<Picture> read_picture(Bytes d, std::uint32_t p) {
  if (!fits(d, p, 8)) return std::nullopt;
  // The PICF's first 32-bit field is its total size and bounds every drawing record read after it;
  // the 16-bit field at 4 is its header size, where those records begin.
  const std::uint32_t lcb = u32(d, p);
  const std::uint64_t limit = std::uint64_t{p} + lcb;
  if (limit > d.size()) return std::nullopt;
  std::uint64_t at = std::uint64_t{p} + u16(d, p + 4);
  // When the 16-bit field at 6 is 0x66, a one-byte length and that many bytes follow the header
  // and are skipped.
  if (i16(d, p + 6) == 0x66) {
    if (at >= d.size()) return std::nullopt;
    at += 1 + std::uint64_t{d[at]};
  }
  std::optional<std::string> alt;
  std::optional<Picture> found;
  while (fits(d, at, 8)) {
    const Header h = header_at(d, static_cast<std::size_t>(at));
    const std::uint64_t rec_end = at + 8 + h.len;
    if (rec_end > limit) break;
    // Only the first shape container's text and the first blip store entry's picture are kept; a
    // record passing the PICF's end stops the walk.
    if (h.type == 0xF004 && !alt) {
      alt = alt_text_in(d, static_cast<std::size_t>(at + 8), static_cast<std::size_t>(rec_end));
    } else if (h.type == 0xF007 && !found) {
      // In a blip store entry the byte at body offset 33 is a name length; the name follows the
      // 36-byte fixed part and the blip follows the name, e.g. length 10 puts the blip at body
      // offset 46. It is decoded only when it lies wholly inside the entry.
      const std::uint64_t name_len_at = at + 8 + 33;
      if (name_len_at < d.size()) {
        const std::uint64_t embedded = at + 8 + 36 + d[name_len_at];
        if (fits(d, embedded, 8)) {
          const Header b = header_at(d, static_cast<std::size_t>(embedded));
          if (embedded + 8 + b.len <= rec_end) found = blip(d, static_cast<std::size_t>(embedded));
        }
      }
    }
    at = rec_end;
  }
  // Alternative text is attached only to a found picture; text without a picture gives none.
  if (found) found->alt_text = std::move(alt);
  return found;
}

}  // namespace quarn::doc::pictures
