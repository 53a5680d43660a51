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

#include "quarn.h"
#include "support/peak_memory.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"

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
// is deflated, so that a repeated tree stays small in the archive.
std::vector<std::uint8_t> deck(const std::string& shapes, std::vector<ZipEntry> media = {},
                               const std::vector<std::pair<std::string, std::string>>& slide_rels = {}) {
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("ppt/presentation.xml", quarn::test_support::kPptxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "ppt/presentation.xml"}}));
  for (auto& [name, xml] : quarn::test_support::one_slide_deck(shapes, slide_rels)) {
    if (name == "ppt/slides/slide1.xml") {
      zip.add_deflated(name, std::move(xml));
    } else {
      zip.add(name, std::move(xml));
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

// Raw deflate of `head`, then `unit` `count` times, then `tail`; `crc` and `size` receive the CRC-32 and
// the length of those bytes. Streamed from a small buffer, so the whole text is never held.
std::string deflated_repeat(std::string_view head, std::string_view unit, std::size_t count, std::string_view tail,
                            std::uint32_t& crc, std::size_t& size) {
  const std::size_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 20) / unit.size());
  std::string block;
  block.reserve(per_block * unit.size());
  for (std::size_t i = 0; i < per_block; ++i) block.append(unit);
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<Bytef> sink(std::size_t{1} << 16);
  uLong sum = crc32(0, nullptr, 0);
  size = 0;
  auto feed = [&](std::string_view bytes, bool last) {
    sum = crc32(sum, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    size += bytes.size();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    do {
      zs.next_out = sink.data();
      zs.avail_out = static_cast<uInt>(sink.size());
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(sink.data()), sink.size() - zs.avail_out);
    } while (zs.avail_out == 0 || zs.avail_in > 0);
  };
  feed(head, false);
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(per_block, count - done);
    feed(std::string_view(block).substr(0, n * unit.size()), false);
    done += n;
  }
  feed(tail, true);
  deflateEnd(&zs);
  crc = static_cast<std::uint32_t>(sum);
  return out;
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
  int resources = 0;
  std::string output;  // Markdown, or the render report
};

enum class Ask { Parse, Markdown, SlideImage };

Call measure(const std::vector<std::uint8_t>& package, Ask ask) {
  Call out;
  quarn::test_support::PeakMemoryProbe probe;
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  out.parsed = doc != nullptr;
  if (doc != nullptr) out.resources = quarn_resource_count(doc);
  if (doc != nullptr && ask == Ask::Markdown) {
    char* md = quarn_to_markdown(doc, 0);
    if (md != nullptr) out.output = md;
    quarn_free_string(md);
  }
  if (doc != nullptr && ask == Ask::SlideImage) {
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

// Tables nested 1,000,000 deep: the levels past the depth bound are skipped to their end, read once
// in all; the innermost text is left out with them.
TEST(Bombs, DeeplyNestedTables) {
  constexpr std::size_t kLevels = 1000000;
  const std::string body = repeated("<w:tbl><w:tr><w:tc>", kLevels) + "<w:p><w:r><w:t>deep</w:t></w:r></w:p>" +
                           repeated("</w:tc></w:tr></w:tbl>", kLevels) + "<w:p><w:r><w:t>after</w:t></w:r></w:p>";
  const std::vector<std::uint8_t> package = word(body);
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call call = measure(package, Ask::Markdown);
  ASSERT_TRUE(call.parsed);
  EXPECT_LT(call.growth, kMaxGrowth);
  EXPECT_EQ(call.output.find("deep"), std::string::npos);
  EXPECT_NE(call.output.find("after"), std::string::npos);
}

// Groups nested 2,000,000 deep around one shape: read and drawn within the bound; the slide image
// leaves the group past its depth bound out and counts it.
TEST(Bombs, DeeplyNestedGroups) {
  constexpr std::size_t kLevels = 2000000;
  const std::string shape =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr>"
      "<p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>";
  const std::vector<std::uint8_t> package =
      deck(repeated("<p:grpSp>", kLevels) + shape + repeated("</p:grpSp>", kLevels));
  EXPECT_LT(package.size(), std::size_t{10} << 20);
  const Call parse = measure(package, Ask::Parse);
  ASSERT_TRUE(parse.parsed);
  EXPECT_LT(parse.growth, kMaxGrowth);
  const Call render = measure(package, Ask::SlideImage);
  ASSERT_TRUE(render.parsed);
  EXPECT_LT(render.growth, kMaxGrowth);
  EXPECT_EQ(nlohmann::json::parse(render.output)["gaps"]["shapes"], 1);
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

}  // namespace
