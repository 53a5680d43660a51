// The package container: exact-name reads, listings and package paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "container/ooxml_container.h"
#include "support/zip_builder.h"

namespace quarn::container {
namespace {

using test_support::ZipBuilder;
using test_support::ZipEntry;

// Opens the built archive from memory; the open result is reported through EXPECT_TRUE because
// gtest's ASSERT macros cannot be used in a function that returns a value.
OoxmlContainer open_package(ZipBuilder& b) {
  auto c = OoxmlContainer::from_bytes(b.build());
  EXPECT_TRUE(c) << c.error().message();
  return std::move(*c);
}

TEST(OoxmlContainer, ReadsPartsByExactName) {
  ZipBuilder b;
  // The PNG bytes are built with an explicit length of 6 because the embedded NUL would otherwise
  // end the string early.
  b.add("word/document.xml", "<w:document/>").add_deflated("word/media/image1.png", std::string("\x89PNG\0\1", 6));
  b.add("empty.xml", "");
  OoxmlContainer c = open_package(b);

  auto xml = c.read_xml("word/document.xml");
  ASSERT_TRUE(xml);
  EXPECT_EQ(*xml, "<w:document/>");
  auto png = c.read_binary("word/media/image1.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size(), 6u);
  // An empty part reads as empty text and as empty bytes rather than failing.
  EXPECT_EQ(c.read_xml("empty.xml").value(), "");
  EXPECT_TRUE(c.read_binary("empty.xml").value().empty());

  // Lookup is exact, so names differing only by case, a leading slash or a backslash separator are
  // all missing: read_xml fails with "Missing component: " plus the name, while read_xml_optional
  // succeeds with an empty optional.
  for (const char* name : {"Word/document.xml", "/word/document.xml", "word\\document.xml"}) {
    SCOPED_TRACE(name);
    auto missing = c.read_xml(name);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), std::string("Missing component: ") + name);
    auto optional = c.read_xml_optional(name);
    ASSERT_TRUE(optional);
    EXPECT_FALSE(optional->has_value());
  }
}

// The optional read only turns absence into an empty result, so an encrypted entry still fails
// with the Encrypted kind. The Latin-1 bytes fail read_xml's decoding yet read_binary returns
// them, since it does no decoding.
TEST(OoxmlContainer, OptionalReadsPassOtherFailuresOn) {
  ZipBuilder b;
  ZipEntry locked;
  locked.name = "docProps/core.xml";
  locked.data = "<x/>";
  locked.encrypted = true;
  b.add(locked);
  b.add("bad.xml", "\xE9\x41\x42\x43");
  OoxmlContainer c = open_package(b);
  auto r = c.read_xml_optional("docProps/core.xml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Error::Kind::Encrypted);
  auto e = c.read_xml("bad.xml");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "Encoding error: XML part is not valid UTF-8 or UTF-16");
  EXPECT_TRUE(c.read_binary("bad.xml"));
}

// Builds UTF-16LE text with a byte order mark by following each ASCII byte with a zero byte;
// read_xml returns UTF-8 with the declared encoding rewritten to UTF-8.
TEST(OoxmlContainer, ReadsUtf16Parts) {
  std::string utf16 = "\xFF\xFE";
  for (char ch : std::string("<?xml version='1.0' encoding='UTF-16'?><a/>")) {
    utf16.push_back(ch);
    utf16.push_back('\0');
  }
  ZipBuilder b;
  b.add_deflated("p.xml", utf16);
  OoxmlContainer c = open_package(b);
  EXPECT_EQ(c.read_xml("p.xml").value(), "<?xml version='1.0' encoding='UTF-8'?><a/>");
}

// UTF-8 parts come back in the buffer they were inflated into, with a leading mark left out.
TEST(OoxmlContainer, ReadsUtf8PartsWithoutTheirMark) {
  struct Case {
    const char* name;
    std::string stored;
    bool deflate;
    std::string_view text;
  };
  // The body is 70007 bytes: 3 for "<a>", 70000 for the filler and 4 for "</a>".
  const std::string body = "<a>" + std::string(70000, 'x') + "</a>";
  const Case cases[] = {
      {"mark.xml", "\xEF\xBB\xBF<a/>", false, "<a/>"},
      {"mark_deflated.xml", "\xEF\xBB\xBF" + body, true, body},
      {"only_mark.xml", "\xEF\xBB\xBF", true, ""},
      {"plain.xml", body, true, body},
      {"one.xml", "x", false, "x"},
  };
  ZipBuilder b;
  for (const Case& c : cases) {
    if (c.deflate)
      b.add_deflated(c.name, c.stored);
    else
      b.add(c.name, c.stored);
  }
  OoxmlContainer package = open_package(b);
  // Each part is checked by size and by content, through both the plain and the optional read, so
  // a mark at the start is dropped either way and a part holding only the mark gives empty text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = package.read_xml(c.name);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(text->size(), c.text.size());
    EXPECT_TRUE(text->view() == c.text);
    auto optional = package.read_xml_optional(c.name);
    ASSERT_TRUE(optional && *optional);
    EXPECT_TRUE((*optional)->view() == c.text);
  }
}

// Prefix matching is plain and case-sensitive: "xl/Media/" and "xl/media" without its slash do not
// match "xl/media/", while the empty prefix returns all five entries, including the directory
// entry "xl/". A name that is not valid UTF-8 is listed last under the converted form the test
// expects, and read_binary finds it by that form.
TEST(OoxmlContainer, ListsEntriesWithPrefix) {
  ZipBuilder b;
  b.add("xl/media/image1.png", "1").add("xl/Media/image2.png", "2").add("xl/media", "3").add("xl/", "");
  b.add(std::string("x\xE9.bin"), "4");
  OoxmlContainer c = open_package(b);
  EXPECT_EQ(c.list_files_with_prefix("xl/media/"), std::vector<std::string>{"xl/media/image1.png"});
  EXPECT_EQ(c.list_files_with_prefix("").size(), 5u);
  EXPECT_EQ(c.list_files().back(), "x\xCE\x98.bin");
  EXPECT_TRUE(c.read_binary("x\xCE\x98.bin"));
}

// Both move construction and move assignment keep the moved package readable; after assignment the
// target reads a.xml from the moved-in package, not b.xml from its own.
TEST(OoxmlContainer, MovedContainerStillReads) {
  ZipBuilder b;
  b.add("a.xml", "<a/>");
  OoxmlContainer c = open_package(b);
  OoxmlContainer moved = std::move(c);
  EXPECT_EQ(moved.read_xml("a.xml").value(), "<a/>");
  ZipBuilder b2;
  b2.add("b.xml", "<b/>");
  OoxmlContainer other = open_package(b2);
  other = std::move(moved);
  EXPECT_EQ(other.read_xml("a.xml").value(), "<a/>");
}

// Writes the archive into a temporary directory named after the process id so parallel runs do not
// collide. A missing file gives an Io error of kind NotFound and the directory itself gives an Io
// error. The directory is removed before the final case, where six bytes that begin with the ZIP
// local header signature but end there give a Zip error.
TEST(OoxmlContainer, OpensFilesAndRefusesBadOnes) {
  const auto dir = std::filesystem::temp_directory_path() / ("quarn-container-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "p.zip").string();
  ZipBuilder b;
  b.add("a.xml", "<a/>");
  const auto bytes = b.build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  auto c = OoxmlContainer::open(path);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->read_xml("a.xml").value(), "<a/>");

  auto missing = OoxmlContainer::open((dir / "none.zip").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Io);
  EXPECT_EQ(missing.error().io_kind(), IoKind::NotFound);
  auto folder = OoxmlContainer::open(dir.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), Error::Kind::Io);
  std::filesystem::remove_all(dir);

  auto garbage = OoxmlContainer::from_bytes({'P', 'K', 3, 4, 0, 0});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), Error::Kind::Zip);
}

// A relative target is joined to the base's directory, with "." and ".." collapsed and ".." past
// the root dropped, so "../../../x.xml" gives "x.xml". An empty target gives the base directory
// "word", and repeated or trailing slashes are dropped. A leading slash makes the target
// package-absolute with only that slash removed, so "/a/../b.png" keeps its "..". Backslashes
// become slashes, but the ".." in "..\\media" survives as "word/../media/image1.png".
TEST(OoxmlContainer, ResolvesTargets) {
  struct Case {
    const char* base;
    const char* target;
    const char* result;
  };
  const Case cases[] = {
      {"word/document.xml", "media/image1.png", "word/media/image1.png"},
      {"ppt/slides/slide1.xml", "../media/image2.png", "ppt/media/image2.png"},
      {"word/document.xml", "../../../x.xml", "x.xml"},
      {"document.xml", "a/./b/../c.xml", "a/c.xml"},
      {"word/document.xml", "", "word"},
      {"ppt/slides/slide1.xml", "/ppt/media/a.png", "ppt/media/a.png"},
      {"word/document.xml", "/a/../b.png", "a/../b.png"},
      {"word/document.xml", "media\\image1.png", "word/media/image1.png"},
      {"word/document.xml", "..\\media\\image1.png", "word/../media/image1.png"},
      {"word/document.xml", "/", ""},
      {"word/document.xml", "media//a.png/", "word/media/a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.target);
    EXPECT_EQ(OoxmlContainer::resolve_path(c.base, c.target), c.result);
  }
}

// "_rels/" goes before the last path segment and ".rels" is appended, so word/document.xml maps to
// word/_rels/document.xml.rels; an empty or "/" part maps to the package-level "_rels/.rels".
TEST(OoxmlContainer, NamesRelationshipParts) {
  struct Case {
    const char* part;
    const char* rels;
  };
  const Case cases[] = {
      {"", "_rels/.rels"},
      {"/", "_rels/.rels"},
      {"a.xml", "_rels/a.xml.rels"},
      {"word/document.xml", "word/_rels/document.xml.rels"},
      {"xl/worksheets/sheet2.xml", "xl/worksheets/_rels/sheet2.xml.rels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(OoxmlContainer::rels_path_for_part(c.part), c.rels);
  }
}

}  // namespace
}  // namespace quarn::container
