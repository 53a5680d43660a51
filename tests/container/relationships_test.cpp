// Relationship parts: lookups, attribute rules and the failures of a broken part.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/ooxml_container.h"
#include "support/read_in_pieces.h"
#include "support/zip_builder.h"

namespace quarn::container {
namespace {

using test_support::ZipBuilder;

constexpr const char* kRels = "word/_rels/document.xml.rels";

// Builds a package that holds a stub main document and the given text as its relationships part,
// and assumes the package opens. Relationships are only parsed when a test reads them, so a broken
// part still gives a package here, and the tests below rely on that.
OoxmlContainer package_with_rels(const std::string& rels) {
  ZipBuilder b;
  b.add("word/document.xml", "<w:document/>").add(kRels, rels);
  return std::move(OoxmlContainer::from_bytes(b.build()).value());
}

// Wraps the body in a root element that carries the relationships namespace. The body goes in
// unescaped, so callers can write raw markup, entity references and stray bytes into it.
std::string rels_part(const std::string& body) {
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

TEST(Relationships, ReadsIdsTypesAndTargets) {
  // Each element tests one rule. rId1 comes twice, and the later one is held under the id. Entity
  // references are decoded in targets. TargetMode is matched without regard to case but only as
  // the whole word, so "EXTERNAL" is external and "Externally" is not. An element nested in
  // another element still counts. A prefixed element is skipped. When an attribute repeats, its
  // first value is kept, and attributes without values do not fail the part.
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

  // Lookup by id returns the later rId1, whose target is "second", not the image it replaced.
  EXPECT_EQ(rels->get("rId1")->target, "second");
  // The replaced rId1 is still listed under its own type, with "&amp;" decoded to "&".
  EXPECT_EQ(rels->get_by_type("t/image")[0].target, "media/a&b.png");
  EXPECT_TRUE(rels->get("rId2")->external);
  EXPECT_EQ(rels->get("rId3")->target, "a b");
  EXPECT_FALSE(rels->get("rId3")->external);
  EXPECT_FALSE(rels->get("rId4")->external);
  EXPECT_NE(rels->get("rId5"), nullptr);
  // The prefixed element is not read as a relationship.
  EXPECT_EQ(rels->get("rId6"), nullptr);
  EXPECT_NE(rels->get("rId7"), nullptr);
  // With Id given twice, only the first value ("rId7") names the relationship.
  EXPECT_EQ(rels->get("dup"), nullptr);

  // The type list keeps document order: rId2, rId3 and rId4, with the nested and prefixed elements
  // under other types or absent.
  const auto links = rels->get_by_type("t/link");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].id, "rId2");
  EXPECT_EQ(links[2].id, "rId4");
  // Type lookup compares bytes exactly, so a change of case finds nothing.
  EXPECT_TRUE(rels->get_by_type("T/LINK").empty());
  // Six ids are held: rId1 (once, despite two elements), rId2, rId3, rId4, rId5 and rId7. The
  // prefixed rId6 and the "dup" value are not among them.
  EXPECT_EQ(rels->by_id.size(), 6u);

  // Both into_ methods consume the set. The first one works on a copy so that *rels can still be
  // moved into the second.
  auto targets = Relationships(*rels).into_targets_by_id();
  EXPECT_EQ(targets.at("rId1"), "second");
  auto typed = std::move(*rels).into_type_targets_by_id();
  // The typed map also reflects the later rId1, giving its type alongside its target.
  EXPECT_EQ(typed.at("rId1").first, "t/other");
  EXPECT_EQ(typed.at("rId1").second, "second");
}

TEST(Relationships, MissingParts) {
  const auto c = package_with_rels(rels_part(""));
  // A present but empty root element reads as an empty set, not as an error.
  auto empty = c.read_relationships_at_path(kRels, false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // A part that is absent reads as an empty set only when missing parts are allowed. Otherwise it
  // is reported under its path.
  auto absent = c.read_relationships_at_path("_rels/.rels", true);
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->empty());
  auto required = c.read_relationships_at_path("_rels/.rels", false);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().message(), "Missing component: _rels/.rels");
  // Reading by the owning part's name, rather than by a relationships path, also succeeds here.
  EXPECT_TRUE(c.read_relationships_for_part("word/document.xml"));
}

TEST(Relationships, RefusesBrokenParts) {
  struct Case {
    const char* name;
    std::string part;
    std::string message;
  };
  // Every failure is reported as an XML parse error that names the part. The prefix is shared by
  // all the expected messages.
  const std::string prefix = std::string("XML parse error in ") + kRels + ": ";
  // The three blank inputs count as an empty file even though they hold bytes. Missing attributes
  // are listed in the order Id, Type, Target. An empty Id counts as missing. A mismatched end tag
  // is checked only for its kind and location, because its message is left empty.
  const Case cases[] = {
      {"empty", "", prefix + "relationship file is empty"},
      {"mark and line breaks", "\xEF\xBB\xBF\r\n\n", prefix + "relationship file is empty"},
      {"no-break spaces", "\xC2\xA0\xE3\x80\x80", prefix + "relationship file is empty"},
      {"missing id and target", rels_part("<Relationship Id=\"\" Type=\"t\"/>"),
       prefix + "Relationship element missing required attribute(s): Id, Target"},
      {"missing type", rels_part("<Relationship Id=\"a\" Target=\"b\"/>"),
       prefix + "Relationship element missing required attribute(s): Type"},
      // An empty target leaves out a sound element only.
      {"missing type, empty target", rels_part("<Relationship Id=\"a\" Target=\"&#0;\"/>"),
       prefix + "Relationship element missing required attribute(s): Type, Target"},
      {"mismatched end tag", "<Relationships></Relationship>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pkg = package_with_rels(c.part);
    // A part that is present but broken fails whether or not missing parts are allowed. The
    // allow_missing flag only excuses absence.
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

// A Target written empty, or one that decodes to nothing, names nothing: that relationship is left out
// and the rest of the part reads, where it used to fail the part (and with it the package).
TEST(Relationships, EmptyTargetsAreLeftOut) {
  struct Case {
    const char* name;
    std::string target;
  };
  // The last case mixes zero-padded references of both kinds with a raw NUL byte, so every way of
  // writing "nothing" must decode to an empty target.
  const Case cases[] = {
      {"empty", ""},
      {"hexadecimal reference to NUL", "&#x0;"},
      {"decimal reference to NUL", "&#0;"},
      {"NUL byte", std::string(1, '\0')},
      {"NUL bytes and references", std::string("&#00;") + '\0' + "&#x0000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // rId2, which has an empty target, must vanish. The second rId1, which also has an empty
    // target, must not replace the sound first rId1. rId3 checks that the elements after the empty
    // ones are still read.
    const auto pkg = package_with_rels(rels_part(
        "<Relationship Id=\"rId1\" Type=\"t/link\" Target=\"http://x\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId2\" Type=\"t/link\" Target=\"" + c.target + "\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId1\" Type=\"t/link\" Target=\"" + c.target + "\"/>"
        "<Relationship Id=\"rId3\" Type=\"t/image\" Target=\"media/a.png\"/>"));
    auto rels = pkg.read_relationships_at_path(kRels, false);
    ASSERT_TRUE(rels) << rels.error().message();
    EXPECT_EQ(rels->get("rId2"), nullptr);
    ASSERT_NE(rels->get("rId1"), nullptr);  // not replaced by the empty one
    EXPECT_EQ(rels->get("rId1")->target, "http://x");
    // Only the sound rId1 remains under t/link, because both empty-target links were dropped
    // rather than listed.
    EXPECT_EQ(rels->get_by_type("t/link").size(), 1u);
    EXPECT_EQ(rels->get("rId3")->target, "media/a.png");
    // Two ids remain, rId1 and rId3.
    EXPECT_EQ(rels->by_id.size(), 2u);
  }
}

// The set, or the error, as one text to compare: ids in byte order, then each type's list in order.
std::string outcome(const Result<Relationships>& rels) {
  // A failure is rendered as its kind (as an integer), its location and its message. Two readings
  // compare equal only when all three match.
  if (!rels) {
    return "error " + std::to_string(static_cast<int>(rels.error().kind())) + " at " + rels.error().location() +
           ": " + rels.error().message();
  }
  auto line = [](const Relationship& r) {
    return r.id + " " + r.rel_type + " " + r.target + (r.external ? " external" : "") + "\n";
  };
  std::vector<std::string> ids, types;
  // Each id contributes one line that starts with the id. Sorting the lines at 172 makes the text
  // independent of the map's iteration order.
  for (const auto& [id, rel] : rels->by_id) ids.push_back(line(rel));
  for (const auto& [type, list] : rels->by_type) {
    std::string all = type + ":\n";
    // Within a type, the list keeps the reader's order and is not sorted, so a reading that lists
    // the same relationships in another order compares unequal.
    for (const Relationship& rel : list) all += "  " + line(rel);
    types.push_back(std::move(all));
  }
  std::sort(ids.begin(), ids.end());
  std::sort(types.begin(), types.end());
  std::string out;
  for (const auto& s : ids) out += s;
  for (const auto& s : types) out += s;
  return out;
}

// Used as the size from which parts are read in pieces. No part reaches the largest 64-bit value,
// so a part given this threshold is always read whole.
constexpr std::uint64_t kNeverInPieces = std::numeric_limits<std::uint64_t>::max();

Result<Relationships> read_with(const std::vector<std::uint8_t>& zip, const PartStreaming& streaming) {
  auto package = OoxmlContainer::from_bytes(zip);
  // A package that fails to open becomes the result itself, so outcome() compares opening failures
  // as well.
  if (!package) return make_error(std::move(package.error()));
  package->set_part_streaming(streaming);
  // Missing parts are allowed, so a case whose relationships part fails must fail for what it
  // holds, not for being absent.
  return package->read_relationships_at_path(kRels, true);
}

// A relationship part read in pieces, down to one byte at a time through a one-byte window, gives the
// set (or the failure) that reading it whole gives: blank parts with white space cut between pieces,
// faults of the XML or of an element, and the part's own damage behind them, which wins as it does
// when the part is read whole.
TEST(Relationships, ReadAlikeInPieces) {
  // Shared by many cases. It holds a duplicate id, an entity reference, an external target, a
  // nested element and a prefixed element, so that a reading in pieces must get all the rules of
  // ReadsIdsTypesAndTargets right.
  const std::string elements =
      "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"media/a&amp;b.png\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/link\" Target=\"http://x\" TargetMode=\"EXTERNAL\"/>"
      "<Relationship Id=\"rId1\" Type=\"t/other\" Target=\"second\"/>"
      "<group><Relationship Id=\"rId5\" Type=\"t/nested\" Target=\"n\"/></group>"
      "<pr:Relationship Id=\"rId6\" Type=\"t/prefixed\" Target=\"p\"/>";
  struct Case {
    const char* name;
    std::string part;
    // An optional edit of the relationships entry in the ZIP, applied before the archive is built.
    // An empty function leaves the entry as written.
    std::function<void(test_support::ZipEntry&)> damage = {};
  };
  auto crc = [](test_support::ZipEntry& e) { e.corrupt_crc = true; };
  const Case cases[] = {
      {"relationships", rels_part(elements)},
      {"deflated", rels_part(elements), [](test_support::ZipEntry& e) { e.deflate = true; }},
      {"utf-16", test_support::utf16le_with_mark(rels_part(elements))},
      {"empty", ""},
      {"mark and line breaks", "\xEF\xBB\xBF\r\n\n"},
      {"no-break and ideographic spaces", "\xC2\xA0 \xE3\x80\x80\xE3\x80\x80"},
      {"ideographic comma after spaces", "\xE3\x80\x80\xE3\x80\x81"},
      {"utf-16 spaces behind a mark", test_support::utf16le_with_mark("  \r\n ")},
      {"spaces, then elements", "\xE3\x80\x80 \n" + rels_part(elements)},
      {"missing target", rels_part(elements + "<Relationship Id=\"a\" Type=\"t\"/>")},
      {"empty targets", rels_part("<Relationship Id=\"a\" Type=\"t\" Target=\"\"/>" + elements +
                                  "<Relationship Id=\"rId2\" Type=\"t\" Target=\"&#x0;\"/>")},
      {"NUL bytes", rels_part(elements + std::string(3, '\0') + "<Relationship Id=\"b\" Type=\"t\" Target=\"x" +
                              std::string(5000, '\0') + "y\"/>")},
      {"mismatched end tag", rels_part(elements + "</group>")},
      {"mismatched end tag and checksum", rels_part("</group>" + elements), crc},
      {"missing target and checksum", rels_part("<Relationship Id=\"a\" Type=\"t\"/>" + elements), crc},
      {"blank and checksum", " \n ", crc},
      {"mismatched end tag, invalid utf-8 further on", rels_part("</group>" + elements + "<x>\xE9</x>")},
      {"deflated, checksum", rels_part(elements), [](test_support::ZipEntry& e) {
         e.deflate = true;
         e.corrupt_crc = true;
       }},
      // Sizes a part read whole may not have: the part is read in pieces, and fails alike.
      {"declares more than a part read whole holds", rels_part(elements), [](test_support::ZipEntry& e) {
         e.deflate = true;
         // 600 shifted left by 20 declares 629,145,600 bytes for a part that holds only a few
         // hundred.
         e.declared_size = std::uint32_t{600} << 20;
       }},
      {"declares more than the archive lets an entry hold", rels_part(elements), [](test_support::ZipEntry& e) {
         e.deflate = true;
         e.declared_size = 4294810271u;
       }},
  };
  // The three settings are: every part in one-byte pieces through a one-byte window; every part in
  // three-byte pieces through a two-byte window; and every part in pieces with a zero piece size
  // and the reader's usual window.
  const PartStreaming pieces[] = {{0, 1, 1}, {0, 3, 2}, {0, 0, decode::XmlReader::kWindowBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipBuilder zip;
    zip.add("word/document.xml", "<w:document/>").add(kRels, c.part);
    // zip.last() is the relationships entry just added, so the damage never touches the document
    // part.
    if (c.damage) c.damage(zip.last());
    const auto bytes = zip.build();
    // The reference outcome for the case, read with a threshold that no part reaches, so the part
    // is read whole.
    const std::string whole = outcome(read_with(bytes, {kNeverInPieces, 0, decode::XmlReader::kWindowBytes}));
    for (const PartStreaming& p : pieces) {
      SCOPED_TRACE("pieces of " + std::to_string(p.piece) + ", window " + std::to_string(p.window));
      EXPECT_EQ(outcome(read_with(bytes, p)), whole);
    }
  }
}

// A relationship that repeats exactly the one held under its id is listed once; one that differs in
// any field replaces it and is listed too.
TEST(Relationships, ExactRepeatsListedOnce) {
  const std::string one = "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"a.png\"/>";
  // Traced in order. The first "one" is listed. The second is an exact repeat and is not listed.
  // The external element differs in TargetMode, so it replaces the held one and is listed. The
  // third "one" differs from the external one now held, so it replaces it and is listed. The
  // fourth repeats the held one and is not listed. That gives three images, and the held rId1 is
  // not external.
  const auto c = package_with_rels(rels_part(
      one + one + "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"a.png\" TargetMode=\"External\"/>" + one +
      one));
  auto rels = c.read_relationships_at_path(kRels, false);
  ASSERT_TRUE(rels) << rels.error().message();
  const auto images = rels->get_by_type("t/image");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_FALSE(images[0].external);
  EXPECT_TRUE(images[1].external);
  EXPECT_FALSE(images[2].external);
  EXPECT_FALSE(rels->get("rId1")->external);
}

// A part of exactly kMaxRelationships elements reads; one more element fails the part, read whole or
// in pieces (as a part that large is read by default).
TEST(Relationships, AtMostMaxRelationships) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "three readings of a million elements take most of a minute under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "three readings of a million elements take most of a minute under AddressSanitizer";
#endif
#endif
  // Every element repeats the same id, type and target, so the exact-repeat rule keeps one
  // relationship however many elements there are. The count limit is therefore the only thing that
  // can fail.
  constexpr std::string_view kElement = "<Relationship Id=\"a\" Type=\"t\" Target=\"x\"/>";
  std::string part;  // the elements alone: they count at any depth
  // Reserves room for the one extra element appended at 309. Each element is 42 bytes, so the text
  // runs to about 44 MB.
  part.reserve((kMaxRelationships + 1) * kElement.size());
  for (std::size_t i = 0; i < kMaxRelationships; ++i) part += kElement;
  // Deflated quickly, so that the package stays small and building it costs little.
  auto package = [](const std::string& text) {
    z_stream zs{};
    // Level 1 keeps the compression fast. A window of -15 makes zlib write raw deflate data with
    // no zlib header, as a ZIP entry holds it.
    EXPECT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    test_support::ZipEntry entry;
    entry.name = kRels;
    // deflateBound gives the worst-case compressed size. The single deflate call with Z_FINISH at
    // 297 can then finish without running out of output space.
    entry.data.resize(deflateBound(&zs, static_cast<uLong>(text.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(entry.data.data());
    zs.avail_out = static_cast<uInt>(entry.data.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    entry.data.resize(zs.total_out);
    deflateEnd(&zs);
    // The data is already compressed, so the entry is marked with method 8 (deflate) directly. Its
    // CRC and declared size must be those of the uncompressed text and are set by hand.
    entry.method = 8;
    entry.raw_crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    entry.declared_size = static_cast<std::uint32_t>(text.size());
    ZipBuilder zip;
    zip.add(std::move(entry));
    return zip.build();
  };
  const auto at_limit = package(part);
  part += kElement;
  const auto over = package(part);
  // Releases the roughly 44 MB of text before the three readings.
  part = {};

  // Default streaming settings. The part is large enough to be read in pieces.
  auto held = read_with(at_limit, {});
  ASSERT_TRUE(held) << held.error().message();
  // One id and one listed relationship, since all 1,048,576 elements are exact repeats.
  EXPECT_EQ(held->by_id.size(), 1u);
  EXPECT_EQ(held->get_by_type("t").size(), 1u);
  // The over-limit part fails identically with the package's usual threshold for streaming parts
  // and with a threshold that forces a whole read.
  for (std::uint64_t from_size : {kStreamPartsFrom, kNeverInPieces}) {
    SCOPED_TRACE(from_size == kNeverInPieces ? "whole" : "in pieces");
    auto failed = read_with(over, {from_size, 0, decode::XmlReader::kWindowBytes});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), Error::Kind::XmlParseIn);
    EXPECT_EQ(failed.error().location(), kRels);
    EXPECT_EQ(failed.error().message(),
              std::string("XML parse error in ") + kRels + ": relationship file holds more than 1048576 Relationship elements");
  }
}

}  // namespace
}  // namespace quarn::container
