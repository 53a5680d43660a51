// Inline pictures: the PICF in the Data stream, alternative texts, blip kinds, DIBs and metafiles.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "doc/doc_test_support.h"
#include "doc/pictures.h"

namespace quarn::doc::testing {
namespace {

using model::Paragraph;

// The first 16-bit word packs the instance above a 4-bit version, then come the type and the
// 32-bit body length; instance 3 with version 3 gives 0x0033.
std::string record(std::uint16_t type, std::uint16_t instance, const std::string& body, std::uint16_t ver = 0) {
  std::string r;
  add16(r, static_cast<std::uint16_t>((instance << 4) | ver));
  add16(r, type);
  add32(r, static_cast<std::uint32_t>(body.size()));
  return r + body;
}

// Each unit takes two bytes and a zero unit ends the string, so u"name" gives 10 bytes, and the
// lengths stored from these sizes include the terminator.
std::string utf16(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) add16(out, u);
  add16(out, 0);
  return out;
}

// A shape container whose property table holds one complex property before the description.
std::string shape_with_alt(const std::u16string& alt) {
  // Entries are six bytes (16-bit id, 32-bit value) and complex data follows the whole table in
  // entry order, so the name's 10 bytes lie before the description while the simple property adds
  // none there.
  const std::string other = utf16(u"name");
  const std::string text = utf16(alt);
  std::string props;
  add16(props, 0x8380);  // wzName, complex
  add32(props, static_cast<std::uint32_t>(other.size()));
  add16(props, 0x0104);  // a simple property
  add32(props, 7);
  add16(props, 0x8381);  // wzDescription, complex
  add32(props, static_cast<std::uint32_t>(text.size()));
  return record(0xF004, 0, record(0xF00B, 3, props + other + text, 3), 0xF);
}

// The PNG signature, an IHDR chunk of length 13 holding width 5, height 7, bit depth 8 and colour
// type 2, and a four-byte trailer: 33 bytes that the resource must keep whole.
std::string png_bytes() {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  std::string ihdr;
  for (std::uint32_t v : {5u, 7u}) {
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<char>(v >> (8 * i)));
  }
  ihdr += std::string("\x08\x02\0\0\0", 5);
  return png + ihdr + "CRC!";
}

std::string raster_blip(std::uint16_t type, std::uint16_t instance, const std::string& bytes) {
  // An odd instance means two 16-byte UIDs and an even one a single UID, then one tag byte before
  // the image: 0x46B gives 32 UID bytes, 0x6E0 gives 16.
  const std::size_t uids = (instance & 1) ? 32 : 16;
  return record(type, instance, std::string(uids, 'u') + "\xFF" + bytes);
}

std::string metafile_blip(std::uint16_t type, std::uint16_t instance, const std::string& stored,
                          std::uint32_t cb_size, std::uint8_t compression, std::uint32_t cb_save_extra = 0) {
  // After one UID comes a 34-byte header: the uncompressed size at 0, the stored size at 28
  // (raised by cb_save_extra beyond what the blip holds), and the compression at 32, 0 for deflate
  // and 0xFE for stored bytes in the cases below.
  std::string header(34, '\0');
  put32(header, 0, cb_size);
  put32(header, 28, static_cast<std::uint32_t>(stored.size()) + cb_save_extra);
  header[32] = static_cast<char>(compression);
  header[33] = static_cast<char>(0xFE);
  return record(type, instance, std::string(16, 'u') + header + stored);
}

std::string fbse(const std::string& blip, const std::string& name = "") {
  // Byte 33 of the 36-byte fixed part gives the length of the name placed between it and the blip.
  std::string fixed(36, '\0');
  fixed[33] = static_cast<char>(name.size());
  return record(0xF007, 6, fixed + name + blip, 2);
}

// A PICF holding `records`, with an optional picture name (mfp.mm 0x66).
std::string picf(const std::string& records, const std::string& name = "", bool named = false) {
  // Header size 68 at offset 4 and mm at 6; mm 0x66 puts a length-prefixed name between header and
  // records.
  std::string p(68, '\0');
  put16(p, 4, 68);
  put16(p, 6, named ? 0x66 : 8);
  if (named) p += std::string(1, static_cast<char>(name.size())) + name;
  p += records;
  // The total size goes in last because it counts the appended name and records.
  put32(p, 0, static_cast<std::uint32_t>(p.size()));
  return p;
}

Bytes bytes_of(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// A document of one paragraph with an anchor per PICF, the PICFs placed in the Data stream in order.
DocSpec with_pictures(const std::vector<std::string>& picfs, std::string anchor_sprms = "") {
  DocSpec spec;
  // GCC 12 reports an overlapping copy inside the assignment of a literal (-Wrestrict, a false
  // positive of its string inlining).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  spec.main = u"A";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  spec.data = std::string(16, '\0');
  for (const std::string& p : picfs) {
    // Each anchor is one 0x01 character whose run has sprm 0x6A03 pointing at its PICF in Data;
    // two PICFs give anchors at cps 1 and 2 with offsets 16 and 16 plus the first PICF's size.
    const std::uint32_t cp = static_cast<std::uint32_t>(spec.main.size());
    spec.main += u"\x01";
    spec.char_runs.push_back({cp, cp + 1, sprm32(0x6A03, static_cast<std::uint32_t>(spec.data.size())) + anchor_sprms});
    spec.data += p;
  }
  spec.main += u"B\r";
  return spec;
}

TEST(DocPictures, PngWithAlternativeText) {
  // Leading and trailing spaces leave the alternative text, and anchor characters leave the text,
  // which stays "AB"; the one PICF used twice still yields two resources.
  const std::string p = picf(shape_with_alt(u"  Sales chart ") + fbse(raster_blip(0xF01E, 0x6E0, png_bytes())));
  auto doc = parse(with_pictures({p, p}));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& para = std::get<Paragraph>(doc->sections[0].content.at(0));
  EXPECT_EQ(para.plain_text(), "AB");
  ASSERT_EQ(para.images.size(), 2u);
  EXPECT_EQ(para.images[0].resource_id, "image1");
  EXPECT_EQ(para.images[0].alt_text, "Sales chart");
  EXPECT_EQ(para.images[1].resource_id, "image2");
  const model::Resource& r = doc->resources.at("image1");
  EXPECT_EQ(r.filename, "image1.png");
  EXPECT_EQ(r.alt_text, "Sales chart");
  EXPECT_EQ(r.width, 5u);
  EXPECT_EQ(r.height, 7u);
  EXPECT_EQ(r.data.size(), png_bytes().size());
  EXPECT_EQ(doc->resources.size(), 2u);
}

TEST(DocPictures, AnchorsSharingOnePictureEachGetAResource) {
  const std::string p = picf(shape_with_alt(u"Logo") + fbse(raster_blip(0xF01E, 0x6E0, png_bytes())));
  DocSpec spec = with_pictures({p});
  // Three anchors in one run share the one PICF, yet each gets a resource of its own with the same
  // bytes and alternative text.
  spec.main = u"A\x01\x01\x01" u"B\r";
  spec.char_runs = {{1, 4, spec.char_runs[0].sprms}};
  auto doc = parse(spec);
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->resources.size(), 3u);
  for (const char* id : {"image1", "image2", "image3"}) {
    SCOPED_TRACE(id);
    const model::Resource& r = doc->resources.at(id);
    EXPECT_EQ(r.filename, std::string(id) + ".png");
    EXPECT_EQ(r.alt_text, "Logo");
    EXPECT_EQ(r.data.size(), png_bytes().size());
  }
}

TEST(DocPictures, BlipKindsAndPlacement) {
  std::string zipped(64, '\0');
  uLongf zlen = static_cast<uLongf>(zipped.size());
  const std::string wmf(40, 'w');
  // compress packs the 40 bytes into the 64-byte buffer and sets zlen to the packed length, which
  // the resize keeps.
  compress(reinterpret_cast<Bytef*>(zipped.data()), &zlen, reinterpret_cast<const Bytef*>(wmf.data()), wmf.size());
  zipped.resize(zlen);
  struct Case {
    const char* name;
    std::string picf;
    std::string filename;  // empty: no picture
    std::string bytes;
  };
  // A wrong instance for the blip type, an unknown compression, bad deflate data or a record
  // overrunning the PICF each give no picture while the document still parses; an unknown blip
  // kind is passed over for the next FBSE.
  const Case cases[] = {
      {"jpeg with two uids", picf(fbse(raster_blip(0xF01D, 0x46B, "JPEGDATA"))), "image1.jpg", "JPEGDATA"},
      {"tiff", picf(fbse(raster_blip(0xF029, 0x6E4, "TIFF"))), "image1.tif", "TIFF"},
      {"wrong instance", picf(fbse(raster_blip(0xF01E, 0x46A, "x"))), "", ""},
      {"unknown kind, then png", picf(fbse(raster_blip(0xF01C, 0x542, "PICT")) + fbse(raster_blip(0xF01E, 0x6E0, "P"))),
       "image1.png", "P"},
      {"named picture", picf(fbse(raster_blip(0xF01E, 0x6E0, "N")), "pic", true), "image1.png", "N"},
      {"stored metafile", picf(fbse(metafile_blip(0xF01B, 0x216, "WMFDATA", 7, 0xFE))), "image1.wmf", "WMFDATA"},
      {"deflated metafile", picf(fbse(metafile_blip(0xF01A, 0x3D4, zipped, 40, 0))), "image1.emf", wmf},
      {"deflated metafile cut at the blip", picf(fbse(metafile_blip(0xF01A, 0x3D4, zipped, 40, 0, 500))), "image1.emf",
       wmf},
      {"unknown compression", picf(fbse(metafile_blip(0xF01B, 0x216, "W", 1, 1))), "", ""},
      {"broken deflate", picf(fbse(metafile_blip(0xF01A, 0x3D4, "not zlib", 40, 0))), "", ""},
      {"fbse longer than the picf", [] {
         std::string p = picf(fbse(raster_blip(0xF01E, 0x6E0, "P")));
         // The stated size falls one byte short, so the last record ends past the PICF.
         put32(p, 0, static_cast<std::uint32_t>(p.size() - 1));
         return p;
       }(), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(with_pictures({c.picf}));
    ASSERT_TRUE(doc) << doc.error().message();
    const auto& para = std::get<Paragraph>(doc->sections[0].content.at(0));
    if (c.filename.empty()) {
      EXPECT_TRUE(para.images.empty());
      EXPECT_TRUE(doc->resources.empty());
      continue;
    }
    ASSERT_EQ(para.images.size(), 1u);
    const model::Resource& r = doc->resources.at("image1");
    EXPECT_EQ(r.filename, c.filename);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), c.bytes);
  }
}

TEST(DocPictures, AnchorsWithoutPictures) {
  const std::string good = picf(shape_with_alt(u"   ") + fbse(raster_blip(0xF01E, 0x6E0, "P")));
  // A hidden anchor gives no resource.
  auto hidden_anchor = parse(with_pictures({good}, hidden()));
  ASSERT_TRUE(hidden_anchor);
  EXPECT_TRUE(hidden_anchor->resources.empty());

  DocSpec no_location = with_pictures({good});
  // Without its run the anchor has no picture location, so no resource, yet its character still
  // leaves the text.
  no_location.char_runs.clear();
  auto plain = parse(no_location);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->resources.empty());
  EXPECT_EQ(std::get<Paragraph>(plain->sections[0].content.at(0)).plain_text(), "AB");

  auto blank_alt = parse(with_pictures({good}));
  ASSERT_TRUE(blank_alt);
  // Spaces-only alternative text is left unset, not empty.
  EXPECT_FALSE(blank_alt->resources.at("image1").alt_text);

  DocSpec no_data = with_pictures({good});
  // An empty Data stream is no error; the picture is dropped.
  no_data.data.clear();
  auto without = parse(no_data);
  ASSERT_TRUE(without) << without.error().message();
  EXPECT_TRUE(without->resources.empty());
}

TEST(DocPictures, BitmapsFromDibs) {
  auto header = [](std::uint32_t size, std::uint16_t bits, std::uint32_t compression, std::size_t total) {
    std::string d(total, '\0');
    put32(d, 0, size);
    put16(d, 14, bits);
    put32(d, 16, compression);
    return d;
  };
  struct Case {
    const char* name;
    std::string dib;
    std::uint32_t offset;
  };
  // The expected pixel offset is the 14-byte file header plus the header size plus the palette:
  // 256 four-byte entries for 8 bits, three 4-byte masks for compression 3, 3 entries when offset
  // 32 counts 3 colours, none for the 12-byte header.
  const Case cases[] = {
      {"8 bits, full palette", header(40, 8, 0, 60), 14 + 40 + 1024},
      {"bit fields", header(40, 32, 3, 60), 14 + 40 + 12},
      {"colours used", [&] {
         std::string d = header(40, 8, 0, 60);
         put32(d, 32, 3);
         return d;
       }(), 14 + 40 + 12},
      {"short header without colours used", header(12, 24, 0, 20), 14 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bmp = pictures::bmp_from_dib(bytes_of(c.dib));
    ASSERT_TRUE(bmp);
    // The DIB comes back behind a 14-byte file header starting with 'B', with the total size at 2
    // and the pixel offset at 10.
    ASSERT_EQ(bmp->size(), c.dib.size() + 14);
    EXPECT_EQ((*bmp)[0], 'B');
    EXPECT_EQ(get32(std::string(bmp->begin(), bmp->end()), 2), c.dib.size() + 14);
    EXPECT_EQ(get32(std::string(bmp->begin(), bmp->end()), 10), c.offset);
  }
  // A 19-byte input gives no bitmap.
  EXPECT_FALSE(pictures::bmp_from_dib(bytes_of(std::string(19, '\0'))));
}

}  // namespace
}  // namespace quarn::doc::testing
