// The Word reader's frame: container and FIB checks, the piece table, character decoding, end to end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "doc/doc_test_support.h"
#include "doc/text.h"
#include "quarn.h"

namespace quarn::doc::testing {
namespace {

using model::Block;
using model::Paragraph;

// Two paragraphs of 12 characters each, 24 in all; most stream-level tests below mutate a build of
// this spec.
DocSpec two_paragraphs() {
  DocSpec spec;
  spec.main = u"Hello world\rSecond line\r";
  return spec;
}

TEST(DocParser, ReadsPlainParagraphsIntoOneSection) {
  auto doc = parse(two_paragraphs());
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->format, model::DocumentFormat::Doc);
  ASSERT_EQ(doc->sections.size(), 1u);
  EXPECT_EQ(doc->sections[0].index, 0u);
  EXPECT_EQ(paragraph_texts(*doc), (std::vector<std::string>{"Hello world", "Second line"}));
  // The spec has no header story and no resources, so header, footer and resources all stay empty.
  EXPECT_FALSE(doc->sections[0].header);
  EXPECT_FALSE(doc->sections[0].footer);
  EXPECT_TRUE(doc->resources.empty());
}

// Headings hold in documents of any size: a generated document of 775 chapters and 2,325 sections
// (about 5 MB of text, 10 MB of UTF-16, hundreds of property pages), with a stylesheet filled to the
// 4,091 entries Word allows, the heading styles in their fixed slots and thousands of character
// styles after them, as LibreOffice writes for a document of many lists.
TEST(DocParser, LargeDocumentsKeepTheirHeadings) {
  struct Case {
    const char* name;
    std::size_t chapters;
    std::size_t body_chars;  // characters of each body paragraph
    std::size_t styles;      // stylesheet entries
  };
  const Case cases[] = {
      {"small", 5, 200, 3},
      {"small, full stylesheet", 5, 200, 4091},
      {"775 chapters, 5 MB", 775, 1000, 4091},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    // Styles 1 and 2 carry the heading names that the expectations map to H1 and H2; body
    // paragraphs use istd 0.
    spec.styles = {{0, "Normal"}, {1, "heading 1"}, {2, "heading 2"}};
    // Filler entries pad the stylesheet up to c.styles, so in the full cases 4091 entries exist,
    // the fillers from index 3 on.
    for (std::size_t i = spec.styles.size(); i < c.styles; ++i) spec.styles.emplace_back(4094, "ListLabel " + std::to_string(i));
    std::u16string body;
    while (body.size() < c.body_chars) body += u"lorem ipsum dolor sit amet ";
    // The body is cut to exactly body_chars characters, then one mark ends each body paragraph.
    body.resize(c.body_chars);
    body += u'\r';
    std::vector<std::uint16_t> istds;
    // Appends an ASCII heading and its paragraph mark and records its style, keeping istds in
    // paragraph order.
    auto add = [&](const std::string& text, std::uint16_t istd) {
      spec.main.append(text.begin(), text.end());
      spec.main += u'\r';
      istds.push_back(istd);
    };
    // Each chapter gives one H1, three H2 and six body paragraphs. For 775 chapters that is 775,
    // 2325 and 4650, matching the checks below.
    for (std::size_t chapter = 1; chapter <= c.chapters; ++chapter) {
      add("Chapter " + std::to_string(chapter), 1);
      for (int section = 1; section <= 3; ++section) {
        add("Section " + std::to_string(chapter) + "." + std::to_string(section), 2);
        for (int k = 0; k < 2; ++k) {
          spec.main += body;
          // The body already ends in \r, so its style is pushed here directly rather than through
          // add.
          istds.push_back(0);
        }
      }
    }
    // paragraphs_of passes each paragraph's index in main order, so istds[i] styles paragraph i
    // and both must have the same length.
    spec.para_runs = paragraphs_of(spec.main, [&](std::size_t i) { return ParaRunSpec{0, 0, istds[i], ""}; });
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    std::size_t h1 = 0, h2 = 0, others = 0;
    std::string last_heading;
    for (const Block& b : doc->sections.at(0).content) {
      // std::get throws on a block that is not a paragraph, so this also checks that every block
      // is one.
      const auto& p = std::get<Paragraph>(b);
      if (p.heading == model::HeadingLevel::H1) ++h1;
      else if (p.heading == model::HeadingLevel::H2) ++h2;
      else ++others;
      if (p.heading != model::HeadingLevel::None) last_heading = p.plain_text();
    }
    EXPECT_EQ(h1, c.chapters);
    EXPECT_EQ(h2, 3 * c.chapters);
    EXPECT_EQ(others, 6 * c.chapters);
    // The last heading must be section 3 of the last chapter, which shows that headings hold to
    // the end of the text.
    EXPECT_EQ(last_heading, "Section " + std::to_string(c.chapters) + ".3");
  }
}

TEST(DocParser, DecodesCharacters) {
  struct Case {
    const char* name;
    std::u16string text;
    bool compressed;
    std::string expected;
  };
  // Compressed text stores one byte per character in Windows-1252. 0x93 and 0x80 come out as a
  // curly quote and the euro sign, and 0x81, unassigned there, comes out as U+0081. A surrogate
  // without its partner becomes U+FFFD and the next character is still read.
  const Case cases[] = {
      {"windows-1252 quote", u"\x93q\xE9\x80\x81\r", true, "\xE2\x80\x9Cq\xC3\xA9\xE2\x82\xAC\xC2\x81"},
      {"surrogate pair", u"a\xD83D\xDE00z\r", false, "a\xF0\x9F\x98\x80z"},
      {"lone high surrogate", u"\xD83D\x41\r", false, "\xEF\xBF\xBD" "A"},
      {"lone low surrogate", u"\xDE00!\r", false, "\xEF\xBF\xBD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = c.text;
    spec.compressed = c.compressed;
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(paragraph_texts(*doc), std::vector<std::string>{c.expected});
  }
}

TEST(DocParser, SurrogatePairAdvancesThePositionByTwo) {
  std::vector<text::Piece> pieces{{0, 4, 0, false}};
  // Little-endian UTF-16: a surrogate pair, then A and B. That is eight bytes for four positions.
  const std::uint8_t bytes[] = {0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00, 0x42, 0x00};
  auto chars = text::read_chars(bytes, pieces, 0, 4);
  ASSERT_TRUE(chars);
  ASSERT_EQ(chars->size(), 3u);
  // The pair decodes to one character at position 0. The next character sits at position 2 and
  // byte offset 4, so the pair took two positions and four bytes.
  EXPECT_EQ((*chars)[0].ch, U'\U0001F600');
  EXPECT_EQ((*chars)[0].cp, 0u);
  EXPECT_EQ((*chars)[1].cp, 2u);
  EXPECT_EQ((*chars)[1].fc, 4u);
  // A range that splits the pair leaves its high half alone.
  auto half = text::read_chars(bytes, pieces, 0, 1);
  ASSERT_TRUE(half);
  EXPECT_EQ((*half)[0].ch, U'\uFFFD');
}

TEST(DocParser, MainTextLongerThanThePiecesYieldsWhatIsCovered) {
  DocStreams s = build_streams(two_paragraphs());
  // Offset 36 + 28 + 12 lands 12 bytes into the FIB's block of longs, where ccpText lies. It now
  // claims 1000 characters while the pieces hold 24.
  put32(s.word_document, 36 + 28 + 12, 1000);  // ccpText
  auto doc = parse(pack(s));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(paragraph_texts(*doc), (std::vector<std::string>{"Hello world", "Second line"}));
}

TEST(DocParser, EmptyPieceTableGivesNoContent) {
  DocStreams s = build_streams(two_paragraphs());
  const std::uint32_t clx = get32(s.word_document, s.fc_of_pair(kPairClx));
  // The Clx keeps clxt 2, but the Pcdt length becomes 4: one character position and no piece
  // descriptors.
  put32(s.table, clx + 1, 4);  // Pcdt of one position and no pieces
  // The Clx length shrinks to match: 1 byte of clxt, 4 bytes of length and 4 bytes for the lone
  // position.
  put32(s.word_document, s.fc_of_pair(kPairClx) + 4, 9);
  auto doc = parse(pack(s));
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->sections.size(), 1u);
  // No pieces means no characters, yet one empty section is still returned.
  EXPECT_TRUE(doc->sections[0].content.empty());
}

TEST(DocParser, PropertyModifiersBeforeThePieceTableAreSkipped) {
  DocStreams s = build_streams(two_paragraphs());
  const std::uint32_t clx = get32(s.word_document, s.fc_of_pair(kPairClx));
  const std::uint32_t lcb = get32(s.word_document, s.fc_of_pair(kPairClx) + 4);
  // A Prc: clxt 1, a 16-bit grpprl size of 3, then three bytes, six bytes in all inserted before
  // the Pcdt.
  std::string prc = std::string("\x01\x03\x00", 3) + "abc";
  s.table.insert(clx, prc);
  // The Clx length grows by the six inserted bytes so that the Pcdt after them still lies inside
  // it.
  put32(s.word_document, s.fc_of_pair(kPairClx) + 4, lcb + static_cast<std::uint32_t>(prc.size()));
  auto doc = parse(pack(s));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(paragraph_texts(*doc).size(), 2u);
}

// One malformed input: plant mutates a fresh build, then parsing must fail with kind. Except for
// Encrypted, the message must also equal text.
struct Defect {
  const char* name;
  std::function<void(DocStreams&)> plant;
  Error::Kind kind;
  std::string text;
};

// Text boxes that no anchor places (here: no box table at all) are read after the body, the body's
// boxes before the headers'; fields in them show their results. A box story that its pieces do not
// hold leaves the body readable.
TEST(DocParser, TextBoxesFollowTheBody) {
  DocSpec spec;
  spec.main = u"Body\x02\r";
  spec.footnotes = u"\x02 Note\r";
  spec.footnote_refs = {4};
  // Only two start entries are given for the single footnote.
  spec.footnote_starts = {0, 7};
  spec.text_boxes = u"Field in text box: \x13 PAGE \x14" u"2\x15\rI'm a little text box\r\r";
  spec.header_text_boxes = u"Header box\r\r";
  auto doc = parse(spec);
  ASSERT_TRUE(doc) << doc.error().message();
  // The box paragraphs come after the body paragraph, the body's boxes before the header's, and
  // the note block stays last. The field keeps its result 2, and the empty paragraphs that end
  // each box story give no paragraph blocks.
  EXPECT_EQ(paragraph_texts(*doc),
            (std::vector<std::string>{"Body[^1]", "Field in text box: 2", "I'm a little text box", "Header box"}));
  ASSERT_TRUE(std::holds_alternative<model::Note>(doc->sections[0].content.back()));

  DocStreams s = build_streams(spec);
  // pairs_at - 2 - 88 is the start of the FIB's 22 longs, so +32 writes the ninth of them, a story
  // length that comes before the box stories. 0x7FFFFFFF moves their start far past the pieces.
  put32(s.word_document, s.pairs_at - 2 - 4 * 22 + 32, 0x7FFFFFFF);  // box stories far past the pieces
  auto cut = parse(pack(s));
  ASSERT_TRUE(cut) << cut.error().message();
  // The box text is lost, but the parse still succeeds and keeps the body.
  EXPECT_EQ(paragraph_texts(*cut), (std::vector<std::string>{"Body[^1]"}));
}

TEST(DocParser, MalformedDocumentsAreRefused) {
  const std::string truncated = "Word document: the File Information Block is truncated";
  // Word 95 input gets its own kind and message even when the stream is too short: the two-byte
  // stream holding only the Word 95 ident is refused as unsupported, not as truncated.
  const std::string word95 = "Word 6.0/95 document (.doc) \xE2\x80\x94 only Word 97 and later are supported";
  // clx_at reads the table-stream offset of the piece table from its FIB pair; set_clx_lcb
  // overwrites the length stored four bytes later.
  auto clx_at = [](DocStreams& s) { return get32(s.word_document, s.fc_of_pair(kPairClx)); };
  auto set_clx_lcb = [](DocStreams& s, std::uint32_t v) { put32(s.word_document, s.fc_of_pair(kPairClx) + 4, v); };
  // The built Clx is 21 bytes: clxt 2, a Pcdt length of 16, positions 0 and 24, and one 8-byte
  // descriptor. So clx+1 is the Pcdt length (28 overruns the Clx, 15 is not 4 + 12n), clx+5 is the
  // first position, and clx+5+8+2 is the piece's file offset.
  const Defect defects[] = {
      {"empty WordDocument", [](DocStreams& s) { s.word_document = std::string(1, '\0'); }, Error::Kind::InvalidData,
       truncated},
      {"Word 95 ident in two bytes", [](DocStreams& s) { s.word_document = "\xDC\xA5"; },
       Error::Kind::UnsupportedFormat, word95},
      {"foreign ident", [](DocStreams& s) { put16(s.word_document, 0, 0x1234); }, Error::Kind::InvalidData,
       "Word document: the WordDocument stream does not begin with a File Information Block (wIdent 0x1234, "
       "expected 0xA5EC)"},
      {"three bytes", [](DocStreams& s) { s.word_document.resize(3); }, Error::Kind::InvalidData, truncated},
      {"nFib of Word 95", [](DocStreams& s) { put16(s.word_document, 2, 0xBF); }, Error::Kind::UnsupportedFormat,
       word95},
      {"flags cut", [](DocStreams& s) { s.word_document.resize(11); }, Error::Kind::InvalidData, truncated},
      {"encrypted, otherwise cut", [](DocStreams& s) {
         // 0x0100 at offset 10 is the encryption flag. The stream is cut right after it, yet the
         // expected kind is Encrypted, so encryption is reported before truncation.
         put16(s.word_document, 10, 0x0100);
         s.word_document.resize(12);
       }, Error::Kind::Encrypted, ""},
      {"cslw 7", [](DocStreams& s) { put16(s.word_document, 34 + 28, 7); }, Error::Kind::InvalidData, truncated},
      {"cbRgFcLcb 74", [](DocStreams& s) { put16(s.word_document, 36 + 28 + 88, 74); }, Error::Kind::InvalidData,
       truncated},
      {"pairs cut", [](DocStreams& s) { s.word_document.resize(s.fc_of_pair(74) + 4); }, Error::Kind::InvalidData,
       truncated},
      {"table stream missing", [](DocStreams& s) { s.table_name = "0Table"; }, Error::Kind::InvalidData,
       "Word document: the 1Table stream is missing"},
      {"piece table outside", [&](DocStreams& s) { set_clx_lcb(s, 0x100000); }, Error::Kind::InvalidData,
       "Word document: the piece table lies outside the table stream"},
      {"piece table empty", [&](DocStreams& s) { set_clx_lcb(s, 0); }, Error::Kind::InvalidData,
       "Word document: the piece table has no piece descriptor table (Pcdt)"},
      {"unknown clxt", [&](DocStreams& s) { s.table[clx_at(s)] = 3; }, Error::Kind::InvalidData,
       "Word document: the piece table has no piece descriptor table (Pcdt)"},
      {"only a Prc", [&](DocStreams& s) {
         // A Prc of 1 + 2 + 18 = 21 bytes covers the whole 21-byte Clx, which leaves no Pcdt.
         s.table[clx_at(s)] = 1;
         put16(s.table, clx_at(s) + 1, 18);
       }, Error::Kind::InvalidData, "Word document: the piece table has no piece descriptor table (Pcdt)"},
      {"negative Prc size", [&](DocStreams& s) {
         // A size of 0xFFFF, negative as a signed 16-bit value, is refused as a truncated
         // modifier.
         s.table[clx_at(s)] = 1;
         put16(s.table, clx_at(s) + 1, 0xFFFF);
       }, Error::Kind::InvalidData, "Word document: a property modifier in the piece table is truncated"},
      {"Pcdt longer than the Clx", [&](DocStreams& s) { put32(s.table, clx_at(s) + 1, 28); },
       Error::Kind::InvalidData, "Word document: the piece descriptor table is truncated"},
      {"Pcdt size not 4 + 12n", [&](DocStreams& s) { put32(s.table, clx_at(s) + 1, 15); }, Error::Kind::InvalidData,
       "Word document: the piece descriptor table has an impossible size"},
      {"positions backwards", [&](DocStreams& s) { put32(s.table, clx_at(s) + 5, 1000); }, Error::Kind::InvalidData,
       "Word document: the piece table's character positions run backwards"},
      {"piece past the stream", [&](DocStreams& s) { put32(s.table, clx_at(s) + 5 + 8 + 2, 0x100000); },
       Error::Kind::InvalidData, "Word document: a piece of text lies past the end of the WordDocument stream"},
  };
  // Each defect starts from an untouched build, so the mutations never accumulate.
  for (const Defect& d : defects) {
    SCOPED_TRACE(d.name);
    DocStreams s = build_streams(two_paragraphs());
    d.plant(s);
    auto doc = parse(pack(s));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), d.kind);
    // Encrypted refusals are checked by kind alone.
    if (d.kind != Error::Kind::Encrypted) { EXPECT_EQ(doc.error().text(), d.text); }
  }
}

// A rights-protected document holds a readable stub ("Permission for this document is currently
// restricted") beside its encrypted content: the stub is not the document, so the file is refused.
TEST(DocParser, RightsProtectedDocumentIsEncrypted) {
  DocStreams s = build_streams(two_paragraphs());
  std::vector<ole::testing::CfbStream> streams{{"WordDocument", s.word_document}, {s.table_name, s.table}};
  // A DRM transform under DataSpaces and a DRMContent stream, added beside the readable streams,
  // must make the file count as encrypted.
  streams.push_back({"\x06" "DataSpaces/TransformInfo/DRMEncryptedTransform/\x06" "Primary", "transform"});
  streams.push_back({"\x09" "DRMContent", std::string(64, '\x5A')});
  auto doc = parse(ole::testing::build_cfb(std::move(streams)).bytes);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind(), Error::Kind::Encrypted);
  // The same streams without the encrypted content read as the document they are.
  ASSERT_TRUE(parse(pack(s)));
}

TEST(DocParser, ContainerFaultsNameTheReader) {
  auto not_ole = parse(std::string(600, 'x'));
  ASSERT_FALSE(not_ole);
  EXPECT_EQ(not_ole.error().kind(), Error::Kind::InvalidData);
  // rfind at position 0 matches only at the start, so this checks the message's prefix alone.
  EXPECT_EQ(not_ole.error().text().rfind("Word document: unreadable container: ", 0), 0u) << not_ole.error().text();

  // A valid container that lacks WordDocument is refused with its own message.
  auto no_word = parse(ole::testing::build_cfb({{"1Table", "x"}}).bytes);
  ASSERT_FALSE(no_word);
  EXPECT_EQ(no_word.error().text(), "Word document: the WordDocument stream is missing");
}

TEST(DocParser, PiecesCannotRepeatTheSameBytesBeyondTheStream) {
  // Many pieces that all point at the same few bytes would turn a small file into a huge text.
  DocStreams s = build_streams(two_paragraphs());
  const std::size_t n = 400;
  // The new Clx is clxt 2, then the Pcdt length, then its bytes.
  std::string clx = "\x02";
  std::string plc;
  // 401 positions 0, 20, …, 8000 bound 400 pieces of 20 characters each.
  for (std::size_t i = 0; i <= n; ++i) add32(plc, static_cast<std::uint32_t>(i * 20));
  for (std::size_t i = 0; i < n; ++i) {
    // Each 8-byte descriptor holds 2 flag bytes, file offset 1024 and 2 property bytes, so every
    // piece points at the same bytes.
    add16(plc, 0);
    add32(plc, 1024);
    add16(plc, 0);
  }
  add32(clx, static_cast<std::uint32_t>(plc.size()));
  clx += plc;
  // The new Clx is appended to the table stream, and the FIB pair is pointed at it with its
  // length.
  const std::size_t at = s.table.size();
  s.table += clx;
  put32(s.word_document, s.fc_of_pair(kPairClx), static_cast<std::uint32_t>(at));
  put32(s.word_document, s.fc_of_pair(kPairClx) + 4, static_cast<std::uint32_t>(clx.size()));
  // ccpText is set to the 8000 characters the pieces claim, so the text length agrees with the
  // piece table.
  put32(s.word_document, 36 + 28 + 12, static_cast<std::uint32_t>(n * 20));
  auto doc = parse(pack(s));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind(), Error::Kind::InvalidData);
}

// Copies a string returned by the C interface, then frees it with quarn_free_string; null yields
// an empty string.
std::string take(char* s) {
  std::string out = s ? s : "";
  quarn_free_string(s);
  return out;
}

TEST(DocThroughCInterface, PlainTextAndJson) {
  const std::string bytes = build_doc(two_paragraphs());
  QuarnDocument* doc = quarn_parse_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  EXPECT_EQ(take(quarn_plain_text(doc)), "Hello world\nSecond line");
  auto json = nlohmann::json::parse(take(quarn_to_json(doc, 0)));
  EXPECT_EQ(json["format"], "doc");
  // content[1] is the second paragraph, whose single run holds its whole text.
  EXPECT_EQ(json["sections"][0]["content"][1]["runs"][0]["text"], "Second line");
  quarn_free_document(doc);

  DocStreams s = build_streams(two_paragraphs());
  // 0x0300 sets the encryption flag 0x0100 alongside 0x0200, which selects the 1Table stream the
  // build writes. The C call then returns null and records the Encrypted kind.
  put16(s.word_document, 10, 0x0300);
  const std::string encrypted = pack(s);
  EXPECT_EQ(quarn_parse_bytes(reinterpret_cast<const std::uint8_t*>(encrypted.data()), encrypted.size()), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_ENCRYPTED);
}

}  // namespace
}  // namespace quarn::doc::testing
