// The parse calls of the C interface run detection and the dispatch: kinds and texts as the host sees them.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ole/cfb_builder.h"
#include "quarn.h"
#include "support/zip_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string data_path(const char* file) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  return root == nullptr ? std::string() : (std::filesystem::path(root) / file).string();
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Temp {
  explicit Temp(const Bytes& bytes)
      : path((std::filesystem::temp_directory_path() / ("quarn-cparse-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter++)))
                 .string()) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~Temp() { std::filesystem::remove(path); }
  static inline int counter = 0;
  std::string path;
};

TEST(CParse, RefusalsCarryKindAndText) {
  const std::string cfb_other = quarn::ole::testing::build_cfb({{"Other", "x"}}).bytes;
  const std::string cfb_encrypted = quarn::ole::testing::build_cfb({{"EncryptedPackage", "x"}}).bytes;
  Bytes short_cfb = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  short_cfb.resize(100);
  struct Case {
    const char* name;
    Bytes input;
    int kind;
    std::string message;
  };
  const Case cases[] = {
      {"three bytes", {1, 2, 3}, QUARN_ERROR_UNKNOWN_FORMAT, "Unknown file format"},
      {"short compound file", short_cfb, QUARN_ERROR_UNSUPPORTED_FORMAT,
       "Unsupported format: OLE/CFB container whose directory could not be read \xE2\x80\x94 a legacy binary "
       "Office format (.doc/.xls/.ppt) or an ECMA-376 encrypted document"},
      {"other compound file", Bytes(cfb_other.begin(), cfb_other.end()), QUARN_ERROR_UNSUPPORTED_FORMAT,
       "Unsupported format: OLE/CFB container that is not a recognised Office document or encrypted OOXML "
       "package"},
      {"encrypted package", Bytes(cfb_encrypted.begin(), cfb_encrypted.end()), QUARN_ERROR_ENCRYPTED,
       "Document is encrypted"},
      {"zip without content types", quarn::test_support::make_zip({{"word/document.xml", "<w:document/>"}}),
       QUARN_ERROR_MISSING_COMPONENT, "Missing component: [Content_Types].xml"},
      {"presentation folders without content types", quarn::test_support::make_zip({{"ppt/presentation.xml", "<p/>"}}),
       QUARN_ERROR_MISSING_COMPONENT, "Missing component: [Content_Types].xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quarn_parse_bytes(c.input.data(), c.input.size()), nullptr);
    EXPECT_EQ(quarn_last_error_kind(), c.kind);
    EXPECT_STREQ(quarn_last_error(), c.message.c_str());
    Temp file(c.input);
    EXPECT_EQ(quarn_parse_file(file.path.c_str()), nullptr);
    EXPECT_EQ(quarn_last_error_kind(), c.kind);
    EXPECT_STREQ(quarn_last_error(), c.message.c_str());
  }
}

// How often the file at `path` is opened while `call` runs, counted by the kernel's open events (no
// interposition on the library's calls). -1 when the events cannot be watched.
template <typename Call>
int opens_during(const std::string& path, Call call) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return -1;
  if (::inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0) {
    ::close(watch);
    return -1;
  }
  call();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      opens += (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return opens;
}

TEST(CParse, FileIsOpenedOnceWhateverItsFormat) {
  // One open means the regular-file check and the bytes the readers see are of one and the same file.
  struct Case {
    const char* file;
    int sections_at_least;
  };
  const Case cases[] = {{"detect/libreoffice.docx", 1}, {"detect/libreoffice.xlsx", 1},
                        {"detect/libreoffice.pptx", 1}, {"doc/structure.doc", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = data_path(c.file);
    QuarnDocument* doc = nullptr;
    const int opens = opens_during(path, [&] { doc = quarn_parse_file(path.c_str()); });
    ASSERT_NE(doc, nullptr) << quarn_last_error();
    EXPECT_GE(quarn_section_count(doc), c.sections_at_least);
    quarn_free_document(doc);
    if (opens < 0) GTEST_SKIP() << "inotify is not available: " << std::strerror(errno);
    EXPECT_EQ(opens, 1);
  }
}

TEST(CParse, PresentationFromPathKeepsItsSlides) {
  const std::string path = data_path("detect/libreoffice.pptx");
  QuarnDocument* doc = quarn_parse_file(path.c_str());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  EXPECT_GE(quarn_section_count(doc), 1);
  quarn_free_document(doc);
}

TEST(CParse, WordPackageFromPathAndFromBytesAgree) {
  const std::string path = data_path("detect/libreoffice.docx");
  QuarnDocument* from_file = quarn_parse_file(path.c_str());
  ASSERT_NE(from_file, nullptr) << quarn_last_error();
  Bytes bytes = read_file(path);
  QuarnDocument* from_bytes = quarn_parse_bytes(bytes.data(), bytes.size());
  ASSERT_NE(from_bytes, nullptr) << quarn_last_error();
  std::fill(bytes.begin(), bytes.end(), 0);  // the handle holds its own copy

  char* a = quarn_to_json(from_file, 0);
  char* b = quarn_to_json(from_bytes, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a, b);
  EXPECT_NE(std::string(a).find("Hello detection"), std::string::npos);
  quarn_free_string(a);
  quarn_free_string(b);
  EXPECT_EQ(quarn_section_count(from_file), 1);
  quarn_free_document(from_file);
  quarn_free_document(from_bytes);
}

}  // namespace
