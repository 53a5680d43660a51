// Small packages that ask for gigabytes: each is read through the C interface the way a host would,
// and the growth of the process's peak memory over the call is held under a bound.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "doc/doc_builder.h"
#include "ole/cfb_builder.h"
#include "ppt/ppt_builder.h"
#include "quarn.h"
#include "support/peak_memory.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"
#include "xls/biff_builder.h"

namespace {

using quarn::test_support::ZipBuilder;
using quarn::test_support::ZipEntry;

constexpr std::size_t kMaxGrowth = std::size_t{1000} << 20;

// AddressSanitizer holds freed memory in its quarantine, still resident: there a peak shows what
// was allocated, not what was held at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryStaysResident = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreedMemoryStaysResident = true;
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif

using quarn::test_support::relationships_xml;

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(piece);
  return out;
}

// A one-slide deck whose slide tree holds `shapes`, with `media` entries beside it. The slide part
// is deflated, so that a repeated tree stays small in the archive; a `slide` entry made beforehand
// (deflated already) stands in its place.
std::vector<std::uint8_t> deck(const std::string& shapes, std::vector<ZipEntry> media = {},
                               const std::vector<std::pair<std::string, std::string>>& slide_rels = {},
                               std::optional<ZipEntry> slide = std::nullopt) {
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("ppt/presentation.xml", quarn::test_support::kPptxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "ppt/presentation.xml"}}));
  for (auto& [name, xml] : quarn::test_support::one_slide_deck(shapes, slide_rels)) {
    if (name != "ppt/slides/slide1.xml") {
      zip.add(name, std::move(xml));
    } else if (slide) {
      slide->name = name;
      zip.add(std::move(*slide));
    } else {
      zip.add_deflated(name, std::move(xml));
    }
  }
  for (ZipEntry& m : media) zip.add(std::move(m));
  return zip.build();
}

std::vector<std::uint8_t> word(const std::string& body, std::vector<ZipEntry> media = {},
                               const std::vector<std::pair<std::string, std::string>>& rels = {}) {
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "word/document.xml"}}));
  zip.add_deflated("word/document.xml",
                   "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                       body + "</w:body></w:document>");
  zip.add("word/_rels/document.xml.rels", relationships_xml(rels));
  for (ZipEntry& m : media) zip.add(std::move(m));
  return zip.build();
}

constexpr const char* kSpreadsheetNs =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A workbook of one sheet holding `sheet_data` (what stands inside its worksheet element), with
// `parts` beside it (the shared strings, the styles...) or in place of its own of the same name.
std::vector<std::uint8_t> workbook(const std::string& sheet_data, std::vector<ZipEntry> parts = {}) {
  ZipBuilder zip;
  auto add = [&](std::string name, std::string text) {
    if (std::none_of(parts.begin(), parts.end(), [&](const ZipEntry& p) { return p.name == name; }))
      zip.add(std::move(name), std::move(text));
  };
  add("[Content_Types].xml",
      quarn::test_support::content_types_xml("xl/workbook.xml", quarn::test_support::kXlsxMainType));
  add("_rels/.rels", relationships_xml({{"officeDocument", "xl/workbook.xml"}}));
  add("xl/workbook.xml", std::string("<workbook ") + kSpreadsheetNs +
                             "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  add("xl/_rels/workbook.xml.rels", relationships_xml({{"worksheet", "worksheets/sheet1.xml"}}));
  add("xl/worksheets/sheet1.xml", std::string("<worksheet ") + kSpreadsheetNs + ">" + sheet_data + "</worksheet>");
  for (ZipEntry& p : parts) zip.add(std::move(p));
  return zip.build();
}

// A 1-bit grey PNG of side x side pixels, all black but the first byte, which makes it differ from
// the others of its kind; it compresses to next to nothing.
std::string black_png(std::uint32_t side, std::uint8_t mark) {
  const std::string row = std::string(1, '\0') + std::string(1, static_cast<char>(mark)) + std::string(side / 8 - 1, '\0');
  z_stream zs{};
  deflateInit(&zs, Z_BEST_COMPRESSION);
  std::string idat(1 << 20, '\0');
  zs.next_out = reinterpret_cast<Bytef*>(idat.data());
  zs.avail_out = static_cast<uInt>(idat.size());
  for (std::uint32_t y = 0; y < side; ++y) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    zs.avail_in = static_cast<uInt>(row.size());
    deflate(&zs, y + 1 == side ? Z_FINISH : Z_NO_FLUSH);
  }
  idat.resize(zs.total_out);
  deflateEnd(&zs);
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](std::string_view type, const std::string& data) {
    std::string body = std::string(type) + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
  };
  const std::string ihdr = be32(side) + be32(side) + std::string{1, 0, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// Raw deflate of `size` bytes, all zero but the first, which is `mark`; `crc` receives their CRC-32.
// Streamed from a small buffer, so the bytes are never held.
std::string deflated_zeros(std::size_t size, std::uint8_t mark, std::uint32_t& crc) {
  std::vector<Bytef> block(std::size_t{1} << 20, 0);
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<Bytef> sink(std::size_t{1} << 16);
  uLong sum = crc32(0, nullptr, 0);
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(block.size(), size - done);
    block[0] = done == 0 ? mark : 0;
    sum = crc32(sum, block.data(), static_cast<uInt>(n));
    done += n;
    zs.next_in = block.data();
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = sink.data();
      zs.avail_out = static_cast<uInt>(sink.size());
      deflate(&zs, done == size ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(sink.data()), sink.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  crc = static_cast<std::uint32_t>(sum);
  return out;
}

// Raw deflate of `data` as blocks that refer to nothing before them, ending byte-aligned; the last
// segment of a stream is finished instead.
std::string deflated_segment(const std::string& data, bool finish) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, finish ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Raw deflate of each piece repeated its count of times, one run after the other; `crc` receives the
// CRC-32 of the whole and `size` its length. A run is deflated about a megabyte of pieces at a time,
// each such block alone, so that one block's deflated form serves every repeat and the whole is never
// held.
std::string deflated_runs(const std::vector<std::pair<std::string, std::size_t>>& runs, std::uint32_t& crc,
                          std::size_t& size) {
  std::string out;
  uLong sum = crc32(0, nullptr, 0);
  size = 0;
  const auto append = [&](const std::string& block, std::size_t times) {
    const std::string deflated = deflated_segment(block, false);
    for (std::size_t i = 0; i < times; ++i) {
      sum = crc32(sum, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
      out += deflated;
    }
    size += block.size() * times;
  };
  for (const auto& [piece, count] : runs) {
    const std::size_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 20) / std::max<std::size_t>(1, piece.size()));
    if (count >= per_block) append(repeated(piece, per_block), count / per_block);
    if (count % per_block != 0) append(repeated(piece, count % per_block), 1);
  }
  out += deflated_segment("", true);
  crc = static_cast<std::uint32_t>(sum);
  return out;
}

// Raw deflate of `head`, `count` copies of `piece` and `tail`; `crc` and `size` receive the CRC-32 and
// the length of that text, which is never made whole.
std::string deflated_repeat(std::string_view head, std::string_view piece, std::size_t count, std::string_view tail,
                            std::uint32_t& crc, std::uint64_t& size) {
  std::size_t length = 0;
  std::string out = deflated_runs({{std::string(head), 1}, {std::string(piece), count}, {std::string(tail), 1}}, crc, length);
  size = length;
  return out;
}

// The largest entry the archive inflates.
constexpr std::uint64_t kPartLimit = std::uint64_t{1} << 30;

// The part `name` of `head`, as many copies of `item` as fill the largest entry the archive inflates,
// and `tail`, deflated without being held whole.
ZipEntry filled_part(std::string name, std::string_view head, std::string_view item, std::string_view tail,
                     std::uint64_t limit = kPartLimit) {
  const std::size_t items = static_cast<std::size_t>((limit - head.size() - tail.size()) / item.size());
  ZipEntry part;
  part.name = std::move(name);
  std::uint64_t size = 0;
  part.data = deflated_repeat(head, item, items, tail, part.raw_crc.emplace(), size);
  part.method = 8;
  part.declared_size = static_cast<std::uint32_t>(size);
  return part;
}

// A document whose body is `unit` `count` times, its main part deflated as it is built.
std::vector<std::uint8_t> word_of_repeats(std::string_view unit, std::size_t count, std::string_view head = {},
                                          std::string_view tail = {}) {
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "word/document.xml"}}));
  ZipEntry main;
  main.name = "word/document.xml";
  std::size_t size = 0;
  main.data = deflated_repeat(
      std::string("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
          std::string(head),
      unit, count, std::string(tail) + "</w:body></w:document>", main.raw_crc.emplace(), size);
  main.method = 8;
  main.declared_size = static_cast<std::uint32_t>(size);
  zip.add(std::move(main));
  zip.add("word/_rels/document.xml.rels", relationships_xml({}));
  return zip.build();
}

struct Call {
  std::size_t growth = 0;
  bool parsed = false;
  int error_kind = 0;  // when not parsed
  std::string error;
  int resources = 0;
  std::string output;  // Markdown, or the render report (when both are asked for)
};

// Every call after the parse asks for the Markdown, the slide image, or both in turn.
enum class Ask { Parse, Markdown, SlideImage, MarkdownAndSlideImage };

Call measure(const std::vector<std::uint8_t>& package, Ask ask) {
  Call out;
  quarn::test_support::PeakMemoryProbe probe;
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  out.parsed = doc != nullptr;
  if (doc == nullptr) {
    out.error_kind = quarn_last_error_kind();
    if (const char* message = quarn_last_error()) out.error = message;
  }
  if (doc != nullptr) out.resources = quarn_resource_count(doc);
  if (doc != nullptr && (ask == Ask::Markdown || ask == Ask::MarkdownAndSlideImage)) {
    char* md = quarn_to_markdown(doc, 0);
    if (md != nullptr) out.output = md;
    quarn_free_string(md);
  }
  if (doc != nullptr && (ask == Ask::SlideImage || ask == Ask::MarkdownAndSlideImage)) {
    std::size_t len = 0;
    char* report = nullptr;
    std::uint8_t* png = quarn_render_section(doc, 0, "{\"dpi\":150,\"system_fonts\":false}", &len, &report);
    if (report != nullptr) out.output = report;
    quarn_free_string(report);
    quarn_free_bytes(png, len);
  }
  quarn_free_document(doc);
  if (auto growth = probe.growth()) out.growth = *growth;
  return out;
}

std::string picture(int index, const std::string& rel_id) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(index + 2) +
         "\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rel_id +
         "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"" +
         std::to_string(index * 2000000) +
         "\" y=\"0\"/><a:ext cx=\"2000000\" cy=\"2000000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
}

// A deck whose one slide shows `count` different black square pictures of `side` pixels, side by side.
std::vector<std::uint8_t> deck_of_pictures(int count, std::uint32_t side) {
  std::string shapes;
  std::vector<ZipEntry> media;
  std::vector<std::pair<std::string, std::string>> rels;
  for (int i = 0; i < count; ++i) {
    shapes += picture(i, "rId" + std::to_string(i + 2));
    ZipEntry png;
    png.name = "ppt/media/image" + std::to_string(i + 1) + ".png";
    png.data = black_png(side, static_cast<std::uint8_t>(i + 1));
    png.deflate = true;
    media.push_back(std::move(png));
    rels.emplace_back("image", "../media/image" + std::to_string(i + 1) + ".png");
  }
  return deck(shapes, std::move(media), rels);
}

// Four different 16384 x 16384 pictures on one slide: none fits the rendering's picture budget, so
// none is decoded and each is counted as an image not drawn.
TEST(Bombs, HugePicturesOnOneSlide) {
  const std::vector<std::uint8_t> package = deck_of_pictures(4, 16384);
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::SlideImage);
  ASSERT_TRUE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  const auto report = nlohmann::json::parse(call.output);
  EXPECT_EQ(report["gaps"]["images"], 4);
}

// Four different pictures that together fill the rendering's picture budget, each drawn once: each
// is released once drawn, so the peak holds about one decoded picture, not the four.
TEST(Bombs, PicturesDrawnOnceAreReleased) {
  constexpr std::uint32_t kSide = 5792;  // four of these fit the budget of 2^27 pixels
  constexpr std::size_t kPictureBytes = std::size_t{kSide} * kSide * 4;
  const Call call = measure(deck_of_pictures(4, kSide), Ask::SlideImage);
  ASSERT_TRUE(call.parsed);
  const auto report = nlohmann::json::parse(call.output);
  EXPECT_EQ(report["gaps"]["images"], 0);
  if (kFreedMemoryStaysResident) return;
  EXPECT_LT(call.growth, kPictureBytes + kPictureBytes / 2);
}

// How the refusal of a part whose elements nest deeper than any document's begins.
std::string nested_too_deep_in(std::string_view part) {
  return "XML parse error in " + std::string(part) + ": elements nested more than 1024 deep at byte ";
}

// Tables nested in table cells. Within the tokenizer's bound, the levels past the table reader's
// bound are skipped to their end, read once in all, and the innermost text is left out with them;
// 1,000,000 levels are refused as nested too deep, at once.
TEST(Bombs, DeeplyNestedTables) {
  struct Case {
    const char* name;
    std::size_t levels;
    bool parsed;
  };
  // Three elements a level below the body, and the paragraph's three inside the innermost cell.
  const Case cases[] = {{"330 levels", 330, true}, {"1,000,000 levels", 1000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = repeated("<w:tbl><w:tr><w:tc>", c.levels) + "<w:p><w:r><w:t>deep</w:t></w:r></w:p>" +
                             repeated("</w:tc></w:tr></w:tbl>", c.levels) + "<w:p><w:r><w:t>after</w:t></w:r></w:p>";
    const std::vector<std::uint8_t> package = word(body);
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_LT(call.growth, kMaxGrowth);
    ASSERT_EQ(call.parsed, c.parsed) << call.error;
    if (c.parsed) {
      EXPECT_EQ(call.output.find("deep"), std::string::npos);
      EXPECT_NE(call.output.find("after"), std::string::npos);
    } else {
      EXPECT_EQ(call.error_kind, QUARN_ERROR_XML);
      EXPECT_TRUE(call.error.starts_with(nested_too_deep_in("word/document.xml"))) << call.error;
    }
  }
}

// Groups nested around one shape. Within the tokenizer's bound they are read, and the slide image
// leaves the group past its own depth bound out and counts it; 2,000,000 levels are refused as nested
// too deep, at once.
TEST(Bombs, DeeplyNestedGroups) {
  const std::string shape =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr>"
      "<p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>";
  struct Case {
    const char* name;
    std::size_t levels;
    bool parsed;
  };
  // Three elements above the groups, and the shape's text five levels below them.
  const Case cases[] = {{"1,000 levels", 1000, true}, {"2,000,000 levels", 2000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> package =
        deck(repeated("<p:grpSp>", c.levels) + shape + repeated("</p:grpSp>", c.levels));
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call parse = measure(package, Ask::Parse);
    EXPECT_LT(parse.growth, kMaxGrowth);
    ASSERT_EQ(parse.parsed, c.parsed) << parse.error;
    if (!c.parsed) {
      EXPECT_EQ(parse.error_kind, QUARN_ERROR_XML);
      EXPECT_TRUE(parse.error.starts_with(nested_too_deep_in("ppt/slides/slide1.xml"))) << parse.error;
      continue;
    }
    const Call render = measure(package, Ask::SlideImage);
    ASSERT_TRUE(render.parsed);
    EXPECT_LT(render.growth, kMaxGrowth);
    EXPECT_EQ(nlohmann::json::parse(render.output)["gaps"]["shapes"], 1);
  }
}

// Groups nested 2,000,000 deep, each with its non-visual properties and a transform of offset,
// extent, child offset and child extent: a 488 MB slide part in a 1.9 MB package. The part is read
// whole and refused as nested too deep at its first kilobytes, so the parse holds little beyond the
// part's text.
TEST(Bombs, DeeplyNestedGroupsWithTransforms) {
  // Under AddressSanitizer the peak shows what was allocated rather than what was held; the same
  // shape a few hundred levels deep is a fuzz seed.
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over a 488 MB part means nothing here";
  constexpr std::size_t kLevels = 2000000;
  constexpr std::size_t kSlideImageGrowth = std::size_t{600} << 20;
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"2\" name=\"Group 1\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr><a:xfrm><a:off x=\"1270\" y=\"1270\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/>"
      "<a:chExt cx=\"100\" cy=\"100\"/></a:xfrm></p:grpSpPr>";
  const std::string empty_slide = quarn::test_support::slide_xml("");
  const std::size_t tree_end = empty_slide.find("</p:spTree>");
  ZipEntry slide;
  std::size_t size = 0;
  slide.data = deflated_runs({{empty_slide.substr(0, tree_end), 1},
                              {group, kLevels},
                              {"</p:grpSp>", kLevels},
                              {empty_slide.substr(tree_end), 1}},
                             slide.raw_crc.emplace(), size);
  slide.method = 8;
  slide.declared_size = static_cast<std::uint32_t>(size);
  EXPECT_GT(size, std::size_t{488000000});
  const std::vector<std::uint8_t> package = deck("", {}, {}, std::move(slide));
  EXPECT_LT(package.size(), std::size_t{2} << 20);  // 1.9 MB

  const Call call = measure(package, Ask::MarkdownAndSlideImage);
  EXPECT_FALSE(call.parsed);
  EXPECT_EQ(call.error_kind, QUARN_ERROR_XML);
  EXPECT_TRUE(call.error.starts_with(nested_too_deep_in("ppt/slides/slide1.xml"))) << call.error;
  EXPECT_LT(call.growth, kSlideImageGrowth);
}

// Three different pictures that each declare the whole media budget: the first is kept, the others
// are refused by their declared size before a byte of them is inflated.
TEST(Bombs, PicturesPastTheResourceBudget) {
  constexpr std::size_t kSize = std::size_t{512} << 20;
  std::vector<ZipEntry> media;
  std::vector<std::pair<std::string, std::string>> rels;
  std::string body;
  for (int i = 0; i < 3; ++i) {
    ZipEntry e;
    e.name = "word/media/image" + std::to_string(i + 1) + ".bin";
    e.data = deflated_zeros(kSize, static_cast<std::uint8_t>(i + 1), e.raw_crc.emplace());
    e.method = 8;
    e.declared_size = static_cast<std::uint32_t>(kSize);
    media.push_back(std::move(e));
    rels.emplace_back("image", "media/image" + std::to_string(i + 1) + ".bin");
  }
  const std::vector<std::uint8_t> package = word("<w:p/>", std::move(media), rels);
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Parse);
  ASSERT_TRUE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  EXPECT_EQ(call.resources, 1);
}

// A thousand pictures, image1.png to image1000.png.
std::vector<std::pair<std::string, std::string>> thousand_picture_rels() {
  std::vector<std::pair<std::string, std::string>> rels;
  for (int i = 0; i < 1000; ++i) rels.emplace_back("image", "media/image" + std::to_string(i + 1) + ".png");
  return rels;
}

// Memory that overlapping-entry bombs could make the reader hold, were they read: far below the
// 512 MB they would fill the resource budget with, above the package's own copy.
constexpr std::size_t kMaxOverlapGrowth = std::size_t{64} << 20;

// The thousand pictures' directory entries all point at one 10 MB local entry, so each would read
// as a valid picture of its own. The archive is refused as it is opened, before a picture is read.
TEST(Bombs, DirectoryEntriesSharingOneLocalEntry) {
  constexpr std::size_t kFirstPicture = 4;  // after the four parts that word() writes
  std::vector<ZipEntry> media(1000);
  std::string data(std::size_t{10} << 20, '\0');
  std::uint32_t x = 1;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  media[0].data = std::move(data);
  for (std::size_t i = 0; i < media.size(); ++i) {
    media[i].name = "word/media/image" + std::to_string(i + 1) + ".png";
    if (i != 0) media[i].shares_local_of = kFirstPicture;
  }
  const std::vector<std::uint8_t> package = word("<w:p/>", std::move(media), thousand_picture_rels());
  const Call call = measure(package, Ask::Parse);
  ASSERT_FALSE(call.parsed);
  EXPECT_EQ(call.error_kind, QUARN_ERROR_ZIP);
  EXPECT_NE(call.error.find("entry word/media/image1.png and entry word/media/image2.png overlap"), std::string::npos)
      << call.error;
  EXPECT_LT(call.growth, kMaxOverlapGrowth);
}

// The thousand pictures form a chain: each one's deflated data quotes the next one's local header
// in a stored block and goes on into that entry's data, down to 10 MB of zeros that all of them
// share. Each entry is valid alone and would inflate to over 10 MB; the archive is refused as it is
// opened.
TEST(Bombs, EntriesQuotedInsideEachOther) {
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "word/document.xml"}}));
  zip.add("word/document.xml",
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p/>"
          "</w:body></w:document>");
  zip.add("word/_rels/document.xml.rels", relationships_xml(thousand_picture_rels()));
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("word/media/image" + std::to_string(i + 1) + ".png");
  zip.quoted_chain(names, std::string(std::size_t{10} << 20, '\0'));
  const std::vector<std::uint8_t> package = zip.build();
  EXPECT_LT(package.size(), std::size_t{1} << 20);
  const Call call = measure(package, Ask::Parse);
  ASSERT_FALSE(call.parsed);
  EXPECT_EQ(call.error_kind, QUARN_ERROR_ZIP);
  EXPECT_NE(call.error.find("entry word/media/image1.png and entry word/media/image2.png overlap"), std::string::npos)
      << call.error;
  EXPECT_LT(call.growth, kMaxOverlapGrowth);
}

// A workbook whose shared string part is a gigabyte of one-letter items, as many as the largest part
// the archive reads holds (some 63 million), and whose one sheet uses the first: the table is held in
// a fraction of the part's size, and the part is read in pieces, never whole.
TEST(Bombs, GigabyteOfSharedStrings) {
  // Under AddressSanitizer the peak is not what is held, and reading a gigabyte of XML takes minutes:
  // the pieces tests and the fuzz seeds run this path there.
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of XML under AddressSanitizer";
  constexpr std::string_view kItem = "<si><t>a</t></si>";
  const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst ") +
                           kSpreadsheetNs + ">";
  const std::string tail = "</sst>";
  ZipEntry strings = filled_part("xl/sharedStrings.xml", head, kItem, tail);
  ASSERT_GT(strings.declared_size, kPartLimit - kItem.size());
  const std::vector<std::uint8_t> package =
      workbook("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>", {std::move(strings)});
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Markdown);
  ASSERT_TRUE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  EXPECT_NE(call.output.find("| a |"), std::string::npos) << call.output;
}

// A workbook whose styles part is a gigabyte of cell styles, as many as the largest part the archive
// reads holds (some 12 million), and whose one cell uses the second, a date style: the part is read
// in pieces and the styles kept are bounded, far beyond what spreadsheet programs write.
TEST(Bombs, GigabyteOfCellStyles) {
  // Under AddressSanitizer the peak is not what is held, and reading a gigabyte of XML takes minutes:
  // the pieces tests and the fuzz seeds run this path there.
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of XML under AddressSanitizer";
  constexpr std::string_view kStyle =
      "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet ") +
                           kSpreadsheetNs + "><cellXfs><xf numFmtId=\"0\"/>";
  const std::string tail = "</cellXfs></styleSheet>";
  ZipEntry styles = filled_part("xl/styles.xml", head, kStyle, tail);
  ASSERT_GT(styles.declared_size, kPartLimit - kStyle.size());
  const std::vector<std::uint8_t> package =
      workbook("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45292</v></c></row></sheetData>", {std::move(styles)});
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Markdown);
  ASSERT_TRUE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  EXPECT_NE(call.output.find("| 2024-01-01 |"), std::string::npos) << call.output;
}

// A workbook whose one sheet's comments part is a gigabyte of notes on one cell, each of a thousand
// letters, as many as the largest part the archive reads holds: the part is read in pieces, and each
// note replaces the one before.
TEST(Bombs, GigabyteOfComments) {
  // Under AddressSanitizer the peak is not what is held, and reading a gigabyte of XML takes minutes:
  // the pieces tests and the fuzz seeds run this path there.
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of XML under AddressSanitizer";
  const std::string note =
      "<comment ref=\"A1\" authorId=\"0\"><text><r><t>" + std::string(1000, 'n') + "</t></r></text></comment>";
  const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<comments ") +
                           kSpreadsheetNs + "><authors><author>a</author></authors><commentList>";
  const std::string tail = "</commentList></comments>";
  ZipEntry comments = filled_part("xl/comments1.xml", head, note, tail);
  ASSERT_GT(comments.declared_size, kPartLimit - note.size());
  ZipEntry rels;
  rels.name = "xl/worksheets/_rels/sheet1.xml.rels";
  rels.data = relationships_xml({{"comments", "../comments1.xml"}});
  std::vector<ZipEntry> parts;
  parts.push_back(std::move(comments));
  parts.push_back(std::move(rels));
  const std::vector<std::uint8_t> package =
      workbook("<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>", std::move(parts));
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Markdown);
  ASSERT_TRUE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  EXPECT_NE(call.output.find("| 7 *\\[Comment: " + std::string(1000, 'n') + "\\]* |"), std::string::npos)
      << call.output.substr(0, 2000);
}

// A workbook part that lists a gigabyte of sheets, as many as the largest part the archive reads
// holds (some 63 million): the list is read in pieces and refused once it is longer than any
// spreadsheet program writes, before it is held.
TEST(Bombs, GigabyteOfSheets) {
  constexpr std::string_view kSheet = "<sheet name=\"a\"/>";
  const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook ") +
                           kSpreadsheetNs + "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>";
  const std::string tail = "</sheets></workbook>";
  ZipEntry list = filled_part("xl/workbook.xml", head, kSheet, tail);
  ASSERT_GT(list.declared_size, kPartLimit - kSheet.size());
  const std::vector<std::uint8_t> package = workbook("<sheetData/>", {std::move(list)});
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Markdown);
  EXPECT_FALSE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  EXPECT_EQ(call.error,
            "Invalid data: the workbook lists more sheets than are read: over 65536 sheets or 16777216 bytes of names");
}

// The text results of one document, each taken and released in turn: the growth of the peak over
// the parse, and over each call on top of the model the parse left.
struct TextResult {
  std::string name;
  std::size_t size = 0;
  std::size_t growth = 0;
  std::string head;  // the first bytes
  std::string tail;  // the last bytes
};

struct TextCalls {
  bool parsed = false;
  std::size_t parse_growth = 0;
  std::size_t model = 0;  // resident after the parse, over what was resident before it
  std::vector<TextResult> results;
};

std::size_t resident_bytes() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return quarn::test_support::detail::status_bytes("VmRSS:").value_or(0);
}

TextCalls text_calls(const std::vector<std::uint8_t>& package) {
  TextCalls out;
  const std::size_t before = resident_bytes();
  std::optional<quarn::test_support::PeakMemoryProbe> probe(std::in_place);
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  out.parsed = doc != nullptr;
  if (doc == nullptr) return out;
  out.parse_growth = probe->growth().value_or(0);
  const std::size_t after = resident_bytes();
  out.model = after > before ? after - before : 0;
  using Render = char* (*)(const QuarnDocument*);
  const std::pair<const char*, Render> calls[] = {
      {"markdown", [](const QuarnDocument* d) { return quarn_to_markdown(d, 0); }},
      {"json", [](const QuarnDocument* d) { return quarn_to_json(d, 0); }},
      {"plain text", [](const QuarnDocument* d) { return quarn_plain_text(d); }},
      {"text", [](const QuarnDocument* d) { return quarn_to_text(d); }},
  };
  for (const auto& [name, render] : calls) {
    TextResult r;
    r.name = name;
    probe.emplace();
    char* text = render(doc);
    if (text != nullptr) {
      r.size = std::strlen(text);
      r.head.assign(text, std::min<std::size_t>(r.size, 64));
      r.tail.assign(text + r.size - std::min<std::size_t>(r.size, 64), std::min<std::size_t>(r.size, 64));
    }
    quarn_free_string(text);
    r.growth = probe->growth().value_or(0);
    out.results.push_back(std::move(r));
  }
  quarn_free_document(doc);
  return out;
}

// A long text is a legitimate result: the parse holds about the model, and each call about the model
// plus its result, not several copies of either.
constexpr double kMaxTextPeakRatio = 2.5;

void expect_text_peaks(const TextCalls& calls, std::size_t text_size) {
  if (kFreedMemoryStaysResident) return;
  EXPECT_LT(static_cast<double>(calls.parse_growth), kMaxTextPeakRatio * static_cast<double>(text_size));
  for (const TextResult& r : calls.results) {
    SCOPED_TRACE(r.name);
    EXPECT_LT(static_cast<double>(calls.model + r.growth), kMaxTextPeakRatio * static_cast<double>(r.size));
  }
}

constexpr std::size_t kHugeText = 1000000000;

// 1 GB of text in one run, in a 1 MB package.
TEST(Bombs, HugeTextInOneRun) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of text under AddressSanitizer";
  const std::vector<std::uint8_t> package = word_of_repeats("x", kHugeText, "<w:p><w:r><w:t>", "</w:t></w:r></w:p>");
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const TextCalls calls = text_calls(package);
  ASSERT_TRUE(calls.parsed);
  ASSERT_EQ(calls.results.size(), 4U);
  const std::string xs(64, 'x');
  for (const TextResult& r : calls.results) {
    SCOPED_TRACE(r.name);
    if (r.name == "json") {
      EXPECT_GT(r.size, kHugeText);
      EXPECT_EQ(r.head.front(), '{');
      EXPECT_EQ(r.tail.back(), '}');
    } else {
      EXPECT_EQ(r.size, kHugeText);
      EXPECT_EQ(r.head, xs);
      EXPECT_EQ(r.tail, xs);
    }
  }
  expect_text_peaks(calls, kHugeText);
}

// The same 1 GB of text in 1,000,000 paragraphs of 1,000 bytes.
TEST(Bombs, HugeTextInManyParagraphs) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of text under AddressSanitizer";
  constexpr std::size_t kParagraphs = 1000000;
  const std::string paragraph = "<w:p><w:r><w:t>" + std::string(kHugeText / kParagraphs, 'x') + "</w:t></w:r></w:p>";
  const std::vector<std::uint8_t> package = word_of_repeats(paragraph, kParagraphs);
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const TextCalls calls = text_calls(package);
  ASSERT_TRUE(calls.parsed);
  ASSERT_EQ(calls.results.size(), 4U);
  const std::string xs(64, 'x');
  for (const TextResult& r : calls.results) {
    SCOPED_TRACE(r.name);
    if (r.name == "json") {
      EXPECT_GT(r.size, kHugeText);
      continue;
    }
    // Paragraphs apart by a blank line in Markdown and the rendered text, by a line end in the plain text.
    const std::size_t gap = r.name == "plain text" ? 1 : 2;
    EXPECT_EQ(r.size, kHugeText + gap * (kParagraphs - 1));
    EXPECT_EQ(r.head, xs);
    EXPECT_EQ(r.tail, xs);
  }
  expect_text_peaks(calls, kHugeText);
}

// Packages whose part read whole is a gigabyte: each is refused from the size its entry declares,
// before anything is inflated. Readers of parts that real files make that large read them in pieces.
TEST(Bombs, GigabytePartsReadWhole) {
  constexpr std::string_view kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  struct Case {
    const char* name;
    std::string part;
    std::string head;
    std::string_view item;
    std::string tail;
  };
  const Case cases[] = {
      {"styles", "word/styles.xml", "<w:styles " + std::string(kWordNs) + ">",
       "<w:style w:type=\"paragraph\" w:styleId=\"Pad\"><w:name w:val=\"Pad\"/></w:style>", "</w:styles>"},
      {"numbering", "word/numbering.xml", "<w:numbering " + std::string(kWordNs) + ">",
       "<w:abstractNum w:abstractNumId=\"9\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>",
       "</w:numbering>"},
      {"footnotes", "word/footnotes.xml", "<w:footnotes " + std::string(kWordNs) + ">",
       "<w:footnote w:id=\"9\"><w:p><w:r><w:t>a</w:t></w:r></w:p></w:footnote>", "</w:footnotes>"},
      {"core properties", "docProps/core.xml",
       "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">",
       "<dc:subject>a</dc:subject>", "</cp:coreProperties>"},
      {"slide", "ppt/slides/slide1.xml", "", "<p:sp><p:spPr/></p:sp>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> package;
    if (c.part == "ppt/slides/slide1.xml") {
      const std::string slide = quarn::test_support::one_slide_deck("")["ppt/slides/slide1.xml"];
      const std::size_t split = slide.find("</p:spTree>");
      ASSERT_NE(split, std::string::npos);
      package = deck("", {}, {}, filled_part(c.part, slide.substr(0, split), c.item, slide.substr(split)));
    } else {
      package = word("<w:p><w:r><w:t>body</w:t></w:r></w:p>", {filled_part(c.part, c.head, c.item, c.tail)});
    }
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_ZIP);
    EXPECT_NE(call.error.find(c.part), std::string::npos) << call.error;
    if (!kFreedMemoryStaysResident) {
      EXPECT_LT(call.growth, std::size_t{64} << 20);
    }
  }
}

// A relationship part padded to the largest part the archive reads with one image relationship
// repeated before its end tag (some 8 million times), for the main part and for the package: the part
// is read in pieces, a repeat is held once, and the part is refused once it holds more elements than
// a part may. The main part's relationships fail the document; the package's only point to the main
// part, which is then found by its usual name, so the document reads as it would without them.
TEST(Bombs, GigabyteOfRelationships) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of XML under AddressSanitizer";
  constexpr std::string_view kPad =
      "<Relationship Id=\"rIdPad\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/pad.png\"/>";
  const std::string package_rels = relationships_xml({{"officeDocument", "word/document.xml"}});
  const std::string document_rels = relationships_xml({{"styles", "styles.xml"}});
  struct Case {
    const char* padded;  // the part padded
    bool parsed;
    std::string error;
  };
  const Case cases[] = {
      {"word/_rels/document.xml.rels", false,
       "XML parse error in word/_rels/document.xml.rels: relationship file holds more than 1048576 Relationship "
       "elements"},
      {"_rels/.rels", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.padded);
    ZipBuilder zip;
    zip.add("[Content_Types].xml",
            quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"_rels/.rels", package_rels},
                                     {"word/_rels/document.xml.rels", document_rels}}) {
      if (name != c.padded) {
        zip.add(name, text);
        continue;
      }
      const std::size_t end = text.rfind("</Relationships>");
      ZipEntry part = filled_part(name, std::string_view(text).substr(0, end), kPad, std::string_view(text).substr(end));
      ASSERT_GT(*part.declared_size, kPartLimit - kPad.size());
      zip.add(std::move(part));
    }
    zip.add("word/document.xml",
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
            "<w:t>Kept</w:t></w:r></w:p></w:body></w:document>");
    const std::vector<std::uint8_t> package = zip.build();
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_EQ(call.parsed, c.parsed);
    EXPECT_LT(call.growth, kMaxGrowth);
    if (c.parsed) {
      EXPECT_EQ(call.output, "Kept");
    } else {
      EXPECT_EQ(call.error_kind, QUARN_ERROR_XML);
      EXPECT_EQ(call.error, c.error);
    }
  }
}

// Parts read in pieces whose one tag or one cell text is a gigabyte: the reader's window stops at its
// limit and the part fails as ill-formed, where it grew to hold the whole event.
TEST(Bombs, GigabyteEvent) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a quarter gigabyte of one event under AddressSanitizer";
  const std::string sheet_head = std::string("<worksheet ") + kSpreadsheetNs + "><sheetData>";
  const std::string sheet_tail = "</sheetData></worksheet>";
  struct Case {
    const char* name;
    ZipEntry part;
  };
  Case cases[] = {
      {"cell text", filled_part("xl/worksheets/sheet1.xml",
                                sheet_head + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>", "a",
                                "</t></is></c></row>" + sheet_tail)},
      {"attribute", filled_part("xl/worksheets/sheet1.xml", sheet_head + "<row r=\"1\" spans=\"", "a",
                                "\"><c r=\"A1\"><v>1</v></c></row>" + sheet_tail)},
      {"body tag", filled_part("word/document.xml",
                               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                               "<w:body><w:p w:rsidR=\"",
                               "a", "\"><w:r><w:t>body</w:t></w:r></w:p></w:body></w:document>")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool sheet = c.part.name.starts_with("xl/");
    const std::vector<std::uint8_t> package = sheet ? workbook("", {std::move(c.part)}) : [&] {
      ZipBuilder zip;
      zip.add("[Content_Types].xml",
              quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
      zip.add("_rels/.rels", relationships_xml({{"officeDocument", "word/document.xml"}}));
      zip.add(std::move(c.part));
      zip.add("word/_rels/document.xml.rels", relationships_xml({}));
      return zip.build();
    }();
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_XML);
    EXPECT_NE(call.error.find("needs more than 268435456 bytes"), std::string::npos) << call.error;
    if (!kFreedMemoryStaysResident) {
      EXPECT_LT(call.growth, std::size_t{600} << 20);
    }
  }
}

// Word 97-2003 and PowerPoint 97-2003 files are not compressed, but each few bytes of text can still
// ask for a paragraph, a run or a cell of the model, many times their size. Each file below holds 9 MB
// of one-byte text; the parse is refused once the model's structure passes its budget, or it reads.

constexpr std::size_t kLegacyTextBytes = std::size_t{9} << 20;

// Under AddressSanitizer the peak is not what is held, and building and refusing some 400 MB of
// model takes minutes: the fuzz seeds run these shapes there at small counts.
constexpr const char* kLegacySkip = "a 400 MB model under AddressSanitizer";

std::vector<std::uint8_t> bytes_of(const std::string& file) { return {file.begin(), file.end()}; }

// A Word document whose main text, one byte per character, is `unit` repeated to 9 MB and a last
// paragraph mark, its paragraphs all carrying `paragraph_sprms`.
std::vector<std::uint8_t> word_97_of_repeats(std::u16string_view unit, const std::string& paragraph_sprms = {}) {
  namespace dt = quarn::doc::testing;
  dt::DocSpec spec;
  spec.compressed = true;
  spec.main.reserve(kLegacyTextBytes + 1);
  while (spec.main.size() + unit.size() <= kLegacyTextBytes) spec.main += unit;
  spec.main += u'\r';
  if (!paragraph_sprms.empty())
    spec.para_runs.push_back({0, static_cast<std::uint32_t>(spec.main.size()), 0, paragraph_sprms});
  return bytes_of(dt::build_doc(spec));
}

// A presentation of one slide whose one text, one byte per character, is `unit` repeated to 9 MB.
std::vector<std::uint8_t> powerpoint_97_of_repeats(std::string_view unit) {
  namespace pt = quarn::ppt::testing;
  std::string text;
  text.reserve(kLegacyTextBytes);
  while (text.size() + unit.size() <= kLegacyTextBytes) text += unit;
  pt::SlideSpec slide;
  slide.drawing = {pt::text_header(1), pt::bytes_atom(text)};
  return bytes_of(pt::presentation({slide}));
}

void expect_structure_refused(const std::vector<std::uint8_t>& file) {
  EXPECT_LT(file.size(), std::size_t{10} << 20);
  const Call call = measure(file, Ask::Markdown);
  EXPECT_FALSE(call.parsed);
  EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA);
  EXPECT_NE(call.error.find("pass the limit of 768 MiB"), std::string::npos) << call.error;
  EXPECT_LT(call.growth, kMaxGrowth);
}

// 4.7 million paragraphs of one letter: "a" and a paragraph mark, again and again.
TEST(Bombs, WordParagraphsOfOneLetter) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  expect_structure_refused(word_97_of_repeats(u"a\r"));
}

// One paragraph of 4.7 million runs: a letter and a line break, again and again.
TEST(Bombs, WordRunsBetweenLineBreaks) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  expect_structure_refused(word_97_of_repeats(u"a\v"));
}

// One table row of 9.4 million empty cells: cell marks in a paragraph that is in a table.
TEST(Bombs, WordCellMarks) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  expect_structure_refused(word_97_of_repeats(u"\x07", quarn::doc::testing::in_table()));
}

// A slide text of 4.7 million paragraphs of one letter.
TEST(Bombs, PowerPointParagraphsOfOneLetter) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  expect_structure_refused(powerpoint_97_of_repeats("a\r"));
}

// A slide text of one paragraph of 4.7 million runs, a letter and a line break again and again.
TEST(Bombs, PowerPointRunsBetweenLineBreaks) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  expect_structure_refused(powerpoint_97_of_repeats("a\v"));
}

// A header story of 4.7 million paragraphs of one letter, below a main text of one.
TEST(Bombs, WordHeaderOfParagraphs) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  namespace dt = quarn::doc::testing;
  dt::DocSpec spec;
  spec.compressed = true;
  spec.main = u"x\r";
  spec.headers.reserve(kLegacyTextBytes);
  while (spec.headers.size() + 2 <= kLegacyTextBytes) spec.headers += u"a\r";
  // Stories 0 to 6 are empty; story 7, the first page header, holds the whole text.
  const auto end = static_cast<std::uint32_t>(spec.headers.size());
  spec.hdd_positions = {0, 0, 0, 0, 0, 0, 0, 0, end, end};
  expect_structure_refused(bytes_of(dt::build_doc(spec)));
}

// A slide whose drawing refers 700,000 times to its one outline text, a megabyte of letters: each
// reference would show the whole text again.
TEST(Bombs, PowerPointOutlineTextReferredToAgain) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << kLegacySkip;
  namespace pt = quarn::ppt::testing;
  pt::SlideSpec slide;
  slide.outline = {pt::text_header(1), pt::bytes_atom(std::string(std::size_t{1} << 20, 'a'))};
  std::string refs;
  const std::string ref = pt::outline_ref(0);
  for (int i = 0; i < 700000; ++i) refs += ref;
  slide.drawing = {refs};
  const std::vector<std::uint8_t> file = bytes_of(pt::presentation({slide}));
  EXPECT_LT(file.size(), std::size_t{10} << 20);
  const Call call = measure(file, Ask::Markdown);
  EXPECT_FALSE(call.parsed);
  EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA);
  EXPECT_LT(call.growth, kMaxGrowth);
}

// A workbook whose one sheet is a gigabyte of `item` after the sheet's `head`, as many as the largest
// part the archive reads holds: the rows and cells spent from the workbook's structure budget stop the
// parse with InvalidData long before they take the host's memory.
Call sheet_of_repeats(std::string_view head, std::string_view item, std::string_view tail) {
  const std::string start = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet ") +
                            kSpreadsheetNs + "><dimension ref=\"A1:C4\"/><sheetData>" + std::string(head);
  ZipEntry sheet = filled_part("xl/worksheets/sheet1.xml", start, item, std::string(tail) + "</sheetData></worksheet>");
  EXPECT_GT(sheet.declared_size, kPartLimit - item.size());
  const std::vector<std::uint8_t> package = workbook("", {std::move(sheet)});
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  return measure(package, Ask::Markdown);
}

// The refusal of a parse whose paragraphs, runs and cells pass what any document of its size needs.
constexpr const char* kStructureRefused =
    "Invalid data: the document's paragraphs, runs and cells pass the limit of 768 MiB";

// Some 41 million rows of one cell each, without row or cell references; some 67 million cells in
// one row.
TEST(Bombs, GigabyteSheetOfTinyRowsOrCells) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of XML under AddressSanitizer";
  struct Case {
    const char* name;
    std::string_view head, item, tail;
  };
  const Case cases[] = {
      {"one-cell rows", "<row><c><v>Name</v></c></row>", "<row><c><v>1</v></c></row>", ""},
      {"cells in one row", "<row>", "<c><v>1</v></c>", "</row>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Call call = sheet_of_repeats(c.head, c.item, c.tail);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA);
    EXPECT_EQ(call.error, kStructureRefused);
    EXPECT_LT(call.growth, kMaxGrowth);
  }
}

constexpr const char* kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Bodies of a gigabyte of tiny elements, as many as the largest part the archive reads holds: some
// 30 million paragraphs, runs of one paragraph, cells of one row, or rows. Each would cost the model
// several times its bytes; the parse is refused once the model passes its budget, long before.
TEST(Bombs, GigabyteOfTinyBodyElements) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of XML under AddressSanitizer";
  struct Case {
    const char* name;
    std::string_view head, unit, tail;
  };
  const Case cases[] = {
      {"paragraphs", "", "<w:p><w:r><w:t>a</w:t></w:r></w:p>", "<w:sectPr/>"},
      {"runs of one paragraph", "<w:p>", "<w:r><w:t>a</w:t></w:r>", "</w:p>"},
      {"cells of one row", "<w:tbl><w:tr>", "<w:tc><w:p/></w:tc>", "</w:tr></w:tbl>"},
      {"rows", "<w:tbl>", "<w:tr><w:tc><w:p/></w:tc></w:tr>", "</w:tbl>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = (kPartLimit - c.head.size() - c.tail.size() - 200) / c.unit.size();
    const std::vector<std::uint8_t> package = word_of_repeats(c.unit, count, c.head, c.tail);
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA);
    EXPECT_EQ(call.error, kStructureRefused);
    EXPECT_LT(call.growth, kMaxGrowth);
  }
}


// The slide part of a one-slide deck holding `before`, as many copies of `unit` as fill it to about
// 500 MB, and `after`, in its shape tree: near the most a part read whole may hold, in a package of a
// few megabytes. Deflated without being held whole.
std::vector<std::uint8_t> deck_of_filled_slide(std::string_view before, std::string_view unit, std::string_view after) {
  constexpr std::size_t kSlidePartBytes = 500000000;
  const std::string empty_slide = quarn::test_support::slide_xml("");
  const std::size_t tree_end = empty_slide.find("</p:spTree>");
  const std::string head = empty_slide.substr(0, tree_end) + std::string(before);
  const std::string tail = std::string(after) + empty_slide.substr(tree_end);
  const std::size_t count = (kSlidePartBytes - head.size() - tail.size()) / unit.size();
  ZipEntry slide;
  std::size_t size = 0;
  slide.data = deflated_runs({{head, 1}, {std::string(unit), count}, {tail, 1}}, slide.raw_crc.emplace(), size);
  slide.method = 8;
  slide.declared_size = static_cast<std::uint32_t>(size);
  EXPECT_GT(size, kSlidePartBytes - unit.size());
  return deck("", {}, {}, std::move(slide));
}

constexpr const char* kTextBoxHead =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Text 1\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
    "<p:txBody><a:bodyPr/>";
constexpr const char* kTextBoxTail = "</p:txBody></p:sp>";

// A 500 MB slide part of tiny elements, each costing the model many times its bytes: a text box of
// 14 million one-letter paragraphs, one paragraph of 21 million one-letter runs, and a table row of
// 10 million empty cells. Each parse is refused before the model outgrows the bound.
TEST(Bombs, SlidesOfTinyElements) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over a 500 MB part means nothing here";
  const std::string table_head =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Table 1\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000000\" cy=\"1000000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
      "<a:tblGrid><a:gridCol w=\"1000000\"/></a:tblGrid><a:tr h=\"100\">";
  const std::string table_tail = "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  struct Case {
    const char* name;
    std::string before;
    const char* unit;
    std::string after;
  };
  const Case cases[] = {
      {"paragraphs", kTextBoxHead, "<a:p><a:r><a:t>a</a:t></a:r></a:p>", kTextBoxTail},
      {"runs", std::string(kTextBoxHead) + "<a:p>", "<a:r><a:t>a</a:t></a:r>", std::string("</a:p>") + kTextBoxTail},
      {"cells", table_head, "<a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody></a:tc>", table_tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> package = deck_of_filled_slide(c.before, c.unit, c.after);
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA) << call.error;
    EXPECT_LT(call.growth, kMaxGrowth);
  }
}

// A header part of one-letter paragraphs (and a footnote of as many), named by a body of one
// paragraph: refused as the body would be. Both parts are read whole, so they are made as large as a
// part read whole may be (a gigabyte is refused from its declared size), and that text is held beside
// the model until the parse is refused.
TEST(Bombs, HalfGigabyteOfTinyParagraphsInAHeaderOrNote) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "half a gigabyte of XML under AddressSanitizer";
  // The largest part read whole, less a little.
  constexpr std::uint64_t kLargestWholePart = (std::uint64_t{512} << 20) - 4096;
  constexpr std::string_view kParagraph = "<w:p><w:r><w:t>a</w:t></w:r></w:p>";
  struct Case {
    const char* type;
    const char* part;
    std::string head, tail, body;
  };
  const Case cases[] = {
      {"header", "word/header1.xml", std::string("<w:hdr ") + kWordNs + ">", "</w:hdr>",
       "<w:p><w:r><w:t>body</w:t></w:r></w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>"},
      {"footnotes", "word/footnotes.xml", std::string("<w:footnotes ") + kWordNs + "><w:footnote w:id=\"1\">",
       "</w:footnote></w:footnotes>", "<w:p><w:r><w:t>body</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<ZipEntry> parts;
    parts.push_back(filled_part(c.part, c.head, kParagraph, c.tail, kLargestWholePart));
    const std::vector<std::uint8_t> package =
        word(c.body, std::move(parts), {{c.type, std::string(c.part).substr(std::string_view("word/").size())}});
    EXPECT_LT(package.size(), std::size_t{10} << 20);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA);
    EXPECT_EQ(call.error, kStructureRefused);
    EXPECT_LT(call.growth, kMaxGrowth);
  }
}

// 22 million empty shapes side by side: a 480 MB slide part in a 1.2 MB package. Its tree would cost
// several times its text, so the slide image refuses the part before building it and holds little
// beyond the part's text.
TEST(Bombs, FlatSlideOfTinyShapes) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over a 480 MB part means nothing here";
  constexpr std::size_t kShapes = 22000000;
  constexpr std::size_t kSlideImageGrowth = std::size_t{600} << 20;
  const std::string empty_slide = quarn::test_support::slide_xml("");
  const std::size_t tree_end = empty_slide.find("</p:spTree>");
  ZipEntry slide;
  std::size_t size = 0;
  slide.data = deflated_runs(
      {{empty_slide.substr(0, tree_end), 1}, {"<p:sp><p:spPr/></p:sp>", kShapes}, {empty_slide.substr(tree_end), 1}},
      slide.raw_crc.emplace(), size);
  slide.method = 8;
  slide.declared_size = static_cast<std::uint32_t>(size);
  EXPECT_GT(size, std::size_t{480000000});
  const std::vector<std::uint8_t> package = deck("", {}, {}, std::move(slide));
  EXPECT_LT(package.size(), std::size_t{2} << 20);

  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  quarn::test_support::PeakMemoryProbe probe;
  std::size_t len = 0;
  char* report = nullptr;
  std::uint8_t* png = quarn_render_section(doc, 0, "{\"dpi\":150,\"system_fonts\":false}", &len, &report);
  const std::size_t growth = probe.growth().value_or(0);
  EXPECT_EQ(png, nullptr);
  EXPECT_EQ(report, nullptr);
  EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_RENDER);
  const char* message = quarn_last_error();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(std::string(message).find("ppt/slides/slide1.xml"), std::string::npos) << message;
  EXPECT_LT(growth, kSlideImageGrowth);
  quarn_free_string(report);
  quarn_free_bytes(png, len);
  quarn_free_document(doc);
}

// `levels` nested unknown elements, seven bytes of text a level, between `head` and `tail`: the part
// `name`, deflated without being held whole.
ZipEntry nested_part(std::string name, std::string_view head, std::size_t levels, std::string_view tail) {
  ZipEntry part;
  part.name = std::move(name);
  std::size_t size = 0;
  part.data = deflated_runs({{std::string(head), 1}, {"<a>", levels}, {"</a>", levels}, {std::string(tail), 1}},
                            part.raw_crc.emplace(), size);
  part.method = 8;
  part.declared_size = static_cast<std::uint32_t>(size);
  return part;
}

// Parts of 60,000,000 nested unknown elements (420 MB) in packages of 400 KB, and a body of
// 145,000,000 (1 GB) in one of 1 MB: each is refused as nested too deep at its first kilobytes. A part
// read whole (styles, slide) holds its text meanwhile; one read in pieces (body, sheet) holds little.
TEST(Bombs, PartsNestedTooDeep) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over a 420 MB part means nothing here";
  constexpr std::size_t kLevels = 60000000;
  constexpr std::size_t kPartBytes = 7 * kLevels;
  constexpr std::size_t kInPiecesGrowth = std::size_t{64} << 20;
  const std::string document_head =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  const std::string document_tail = "</w:body></w:document>";
  struct Case {
    const char* name;
    const char* part;
    std::size_t growth;
    std::size_t package;  // the most bytes of the package
  };
  const Case cases[] = {
      {"styles", "word/styles.xml", kPartBytes + kInPiecesGrowth, std::size_t{420} << 10},
      {"body", "word/document.xml", kInPiecesGrowth, std::size_t{420} << 10},
      {"body of 145,000,000 levels", "word/document.xml", kInPiecesGrowth, std::size_t{1} << 20},
      {"sheet", "xl/worksheets/sheet1.xml", kInPiecesGrowth, std::size_t{420} << 10},
      {"slide", "ppt/slides/slide1.xml", kPartBytes + kInPiecesGrowth, std::size_t{420} << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view part = c.part;
    std::vector<std::uint8_t> package;
    if (part == "word/styles.xml") {
      package = word("<w:p><w:r><w:t>body</w:t></w:r></w:p>",
                     {nested_part(c.part, std::string("<w:styles ") + kWordNs + ">", kLevels, "</w:styles>")},
                     {{"styles", "styles.xml"}});
    } else if (part == "word/document.xml") {
      const std::size_t levels = c.package > (std::size_t{420} << 10) ? 145000000 : kLevels;
      ZipBuilder zip;
      zip.add("[Content_Types].xml",
              quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
      zip.add("_rels/.rels", relationships_xml({{"officeDocument", "word/document.xml"}}));
      zip.add(nested_part(c.part, document_head, levels, document_tail));
      zip.add("word/_rels/document.xml.rels", relationships_xml({}));
      package = zip.build();
    } else if (part == "xl/worksheets/sheet1.xml") {
      package = workbook("", {nested_part(c.part, std::string("<worksheet ") + kSpreadsheetNs + "><sheetData>", kLevels,
                                          "</sheetData></worksheet>")});
    } else {
      const std::string empty_slide = quarn::test_support::slide_xml("");
      const std::size_t tree_end = empty_slide.find("</p:spTree>");
      package = deck("", {}, {},
                     nested_part(c.part, empty_slide.substr(0, tree_end), kLevels, empty_slide.substr(tree_end)));
    }
    EXPECT_LT(package.size(), c.package);
    const Call call = measure(package, Ask::Markdown);
    EXPECT_FALSE(call.parsed);
    EXPECT_EQ(call.error_kind, QUARN_ERROR_XML);
    EXPECT_TRUE(call.error.starts_with(nested_too_deep_in(c.part))) << call.error;
    EXPECT_LT(call.growth, c.growth);
  }
}

// A chart part of 20,000,000 category points of one series (500 MB) in a 1.2 MB package. The reader
// keeps the categories the table shows as it reads, so the parse holds little beyond the part's text,
// and the table is the one the whole list gives: its first 131,071 rows.
TEST(Bombs, ChartOfManyCategories) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over a 500 MB part means nothing here";
  constexpr std::size_t kPoints = 20000000;
  constexpr std::size_t kRows = (std::size_t{1} << 18) / 2 - 1;  // of a table of one series
  constexpr std::size_t kTableGrowth = std::size_t{100} << 20;
  const std::string head =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
      "<c:barChart><c:ser><c:tx><c:v>S</c:v></c:tx><c:cat><c:strLit>";
  const std::string tail =
      "</c:strLit></c:cat><c:val><c:numLit><c:pt><c:v>7</c:v></c:pt></c:numLit></c:val></c:ser></c:barChart>"
      "</c:plotArea></c:chart></c:chartSpace>";
  ZipEntry chart;
  chart.name = "word/charts/chart1.xml";
  std::size_t size = 0;
  chart.data =
      deflated_runs({{head, 1}, {"<c:pt><c:v>a</c:v></c:pt>", kPoints}, {tail, 1}}, chart.raw_crc.emplace(), size);
  chart.method = 8;
  chart.declared_size = static_cast<std::uint32_t>(size);
  EXPECT_GT(size, std::size_t{500000000});
  std::vector<ZipEntry> parts;
  parts.push_back(std::move(chart));
  const std::vector<std::uint8_t> package =
      word("<w:p><w:r><w:t>body</w:t></w:r></w:p>", std::move(parts), {{"chart", "charts/chart1.xml"}});
  EXPECT_LT(package.size(), std::size_t{1300} << 10);
  const Call call = measure(package, Ask::Markdown);
  ASSERT_TRUE(call.parsed) << call.error;
  EXPECT_LT(call.growth, size + kTableGrowth);
  EXPECT_NE(call.output.find("| Category | S |"), std::string::npos);
  EXPECT_NE(call.output.find("| a | 7 |"), std::string::npos);
  std::size_t rows = 0;
  for (std::size_t at = call.output.find("\n| a |"); at != std::string::npos; at = call.output.find("\n| a |", at + 1))
    ++rows;
  EXPECT_EQ(rows, kRows);
}

// 40 sheet parts of 200 MB of unknown elements each in an 8 MB workbook: 8 GB of text to read. The
// parse is refused before it reads the first, as more part text than a parse reads.
TEST(Bombs, SheetsOfMoreTextThanAParseReads) {
  constexpr std::size_t kSheets = 40;
  constexpr std::size_t kItems = 50000000;  // of 4 bytes
  constexpr std::size_t kRefusalGrowth = std::size_t{64} << 20;
  const std::string head = std::string("<worksheet ") + kSpreadsheetNs + ">";
  const std::string tail = "<sheetData/></worksheet>";
  ZipEntry sheet;
  std::size_t size = 0;
  sheet.data = deflated_runs({{head, 1}, {"<x/>", kItems}, {tail, 1}}, sheet.raw_crc.emplace(), size);
  sheet.method = 8;
  sheet.declared_size = static_cast<std::uint32_t>(size);
  EXPECT_GT(size, std::size_t{200000000});
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("xl/workbook.xml", quarn::test_support::kXlsxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "xl/workbook.xml"}}));
  std::string list;
  std::vector<std::pair<std::string, std::string>> rels;
  for (std::size_t i = 1; i <= kSheets; ++i) {
    const std::string n = std::to_string(i);
    list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels.emplace_back("worksheet", "worksheets/sheet" + n + ".xml");
    ZipEntry copy = sheet;
    copy.name = "xl/worksheets/sheet" + n + ".xml";
    zip.add(std::move(copy));
  }
  zip.add("xl/workbook.xml", std::string("<workbook ") + kSpreadsheetNs + "><sheets>" + list + "</sheets></workbook>");
  zip.add("xl/_rels/workbook.xml.rels", relationships_xml(rels));
  const std::vector<std::uint8_t> package = zip.build();
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Markdown);
  EXPECT_FALSE(call.parsed);
  EXPECT_EQ(call.error_kind, QUARN_ERROR_INVALID_DATA);
  EXPECT_EQ(call.error, "Invalid data: the workbook's parts hold more than 2147483648 bytes of text");
  if (!kFreedMemoryStaysResident) {
    EXPECT_LT(call.growth, kRefusalGrowth);
  }
}

// ---- Results past the result limit ----
// Small files whose texts would be gigabytes: one long string shown by a million cells, a row padded
// to the widest grid. Each call that would pass the result limit is refused from the model's sizes
// before it allocates anything of them, as a Render error giving the size; the others answer.

// A call on a parsed document, and how it went.
struct ResultCall {
  std::string name;
  char* (*call)(const QuarnDocument*);
};

const ResultCall kResultCalls[] = {
    {"markdown", [](const QuarnDocument* d) { return quarn_to_markdown(d, 0); }},
    {"text", [](const QuarnDocument* d) { return quarn_to_text(d); }},
    {"plain text", [](const QuarnDocument* d) { return quarn_plain_text(d); }},
    {"json", [](const QuarnDocument* d) { return quarn_to_json(d, 0); }},
    {"tables", [](const QuarnDocument* d) { return quarn_tables(d, 0); }},
};

struct ResultOutcome {
  std::size_t growth = 0;
  std::size_t size = 0;  // of the text, when there is one
  int error_kind = 0;
  std::string error;
};

// Parses `package` and makes each call on it, measuring the growth of the peak over each call alone.
std::vector<ResultOutcome> result_calls(const std::vector<std::uint8_t>& package) {
  std::vector<ResultOutcome> out;
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  EXPECT_NE(doc, nullptr) << quarn_last_error();
  if (doc == nullptr) return out;
  for (const ResultCall& c : kResultCalls) {
    ResultOutcome r;
    quarn::test_support::PeakMemoryProbe probe;
    char* text = c.call(doc);
    if (text != nullptr) {
      r.size = std::strlen(text);
    } else {
      r.error_kind = quarn_last_error_kind();
      if (const char* message = quarn_last_error()) r.error = message;
    }
    quarn_free_string(text);
    r.growth = probe.growth().value_or(0);
    out.push_back(std::move(r));
  }
  quarn_free_document(doc);
  return out;
}

// What a refused call may still spend: the sizing's own walk, never the text.
constexpr std::size_t kRefusalGrowth = std::size_t{64} << 20;

// The message of a text refused at the limit: "Render error: the Markdown would be at least N bytes,
// past the limit of 2147483647 bytes", with N past the limit.
void expect_refused(const ResultOutcome& r, std::string_view what) {
  EXPECT_EQ(r.error_kind, QUARN_ERROR_RENDER) << r.error;
  const std::string head = "Render error: the " + std::string(what) + " would be at least ";
  const std::string tail = " bytes, past the limit of 2147483647 bytes";
  ASSERT_TRUE(r.error.starts_with(head) && r.error.ends_with(tail)) << r.error;
  const std::string size = r.error.substr(head.size(), r.error.size() - head.size() - tail.size());
  EXPECT_GT(std::stoull(size), 2147483647ULL) << r.error;
  if (!kFreedMemoryStaysResident) {
    EXPECT_LT(r.growth, kRefusalGrowth);
  }
}

// A worksheet part of `head`, `unit` `count` times and `tail` inside its sheet data, deflated without
// being held whole.
ZipEntry deflated_sheet(std::string_view unit, std::size_t count) {
  ZipEntry sheet;
  sheet.name = "xl/worksheets/sheet1.xml";
  std::size_t size = 0;
  sheet.data = deflated_runs({{std::string("<worksheet ") + kSpreadsheetNs + "><sheetData>", 1},
                              {std::string(unit), count},
                              {"</sheetData></worksheet>", 1}},
                             sheet.raw_crc.emplace(), size);
  sheet.method = 8;
  sheet.declared_size = static_cast<std::uint32_t>(size);
  return sheet;
}

// A 90 KB workbook whose one shared string, 10 KB long, stands in 1,000,000 cells (1000 rows of 1000):
// every text of it would be ten gigabytes.
TEST(Bombs, SharedStringInAMillionCells) {
  ZipEntry strings;
  strings.name = "xl/sharedStrings.xml";
  strings.data = std::string("<sst ") + kSpreadsheetNs + "><si><t>" + std::string(10240, 'x') + "</t></si></sst>";
  strings.deflate = true;
  std::string row = "<row>";
  for (int i = 0; i < 1000; ++i) row += "<c t=\"s\"><v>0</v></c>";
  row += "</row>";
  std::vector<ZipEntry> parts;
  parts.push_back(deflated_sheet(row, 1000));
  parts.push_back(std::move(strings));
  const std::vector<std::uint8_t> package = workbook("", std::move(parts));
  EXPECT_LT(package.size(), std::size_t{200} << 10);
  const std::vector<ResultOutcome> results = result_calls(package);
  ASSERT_EQ(results.size(), std::size(kResultCalls));
  const char* names[] = {"Markdown", "text", "plain text", "JSON", "tables"};
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(kResultCalls[i].name);
    expect_refused(results[i], names[i]);
  }
}

// The SST of an Excel 97-2003 workbook holding one string of `count` copies of `c`, split over CONTINUE
// records as Excel splits it: the first record holds what fits in 8224 bytes, each CONTINUE an option
// byte and up to 8223 characters more.
std::string sst_of_one_string(std::size_t count, char c) {
  namespace xt = quarn::xls::testing;
  std::string first = xt::le32(1) + xt::le32(1) + xt::le16(static_cast<std::uint16_t>(count)) + xt::u8(0);
  std::size_t left = count;
  const std::size_t take = std::min<std::size_t>(left, 8224 - first.size());
  first += std::string(take, c);
  left -= take;
  std::string out = xt::rec(0x00FC, first);
  while (left > 0) {
    const std::size_t n = std::min<std::size_t>(left, 8223);
    out += xt::rec(0x003C, xt::u8(0) + std::string(n, c));
    left -= n;
  }
  return out;
}

// An 8.4 MB Excel 97-2003 workbook: one string of 65,535 characters, the longest a cell holds, shown by
// 600,000 cells (60,000 rows of 10): every text of it would be some forty gigabytes.
TEST(Bombs, LongStringInManyLegacyCells) {
  namespace xt = quarn::xls::testing;
  std::string cells;
  cells.reserve(std::size_t{600000} * 14);
  for (std::uint16_t r = 0; r < 60000; ++r)
    for (std::uint16_t c = 0; c < 10; ++c) cells += xt::labelsst(r, c, 0);
  const std::string stream = xt::workbook8({{u"Sheet1", cells}}, sst_of_one_string(65535, 'x'));
  const std::vector<std::uint8_t> file = bytes_of(quarn::ole::testing::build_cfb({{"Workbook", stream}}).bytes);
  EXPECT_LT(file.size(), std::size_t{10} << 20);
  const std::vector<ResultOutcome> results = result_calls(file);
  ASSERT_EQ(results.size(), std::size(kResultCalls));
  const char* names[] = {"Markdown", "text", "plain text", "JSON", "tables"};
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(kResultCalls[i].name);
    expect_refused(results[i], names[i]);
  }
}

// A one-slide deck whose slide holds a table of `rows` rows: the first one cell spanning the widest
// grid, the others one cell of a letter (a row without text is left out of a slide's table).
std::vector<std::uint8_t> deck_of_wide_table(std::size_t rows) {
  const std::string empty_slide = quarn::test_support::slide_xml("");
  const std::size_t tree_end = empty_slide.find("</p:spTree>");
  const std::string head =
      empty_slide.substr(0, tree_end) +
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Table 1\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000000\" cy=\"1000000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
      "<a:tblGrid><a:gridCol w=\"100\"/></a:tblGrid>"
      "<a:tr h=\"100\"><a:tc gridSpan=\"16384\"><a:txBody><a:bodyPr/><a:p><a:r><a:t>wide</a:t></a:r></a:p>"
      "</a:txBody></a:tc></a:tr>";
  const std::string tail =
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>" + empty_slide.substr(tree_end);
  ZipEntry slide;
  std::size_t size = 0;
  slide.data = deflated_runs(
      {{head, 1},
       {"<a:tr h=\"100\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody></a:tc></a:tr>", rows},
       {tail, 1}},
      slide.raw_crc.emplace(), size);
  slide.method = 8;
  slide.declared_size = static_cast<std::uint32_t>(size);
  return deck("", {}, {}, std::move(slide));
}

// A Word table whose first row is one cell spanning the widest grid, then `rows` rows of one cell.
std::vector<std::uint8_t> word_of_wide_table(std::size_t rows) {
  return word_of_repeats("<w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr>", rows,
                         "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"16384\"/></w:tcPr><w:p/></w:tc></w:tr>",
                         "</w:tbl>");
}

// A 54 KB DOCX (and a deck of the same table): one row whose cell spans 16,384 columns, then 300,000
// rows of one cell. The tables' CSV pads every row to the grid, 4.9 GB: refused. The other texts
// leave out the columns no cell starts in and answer.
TEST(Bombs, WideSpanOverManyRows) {
  // Under AddressSanitizer the four texts that are written take minutes; the fuzz seeds hold the shape.
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "300,000 rows written four times under AddressSanitizer";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> package;
  };
  const Case cases[] = {
      {"docx", word_of_wide_table(300000)},
      {"pptx", deck_of_wide_table(300000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.package.size(), std::size_t{200} << 10);
    const std::vector<ResultOutcome> results = result_calls(c.package);
    ASSERT_EQ(results.size(), std::size(kResultCalls));
    for (std::size_t i = 0; i < results.size(); ++i) {
      SCOPED_TRACE(kResultCalls[i].name);
      if (kResultCalls[i].name == "tables") {
        expect_refused(results[i], "tables");
        continue;
      }
      EXPECT_EQ(results[i].error_kind, QUARN_ERROR_NONE) << results[i].error;
      EXPECT_GT(results[i].size, std::size_t{300000});
      if (!kFreedMemoryStaysResident) {
        EXPECT_LT(results[i].growth, kMaxGrowth);
      }
    }
  }
}

// The same with 60,000 rows (an 11 KB file): the CSV, 983 MB, is within the limit and answers, held
// once: written escaped straight into the answer and handed over without a second copy.
TEST(Bombs, WideSpanOverRowsWithinTheLimit) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a gigabyte of text under AddressSanitizer";
  const std::vector<std::uint8_t> package = word_of_wide_table(60000);
  EXPECT_LT(package.size(), std::size_t{20} << 10);
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  quarn::test_support::PeakMemoryProbe probe;
  char* tables = quarn_tables(doc, 0);
  const std::size_t growth = probe.growth().value_or(0);
  ASSERT_NE(tables, nullptr) << quarn_last_error();
  const std::size_t size = std::strlen(tables);
  // Rows of 16,383 commas and an escaped CRLF; the first row's cell is empty, the others hold "x".
  EXPECT_GT(size, std::size_t{60001} * 16383);
  EXPECT_LT(static_cast<double>(growth), 1.1 * static_cast<double>(size));
  quarn_free_string(tables);
  quarn_free_document(doc);
}


// A 180 KB DOCX of two paragraphs of 16,000 cells split by bars, then 1,000,000 paragraphs "x|y". With
// paragraphs one line apart, the refinement pass reads them as a table and would write every row as
// wide as its header: 64 GB. The pass counts the cells first and refuses the text.
TEST(Bombs, RefinedRaggedTable) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a million paragraphs under AddressSanitizer";
  std::string head = "<w:p><w:r><w:t>";
  for (int i = 0; i < 16000; ++i) {
    head += 'c';
    head += std::to_string(i);
    head += '|';
  }
  head += "end</w:t></w:r></w:p>";
  const std::vector<std::uint8_t> package =
      word_of_repeats("<w:p><w:r><w:t>x|y</w:t></w:r></w:p>", 1000000, head + head);
  EXPECT_LT(package.size(), std::size_t{1} << 20);
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  quarn::test_support::PeakMemoryProbe probe;
  char* md = quarn_to_markdown_with_options(doc, R"({"refine":true,"paragraph_spacing":false})");
  const std::size_t growth = probe.growth().value_or(0);
  EXPECT_EQ(md, nullptr);
  EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_RENDER);
  EXPECT_STREQ(quarn_last_error(), "Render error: refining the Markdown would pass the limit of 2147483647 bytes");
  if (!kFreedMemoryStaysResident) {
    EXPECT_LT(growth, kMaxGrowth);
  }
  quarn_free_string(md);
  quarn_free_document(doc);
}

}  // namespace
