// Relationship parts: lookups, attribute rules and the failures of a broken part.
#include <gtest/gtest.h>

#include "container/ooxml_container.h"
#include "support/zip_builder.h"

namespace quarn::container {
namespace {

using test_support::ZipBuilder;

constexpr const char* kRels = "word/_rels/document.xml.rels";

OoxmlContainer package_with_rels(const std::string& rels) {
  ZipBuilder b;
  b.add("word/document.xml", "<w:document/>").add(kRels, rels);
  return std::move(OoxmlContainer::from_bytes(b.build()).value());
}

std::string rels_part(const std::string& body) {
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

TEST(Relationships, ReadsIdsTypesAndTargets) {
  const auto c = package_with_rels(rels_part(
      "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"media/a&amp;b.png\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/link\" Target=\"http://x\" TargetMode=\"EXTERNAL\"/>"
      "<Relationship Id=\"rId3\" Type=\"t/link\" Target=\"a&#x20;b\" TargetMode=\"Internal\"/>"
      "<Relationship Id=\"rId4\" Type=\"t/link\" Target=\"c\" TargetMode=\"Externally\"/>"
      "<Relationship Id=\"rId1\" Type=\"t/other\" Target=\"second\"/>"
      "<group><Relationship Id=\"rId5\" Type=\"t/nested\" Target=\"n\"/></group>"
      "<pr:Relationship Id=\"rId6\" Type=\"t/prefixed\" Target=\"p\"/>"
      "<Relationship Id=\"rId7\" Id=\"dup\" Type=\"t/dup\" Target=\"d\" bad Target2/>"));
  auto rels = c.read_relationships_at_path(kRels, false);
  ASSERT_TRUE(rels) << rels.error().message();

  EXPECT_EQ(rels->get("rId1")->target, "second");
  EXPECT_EQ(rels->get_by_type("t/image")[0].target, "media/a&b.png");
  EXPECT_TRUE(rels->get("rId2")->external);
  EXPECT_EQ(rels->get("rId3")->target, "a b");
  EXPECT_FALSE(rels->get("rId3")->external);
  EXPECT_FALSE(rels->get("rId4")->external);
  EXPECT_NE(rels->get("rId5"), nullptr);
  EXPECT_EQ(rels->get("rId6"), nullptr);
  EXPECT_NE(rels->get("rId7"), nullptr);
  EXPECT_EQ(rels->get("dup"), nullptr);

  const auto links = rels->get_by_type("t/link");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].id, "rId2");
  EXPECT_EQ(links[2].id, "rId4");
  EXPECT_TRUE(rels->get_by_type("T/LINK").empty());
  EXPECT_EQ(rels->by_id.size(), 6u);

  auto targets = Relationships(*rels).into_targets_by_id();
  EXPECT_EQ(targets.at("rId1"), "second");
  auto typed = std::move(*rels).into_type_targets_by_id();
  EXPECT_EQ(typed.at("rId1").first, "t/other");
  EXPECT_EQ(typed.at("rId1").second, "second");
}

TEST(Relationships, MissingParts) {
  const auto c = package_with_rels(rels_part(""));
  auto empty = c.read_relationships_at_path(kRels, false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto absent = c.read_relationships_at_path("_rels/.rels", true);
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->empty());
  auto required = c.read_relationships_at_path("_rels/.rels", false);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().message(), "Missing component: _rels/.rels");
  EXPECT_TRUE(c.read_relationships_for_part("word/document.xml"));
}

TEST(Relationships, RefusesBrokenParts) {
  struct Case {
    const char* name;
    std::string part;
    std::string message;
  };
  const std::string prefix = std::string("XML parse error in ") + kRels + ": ";
  const Case cases[] = {
      {"empty", "", prefix + "relationship file is empty"},
      {"mark and line breaks", "\xEF\xBB\xBF\r\n\n", prefix + "relationship file is empty"},
      {"no-break spaces", "\xC2\xA0\xE3\x80\x80", prefix + "relationship file is empty"},
      {"missing id and target", rels_part("<Relationship Id=\"\" Type=\"t\"/>"),
       prefix + "Relationship element missing required attribute(s): Id, Target"},
      {"missing type", rels_part("<Relationship Id=\"a\" Target=\"b\"/>"),
       prefix + "Relationship element missing required attribute(s): Type"},
      {"mismatched end tag", "<Relationships></Relationship>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pkg = package_with_rels(c.part);
    for (bool allow_missing : {false, true}) {
      auto rels = pkg.read_relationships_at_path(kRels, allow_missing);
      ASSERT_FALSE(rels);
      EXPECT_EQ(rels.error().kind(), Error::Kind::XmlParseIn);
      EXPECT_EQ(rels.error().location(), kRels);
      if (!c.message.empty()) {
        EXPECT_EQ(rels.error().message(), c.message);
      }
    }
  }
}

}  // namespace
}  // namespace quarn::container
