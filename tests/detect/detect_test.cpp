// Format detection over bytes and over files: every verdict and every refusal, with exact texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "detect/detect.h"
#include "ole/cfb_builder.h"
#include "support/zip_builder.h"

namespace quarn::detect {
namespace {

using test_support::ZipBuilder;
using test_support::ZipEntry;

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cfb(std::vector<std::string> streams) {
  std::vector<ole::testing::CfbStream> list;
  for (auto& name : streams) list.push_back({name, "data"});
  return bytes_of(ole::testing::build_cfb(list).bytes);
}

Bytes package(std::string content_types, std::vector<std::string> names = {}) {
  ZipBuilder b;
  b.add_deflated("[Content_Types].xml", std::move(content_types));
  for (auto& n : names) b.add(n, "x");
  return b.build();
}

// Writes `bytes` to a temporary file and detects over it.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    path_ = (std::filesystem::temp_directory_path() /
             ("quarn-detect-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                .string();
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

struct Expect {
  std::optional<DocumentFormat> format;
  Error::Kind kind = Error::Kind::UnknownFormat;
  std::string message;  // checked when not empty
};

void check(const Result<DocumentFormat>& r, const Expect& e) {
  if (e.format) {
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, *e.format);
    return;
  }
  ASSERT_FALSE(r) << "detected " << static_cast<int>(*r);
  EXPECT_EQ(r.error().kind(), e.kind) << r.error().message();
  if (!e.message.empty()) {
    EXPECT_EQ(r.error().message(), e.message);
  }
}

Expect is(DocumentFormat f) { return Expect{f, {}, {}}; }
Expect fails(Error::Kind k, std::string message = {}) { return Expect{std::nullopt, k, std::move(message)}; }

TEST(Detect, FixedTextsHaveTheirLengths) {
  EXPECT_EQ(kUnreadableCompoundFile.size(), 136u);
  EXPECT_EQ(kUnrecognisedCompoundFile.size(), 85u);
}

TEST(Detect, Verdicts) {
  const std::string docx_ct = test_support::content_types_xml("word/document.xml", test_support::kDocxMainType);
  const std::string plain_ct = "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
  const Bytes signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

  std::string utf16_ct = "\xFF\xFE";
  for (char c : test_support::content_types_xml("ppt/presentation.xml", test_support::kPptxMainType)) {
    utf16_ct.push_back(c);
    utf16_ct.push_back('\0');
  }
  auto zip_with = [&](ZipEntry e) {
    ZipBuilder b;
    b.add(std::move(e)).add("word/document.xml", "<w:document/>");
    return b.build();
  };
  ZipEntry encrypted{"[Content_Types].xml", docx_ct};
  encrypted.encrypted = true;
  ZipEntry bad_crc{"[Content_Types].xml", docx_ct};
  bad_crc.deflate = true;
  bad_crc.corrupt_crc = true;
  ZipEntry bzip2{"[Content_Types].xml", docx_ct};
  bzip2.method = 12;

  const std::string unreadable = "Unsupported format: " + std::string(kUnreadableCompoundFile);
  Bytes short_cfb = signature;
  short_cfb.resize(511, 0);

  struct Case {
    const char* name;
    Bytes input;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"empty", {}, fails(Error::Kind::UnknownFormat, "Unknown file format")},
      {"one byte", {0x50}, fails(Error::Kind::UnknownFormat)},
      {"three bytes", {0x50, 0x4B, 0x03}, fails(Error::Kind::UnknownFormat)},
      {"zip signature alone", {0x50, 0x4B, 0x03, 0x04}, fails(Error::Kind::Zip)},
      {"seven bytes of a zip", {0x50, 0x4B, 0x03, 0x04, 0, 0, 0}, fails(Error::Kind::Zip)},
      {"four other bytes", {1, 2, 3, 4}, fails(Error::Kind::UnknownFormat)},
      {"empty zip archive", ZipBuilder().build(), fails(Error::Kind::UnknownFormat)},
      {"seven bytes of the compound signature", Bytes(signature.begin(), signature.end() - 1),
       fails(Error::Kind::UnknownFormat)},
      {"compound signature, 511 bytes", short_cfb, fails(Error::Kind::UnsupportedFormat, unreadable)},
      {"encrypted package beats word", cfb({"EncryptedPackage", "WordDocument"}),
       fails(Error::Kind::Encrypted, "Document is encrypted")},
      // Rights management keeps the content encrypted in DRMContent; the document stream is a stub.
      {"rights-protected word document",
       cfb({"WordDocument", "1Table", "\x06" "DataSpaces/TransformInfo/DRMEncryptedTransform/\x06" "Primary",
            "\x09" "DRMContent"}),
       fails(Error::Kind::Encrypted, "Document is encrypted")},
      {"rights-protected workbook",
       cfb({"Workbook", "\x06" "DataSpaces/TransformInfo/DRMTransform/\x06" "Primary", "\x09" "DRMContent"}),
       fails(Error::Kind::Encrypted, "Document is encrypted")},
      {"rights-protected presentation",
       cfb({"PowerPoint Document", "Current User", "\x06" "DataSpaces/TransformInfo/DRMEncryptedTransform/x",
            "DRMContent"}),
       fails(Error::Kind::Encrypted, "Document is encrypted")},
      {"data spaces without encrypted content",
       cfb({"WordDocument", "\x06" "DataSpaces/TransformInfo/DRMEncryptedTransform/\x06" "Primary"}),
       is(DocumentFormat::Doc)},
      {"content stream without a DRM transform",
       cfb({"WordDocument", "\x06" "DataSpaces/TransformInfo/OtherTransform/\x06" "Primary", "\x09" "DRMContent"}),
       is(DocumentFormat::Doc)},
      {"word document", cfb({"WordDocument", "Workbook"}), is(DocumentFormat::Doc)},
      {"workbook beats powerpoint", cfb({"Workbook", "PowerPoint Document"}), is(DocumentFormat::Xls)},
      {"book", cfb({"Book"}), is(DocumentFormat::Xls)},
      {"powerpoint", cfb({"PowerPoint Document"}), is(DocumentFormat::Ppt)},
      {"names in capitals", cfb({"WORDDOCUMENT"}), is(DocumentFormat::Doc)},
      {"nested stream does not count", cfb({"Storage/WordDocument"}),
       fails(Error::Kind::UnsupportedFormat, "Unsupported format: " + std::string(kUnrecognisedCompoundFile))},
      {"no known stream", cfb({"Other"}),
       fails(Error::Kind::UnsupportedFormat, "Unsupported format: " + std::string(kUnrecognisedCompoundFile))},
      {"BIFF2 worksheet", {0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x10, 0x00}, is(DocumentFormat::Xls)},
      {"BIFF3 chart", {0x09, 0x02, 0x06, 0x00, 0x00, 0x00, 0x20, 0x00}, is(DocumentFormat::Xls)},
      {"BIFF4 workbook", {0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF}, is(DocumentFormat::Xls)},
      {"BIFF2 wrong length", {0x09, 0x00, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00}, fails(Error::Kind::UnknownFormat)},
      {"BIFF3 type 0x80", {0x09, 0x02, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00}, fails(Error::Kind::UnknownFormat)},
      {"BIFF8 globals", {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00}, fails(Error::Kind::UnknownFormat)},
      {"docx by content type", package(docx_ct), is(DocumentFormat::Docx)},
      {"word beats spreadsheet",
       package("<Types>" + std::string(test_support::kXlsxMainType) + std::string(test_support::kDocxMainType) +
               "</Types>"),
       is(DocumentFormat::Docx)},
      {"type in a comment counts", package("<Types><!--" + std::string(test_support::kXlsxMainType) + "--></Types>"),
       is(DocumentFormat::Xlsx)},
      {"utf-16 content types", package(utf16_ct), is(DocumentFormat::Pptx)},
      {"folders word and xl", package(plain_ct, {"word/a.xml", "xl/b.xml"}), fails(Error::Kind::UnknownFormat)},
      {"folder word", package(plain_ct, {"docProps/app.xml", "word/a.xml"}), is(DocumentFormat::Docx)},
      {"folder entry word/ alone", package(plain_ct, {"word/"}), is(DocumentFormat::Docx)},
      {"folder xl", package(plain_ct, {"xl/workbook.xml"}), is(DocumentFormat::Xlsx)},
      {"folder ppt", package(plain_ct, {"ppt/presentation.xml"}), is(DocumentFormat::Pptx)},
      {"folder in capitals", package(plain_ct, {"Word/a.xml"}), fails(Error::Kind::UnknownFormat)},
      {"no folders", package(plain_ct), fails(Error::Kind::UnknownFormat)},
      {"content types in lower case",
       ZipBuilder().add("[content_types].xml", docx_ct).add("word/document.xml", "").build(),
       fails(Error::Kind::MissingComponent, "Missing component: [Content_Types].xml")},
      {"content types with leading slash", ZipBuilder().add("/[Content_Types].xml", docx_ct).build(),
       fails(Error::Kind::MissingComponent, "Missing component: [Content_Types].xml")},
      {"content types encrypted", zip_with(encrypted), fails(Error::Kind::Encrypted, "Document is encrypted")},
      {"content types checksum", zip_with(bad_crc), fails(Error::Kind::Io, "I/O error: Invalid checksum")},
      {"content types bzip2", zip_with(bzip2),
       fails(Error::Kind::Zip, "ZIP archive error: compression method not supported: 12")},
      {"content types latin-1", package("\xE9\x41\x42\x43"),
       fails(Error::Kind::Encoding, "Encoding error: XML part is not valid UTF-8 or UTF-16")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto in_memory = detect_format(c.input);
    check(in_memory, c.expect);
    // The same bytes again, and from a file, give the same answer.
    EXPECT_EQ(detect_format(c.input), in_memory);
    TempFile file(c.input);
    const auto from_file = detect_format_of_file(file.path());
    EXPECT_EQ(from_file, in_memory) << (from_file ? "format" : from_file.error().message());
  }
}

TEST(Detect, FileFailures) {
  const auto dir = std::filesystem::temp_directory_path() / ("quarn-detect-dir-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto folder = detect_format_of_file(dir.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), Error::Kind::Io);
  auto missing = detect_format_of_file((dir / "absent").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Io);
  EXPECT_EQ(missing.error().io_kind(), IoKind::NotFound);
  std::filesystem::remove_all(dir);
}

TEST(Detect, FilesWrittenByLibreOffice) {
  const char* data = std::getenv("QUARN_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::filesystem::path root(data);
  struct Case {
    const char* file;
    DocumentFormat format;
  };
  const Case cases[] = {
      {"detect/libreoffice.docx", DocumentFormat::Docx}, {"detect/libreoffice.xlsx", DocumentFormat::Xlsx},
      {"detect/libreoffice.pptx", DocumentFormat::Pptx}, {"ole/sample.doc", DocumentFormat::Doc},
      {"ole/sample.xls", DocumentFormat::Xls},           {"ole/sample.ppt", DocumentFormat::Ppt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (root / c.file).string();
    auto from_file = detect_format_of_file(path);
    ASSERT_TRUE(from_file) << from_file.error().message();
    EXPECT_EQ(*from_file, c.format);
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(detect_format(bytes), from_file);
  }
}

}  // namespace
}  // namespace quarn::detect
