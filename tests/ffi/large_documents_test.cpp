// Real documents of many small elements, read through the C interface the way a host would, each in
// a process of its own (its own test program): the structure budget lets them through, their output
// is what the build before the budget wrote, and their peaks stay under what that build took.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "quarn.h"
#include "support/peak_memory.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"

namespace {

using quarn::test_support::relationships_xml;
using quarn::test_support::ZipBuilder;
using quarn::test_support::ZipEntry;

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

constexpr const char* kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(piece);
  return out;
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

// The parse and the Markdown call of one package: the growth of the process's peak over both, and
// the Markdown's length and hash (the text itself is not kept, which would add to the peak).
struct MarkdownCall {
  bool parsed = false;
  std::string error;
  std::size_t growth = 0;
  std::size_t size = 0;
  std::uint64_t digest = 0;
};

MarkdownCall markdown_of(const std::vector<std::uint8_t>& package) {
  MarkdownCall out;
  quarn::test_support::PeakMemoryProbe probe;
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  out.parsed = doc != nullptr;
  if (doc == nullptr) {
    if (const char* message = quarn_last_error()) out.error = message;
    return out;
  }
  char* md = quarn_to_markdown(doc, 0);
  if (md != nullptr) {
    out.size = std::strlen(md);
    out.digest = fnv1a(std::string_view(md, out.size));
  }
  quarn_free_string(md);
  quarn_free_document(doc);
  if (auto growth = probe.growth()) out.growth = *growth;
  return out;
}

// The main part of a document whose body is `head`, the `count` units `unit` writes (the i-th
// appended to its string) and `tail`: deflated as it is written, a megabyte at a time, so that a
// body of varied text is never held whole.
ZipEntry streamed_body(std::string_view head, const std::function<void(std::string&, std::size_t)>& unit,
                       std::size_t count, std::string_view tail) {
  ZipEntry main;
  main.name = "word/document.xml";
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<Bytef> sink(std::size_t{1} << 16);
  uLong crc = crc32(0, nullptr, 0);
  std::size_t size = 0;
  const auto put = [&](const std::string& text, bool last) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    size += text.size();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    do {
      zs.next_out = sink.data();
      zs.avail_out = static_cast<uInt>(sink.size());
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      main.data.append(reinterpret_cast<const char*>(sink.data()), sink.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  };
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") + kWordNs +
                     "><w:body>" + std::string(head);
  for (std::size_t i = 0; i < count; ++i) {
    unit(text, i);
    if (text.size() < (std::size_t{1} << 20)) continue;
    put(text, false);
    text.clear();
  }
  text += std::string(tail) + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  put(text, true);
  deflateEnd(&zs);
  main.method = 8;
  main.raw_crc = static_cast<std::uint32_t>(crc);
  main.declared_size = static_cast<std::uint32_t>(size);
  return main;
}

// A document of `main` with the paragraph styles of a word processor's plain-text import.
std::vector<std::uint8_t> word_with_styles(ZipEntry main) {
  ZipBuilder zip;
  zip.add("[Content_Types].xml",
          quarn::test_support::content_types_xml("word/document.xml", quarn::test_support::kDocxMainType));
  zip.add("_rels/.rels", relationships_xml({{"officeDocument", "word/document.xml"}}));
  zip.add(std::move(main));
  zip.add("word/_rels/document.xml.rels", relationships_xml({{"styles", "styles.xml"}}));
  zip.add("word/styles.xml",
          std::string("<w:styles ") + kWordNs +
              "><w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\"><w:name w:val=\"Normal\"/>"
              "<w:rPr><w:rFonts w:ascii=\"Liberation Serif\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"PreformattedText\"><w:name w:val=\"Preformatted Text\"/>"
              "<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:ascii=\"Liberation Mono\"/><w:sz w:val=\"20\"/></w:rPr>"
              "</w:style></w:styles>");
  return zip.build();
}

// A word of a short list, picked by `i` as a generator of numbers would.
std::string_view word_for(std::size_t i) {
  static constexpr std::string_view kWords[] = {"ordinary", "running", "text", "of", "a", "paragraph",
                                                "with", "the", "report", "figures", "quarter"};
  return kWords[(i * 2654435761u >> 7) % std::size(kWords)];
}

// Real documents of many small elements, as large as such documents come: the structure budget lets
// each through, its Markdown as the build before the budget wrote it (length and hash), and the call
// peaks under 1 GB and under what that build took for it (its peak, the whole process's, on the same
// document; the short paragraphs took it to 1.19 GB).
TEST(LargeDocuments, OfSmallElementsAreReadAsBefore) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over millions of paragraphs means nothing here";
  constexpr std::size_t kKiB = 1024;
  struct Case {
    const char* name;
    std::string head;
    std::function<void(std::string&, std::size_t)> unit;
    std::size_t count;
    std::string tail;
    std::size_t markdown_size;
    std::uint64_t markdown_digest;  // as the build before the budget wrote it
    std::size_t bound;
  };
  static constexpr const char* kLevels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN"};
  static constexpr const char* kFormats[] = {"<w:b/>", "<w:i/>", "", "<w:u w:val=\"single\"/>", "<w:b/><w:i/>",
                                             "<w:color w:val=\"FF0000\"/>", "", "<w:sz w:val=\"28\"/>", "<w:strike/>", "<w:i/>"};
  const Case cases[] = {
      // Written by a word processor from a text file of 2,100,000 log lines (8.4 MB).
      {"log lines", "",
       [](std::string& out, std::size_t i) {
         out += "<w:p><w:pPr><w:pStyle w:val=\"PreformattedText\"/><w:bidi w:val=\"0\"/><w:jc w:val=\"start\"/><w:rPr></w:rPr>"
                "</w:pPr><w:r><w:rPr></w:rPr><w:t xml:space=\"preserve\">2024-03-01 12:00:";
         out += std::to_string(10 + i % 50);
         out += ' ';
         out += kLevels[i % 5];
         out += " [worker-";
         out += std::to_string(i % 8);
         out += "] request ";
         out += word_for(i);
         out += " done</w:t></w:r></w:p>";
       },
       2100000, "", 122792717, 0x84df73df25db5e06, 1059072 * kKiB},
      // 2,500,000 short paragraphs (8.9 MB).
      {"short paragraphs", "",
       [](std::string& out, std::size_t i) {
         out += "<w:p><w:r><w:t>Paragraph ";
         out += std::to_string(i);
         out += " of the short paragraphs here.</w:t></w:r></w:p>";
       },
       2500000, "", 121388888, 0x03c65a024a0a981d, 1192416 * kKiB},
      // One table of 209,570 rows of 8 cells (10.5 MB).
      {"table", "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>" + repeated("<w:gridCol w:w=\"1000\"/>", 8) + "</w:tblGrid>",
       [](std::string& out, std::size_t i) {
         out += "<w:tr>";
         for (std::size_t c = 0; c < 8; ++c) {
           out += "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:rPr></w:rPr></w:pPr><w:r><w:rPr></w:rPr><w:t>";
           out += std::to_string((i * 8 + c) * 2654435761u % 10000000 / 100.0).substr(0, 8);
           out += "</w:t></w:r></w:p></w:tc>";
         }
         out += "</w:tr>";
       },
       209570, "</w:tbl>", 18861349, 0x17bd3d6d9a229838, 155992 * kKiB},
      // 406,640 paragraphs of 10 formatted runs each (19.7 MB).
      {"formatted runs", "",
       [](std::string& out, std::size_t i) {
         out += "<w:p>";
         for (std::size_t k = 0; k < 10; ++k) {
           out += "<w:r><w:rPr>";
           out += kFormats[k];
           out += "</w:rPr><w:t xml:space=\"preserve\">";
           out += word_for(i * 10 + k);
           out += ' ';
           out += word_for(i * 10 + k + 5);
           out += " </w:t></w:r>";
         }
         out += "</w:p>";
       },
       406640, "", 61994083, 0x7dbabb1a1d742e94, 599932 * kKiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> package = word_with_styles(streamed_body(c.head, c.unit, c.count, c.tail));
    const MarkdownCall call = markdown_of(package);
    ASSERT_TRUE(call.parsed) << call.error;
    EXPECT_EQ(call.size, c.markdown_size);
    EXPECT_EQ(call.digest, c.markdown_digest);
    EXPECT_LT(call.growth, std::min<std::size_t>(c.bound, 1000000000));
  }
}

}  // namespace
