// Word-processing packages through the format dispatch, from bytes and from a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "detect/dispatch.h"
#include "docx/parser.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace quarn::docx {
namespace {

using test_support::PackageParts;

// The same zip read from memory and from a file on disk must give equal documents.
TEST(DocxDispatch, BytesAndFileGiveTheSameDocument) {
  const std::vector<std::uint8_t> zip = test_support::make_zip(test_support::sample_docx_parts());
  auto from_bytes = detect::parse_bytes(zip);
  ASSERT_TRUE(from_bytes) << from_bytes.error().message();
  EXPECT_EQ(from_bytes->document.format, model::DocumentFormat::Docx);
  EXPECT_EQ(from_bytes->document.plain_text(), test_support::kSampleDocxPlainText);
  EXPECT_FALSE(from_bytes->presentation.has_value());

  // The process id in the name keeps test processes running at the same time from sharing one
  // file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quarn-docx-" + std::to_string(::getpid()) + ".docx")).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before parse_file opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  auto from_file = detect::parse_file(path);
  // Removed before the assertions so that a failed ASSERT, which returns from the test, leaves no
  // file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(from_file) << from_file.error().message();
  EXPECT_EQ(from_file->document, from_bytes->document);
}

TEST(DocxDispatch, PartFailures) {
  auto with = [](const std::string& name, const std::string& text) {
    PackageParts parts = test_support::sample_docx_parts();
    for (auto& [n, t] : parts)
      if (n == name) t = text;
    return test_support::make_zip(parts);
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> zip;
    Error::Kind kind;
    const char* message;
  };
  std::string styles;
  for (const auto& [n, t] : test_support::sample_docx_parts())
    if (n == "word/styles.xml") styles = t;
  // The blank relationships part reports XmlParseIn with the part's name in the message; the
  // half-cut styles part reports XmlParse, and its message is not checked.
  const Case cases[] = {
      {"blank relationship part", with("word/_rels/document.xml.rels", ""), Error::Kind::XmlParseIn,
       "XML parse error in word/_rels/document.xml.rels: relationship file is empty"},
      {"truncated styles", with("word/styles.xml", styles.substr(0, styles.size() / 2)), Error::Kind::XmlParse, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = detect::parse_bytes(c.zip);
    // ASSERT_FALSE returns from the whole test, so a case that parses stops the cases after it
    // from running.
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), c.kind) << doc.error().message();
    if (c.message) {
      EXPECT_EQ(doc.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace quarn::docx
