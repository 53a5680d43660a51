/*
 * Checks the PowerPoint 97-2003 parser from start to finish. Each test uses the ppt_builder
 * helpers to build a PowerPoint Document stream (records, persist directory, user edit), a Current
 * User atom and a compound file. It parses the result with PptParser, with detect::parse_bytes or
 * through the C interface, then compares sections, paragraphs, runs, list marks, notes and errors.
 * Small helpers turn the results into strings so whole expectations compare at once. Some tests
 * give hand-laid bytes straight to lower-level parser functions, and the fixture tests need the
 * QUARN_TEST_DATA environment variable.
 */
#include "ppt/parser.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "detect/dispatch.h"
#include "ppt/ppt_builder.h"
#include "quarn.h"

namespace quarn::ppt {
namespace {

using namespace testing;
using model::HeadingLevel;

// Copies the built bytes into the vector PptParser takes and parses them directly, with no format
// detection; the tests that need detection call detect::parse_bytes instead.
Result<model::Document> parse(const std::string& file) {
  return PptParser(std::vector<std::uint8_t>(file.begin(), file.end())).parse();
}

// Throws when block i is missing (std::out_of_range from at) or is not a Paragraph
// (std::bad_variant_access from get), so a result of the wrong shape fails the test instead of
// being read.
const model::Paragraph& para(const model::Section& s, std::size_t i) { return std::get<model::Paragraph>(s.content.at(i)); }

std::vector<std::string> texts(const model::Section& s) {
  std::vector<std::string> out;
  // Assumes every block of the section is a Paragraph; any other kind of block throws
  // std::bad_variant_access.
  for (const model::Block& b : s.content) out.push_back(std::get<model::Paragraph>(b).plain_text());
  return out;
}

// Each paragraph's text with its list mark: "1. text" numbered, "- text" bullet, then "@level" for
// an item below the top level.
std::vector<std::string> list_items(const std::vector<model::Paragraph>& paragraphs) {
  std::vector<std::string> out;
  for (const model::Paragraph& p : paragraphs) {
    std::string item;
    if (p.list_info && p.list_info->list_type == model::ListType::Numbered) {
      // A numbered item with no number prints as "0. ", so an unset number still shows in the
      // comparison.
      item = std::to_string(p.list_info->number.value_or(0)) + ". ";
    } else if (p.list_info) {
      item = "- ";
    }
    item += p.plain_text();
    // Level 0 adds no suffix, so top-level items compare as plain "1. text" or "- text".
    if (p.list_info && p.list_info->level != 0) item += "@" + std::to_string(p.list_info->level);
    out.push_back(item);
  }
  return out;
}
std::vector<std::string> list_items(const model::Section& s) {
  std::vector<model::Paragraph> paragraphs;
  // Copies each paragraph out of the section for the vector overload; a block that is not a
  // Paragraph throws here.
  for (const model::Block& b : s.content) paragraphs.push_back(std::get<model::Paragraph>(b));
  return list_items(paragraphs);
}

TEST(Ppt, SlidesWithTitlesAndBodies) {
  // Slide 1 has a type 0 text "First" and a type 5 text "Sub". Slide 2 has a type 1 body whose
  // carriage returns include an empty paragraph, then a characters atom with no header of its own.
  // Neither slide has outline texts or notes.
  const std::string file = presentation({
      {{}, {text_header(0), chars(u"First"), text_header(5), chars(u"Sub")}, {}},
      {{}, {text_header(1), chars(u"one\rtwo\r\rthree"), chars(u"no header")}, {}},
  });
  auto doc = parse(file);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->format, model::DocumentFormat::Ppt);
  ASSERT_EQ(doc->sections.size(), 2u);
  const model::Section& first = doc->sections[0];
  EXPECT_EQ(first.index, 0u);
  // Sections are named "Slide N" with N = index + 1, so index 0 gives "Slide 1".
  EXPECT_EQ(first.name, "Slide 1");
  EXPECT_EQ(texts(first), (std::vector<std::string>{"First", "Sub"}));
  // A type 0 text becomes H1 and a type 5 text becomes H2; body text and text without a header get
  // no heading.
  EXPECT_EQ(para(first, 0).heading, HeadingLevel::H1);
  EXPECT_EQ(para(first, 1).heading, HeadingLevel::H2);
  const model::Section& second = doc->sections[1];
  EXPECT_EQ(second.index, 1u);
  EXPECT_EQ(second.name, "Slide 2");
  // The "\r\r" between "two" and "three" makes an empty paragraph that is dropped, so two atoms
  // give four texts, not five.
  EXPECT_EQ(texts(second), (std::vector<std::string>{"one", "two", "three", "no header"}));
  for (const model::Block& b : second.content) EXPECT_EQ(std::get<model::Paragraph>(b).heading, HeadingLevel::None);
  // An empty notes drawing builds no notes page, so the section has no notes at all.
  EXPECT_FALSE(second.notes);
}

// A NUL in slide text is never text: it is left out, so every output of the deck works.
TEST(Ppt, NulCharactersAreLeftOut) {
  using namespace std::string_literals;
  // The `s` suffix keeps the embedded NUL in the string; a plain literal converted through a
  // pointer would stop at the NUL and the test would check nothing. The test covers both the
  // UTF-16 atom and the byte atom.
  auto doc = parse(presentation({{{}, {text_header(1), chars(u"on\0e"s), bytes_atom("tw\0o"s)}, {}}}));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(texts(doc->sections.at(0)), (std::vector<std::string>{"one", "two"}));
}

TEST(Ppt, LineBreaksBytesAndLinks) {
  // The literal is split after \x0B because a hex escape keeps reading hex digits, and "\x0Bdown"
  // would take the 'd' into the escape. interactive(7) followed by text_interactive(6, 10) ties
  // link id 7 to units 6 to 10 of the text before it. hyperlink(7) in the ex_links gives that id
  // its target, and link id 9 gets no target.
  const std::string file = presentation(
      {{{},
        {chars(u"up\x0B" u"down"), bytes_atom("\x93q"), chars(u"Visit here now"), interactive(7), text_interactive(6, 10),
         chars(u"Dead link"), interactive(9), text_interactive(0, 4)},
        {}}},
      {hyperlink(7, u"https://example.com/")});
  auto doc = parse(file);
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Section& s = doc->sections.at(0);
  // There is one paragraph per characters or bytes atom; the \x0B splits runs inside the first
  // paragraph, not paragraphs.
  ASSERT_EQ(s.content.size(), 4u);

  const model::Paragraph& broken = para(s, 0);
  ASSERT_EQ(broken.runs.size(), 2u);
  EXPECT_EQ(broken.runs[0].text, "up");
  EXPECT_TRUE(broken.runs[0].line_break);
  EXPECT_EQ(broken.runs[1].text, "down");

  // Byte 0x93 of a bytes atom becomes code point U+0093, which UTF-8 writes as C2 93.
  EXPECT_EQ(para(s, 1).runs.at(0).text, "\xC2\x93q");

  const model::Paragraph& linked = para(s, 2);
  ASSERT_EQ(linked.runs.size(), 3u);
  // In "Visit here now", 'h' is unit 6, so units 6 to 9 ("here") are linked and the end offset 10
  // is exclusive. The text before and after stays in unlinked runs.
  EXPECT_EQ(linked.runs[0].text, "Visit ");
  EXPECT_FALSE(linked.runs[0].hyperlink);
  EXPECT_EQ(linked.runs[1].text, "here");
  EXPECT_EQ(linked.runs[1].hyperlink, "https://example.com/");
  EXPECT_EQ(linked.runs[2].text, " now");
  EXPECT_FALSE(linked.runs[2].hyperlink);

  const model::Paragraph& dead = para(s, 3);
  ASSERT_EQ(dead.runs.size(), 1u);
  // Link id 9 has no hyperlink record, so its text gets no link and is not split into runs.
  EXPECT_FALSE(dead.runs[0].hyperlink);
}

TEST(Ppt, OutlineTextsFollowTheDrawing) {
  // The slide list holds a title and a body outline text. The drawing refers to outline text 1
  // (the body) and then has a caption of its own.
  const std::string file = presentation({
      {{text_header(0), chars(u"Outline zero"), text_header(1), chars(u"Outline one")},
       {outline_ref(1), chars(u"Caption")},
       {}},
  });
  auto doc = parse(file);
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Section& s = doc->sections.at(0);
  // An outline text that is referred to is placed where its reference stands; outline text 0,
  // which nothing refers to, comes after all the drawing's texts.
  EXPECT_EQ(texts(s), (std::vector<std::string>{"Outline one", "Caption", "Outline zero"}));
  EXPECT_EQ(para(s, 0).heading, HeadingLevel::None);
  // The title outline text stays H1 even when it is placed last.
  EXPECT_EQ(para(s, 2).heading, HeadingLevel::H1);
}

// A text referred to twice is shown twice; only its second showing is counted against the model's
// budget.
TEST(Ppt, OutlineTextReferredToTwice) {
  const std::string file = presentation({
      {{text_header(1), chars(u"Outline zero")}, {outline_ref(0), chars(u"Caption"), outline_ref(0)}, {}},
  });
  auto doc = parse(file);
  ASSERT_TRUE(doc) << doc.error().message();
  // Both references to outline text 0 give a copy of it, with the caption between them.
  EXPECT_EQ(texts(doc->sections.at(0)), (std::vector<std::string>{"Outline zero", "Caption", "Outline zero"}));
}

TEST(Ppt, Notes) {
  // Slide 1's notes hold a type 0 text and a type 2 text. Slide 2's notes hold only a type 2 text
  // made of one blank paragraph and empty ones.
  const std::string file = presentation({
      {{}, {chars(u"Slide text")}, {text_header(0), chars(u"image placeholder"), text_header(2), chars(u"Say this\rand that")}},
      {{}, {chars(u"Second")}, {text_header(2), chars(u"\r \r")}},
  });
  auto doc = parse(file);
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_TRUE(doc->sections.at(0).notes);
  const auto& notes = *doc->sections[0].notes;
  // Only the type 2 text reaches the notes, split at its carriage return; the type 0 text "image
  // placeholder" is left out.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].plain_text(), "Say this");
  EXPECT_EQ(notes[1].plain_text(), "and that");
  EXPECT_EQ(notes[0].heading, HeadingLevel::None);
  // A notes page whose paragraphs are all empty or blank leaves the slide with no notes, not with
  // an empty list.
  EXPECT_FALSE(doc->sections.at(1).notes);
}

TEST(Ppt, SlideWithoutPersistObjectKeepsOutline) {
  PptStream s;
  // Persist id 40 is never added, so the slide list refers to an object that the directory does
  // not map.
  s.add(1, container(0x03E8, {container(0x0FF0, {slide_persist(40), chars(u"Only outline")}, 0)}));
  const std::uint32_t edit = s.add_edit(1);
  auto doc = parse(ppt_file(s.data, current_user(edit)));
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->sections.size(), 1u);
  // The slide still gives a section, built from its outline text alone.
  EXPECT_EQ(texts(doc->sections[0]), (std::vector<std::string>{"Only outline"}));
}

TEST(Ppt, RepeatedSlideReferenceReadsTheContainerOnce) {
  PptStream s;
  // Persist id 2 is listed twice, and the outline text follows the second entry, so it belongs to
  // the second slide.
  s.add(1, container(0x03E8, {container(0x0FF0, {slide_persist(2), slide_persist(2), chars(u"outline")}, 0)}));
  s.add(2, container(0x03EE, {slide_atom(0), drawing({chars(u"drawn")})}));
  const std::uint32_t edit = s.add_edit(1);
  auto doc = parse(ppt_file(s.data, current_user(edit)));
  ASSERT_TRUE(doc) << doc.error().message();
  // Both entries give a section. The first gets the drawing and the second gets only its outline
  // text, so the container at id 2 is used for one entry only.
  ASSERT_EQ(doc->sections.size(), 2u);
  EXPECT_EQ(texts(doc->sections[0]), (std::vector<std::string>{"drawn"}));
  EXPECT_EQ(texts(doc->sections[1]), (std::vector<std::string>{"outline"}));
}

TEST(Ppt, PersistDirectory) {
  // Identifier 3 with count 2 maps 3 and 4; identifier 5 is mapped by both edits, the newer wins.
  PptStream s;
  // Sixteen filler bytes put every directory and edit past offset 0, which is the value the old
  // edit gives as its previous edit.
  s.add(0, std::string(16, 'x'));
  // A directory entry word holds the count in the bits from 20 up and the first id in the low 20
  // bits; (1 << 20) | 5 maps the single id 5, here to offset 100.
  const std::uint32_t old_dir = s.add(0, atom(0x1772, le32((1u << 20) | 5) + le32(100)));
  // The edit body is 8 zero bytes, then the previous edit offset (0), the directory offset,
  // document persist id 9 and a final zero word.
  const std::uint32_t old_edit = s.add(0, atom(0x0FF5, std::string(8, '\0') + le32(0) + le32(old_dir) + le32(9) + le32(0)));
  // Ids 3 and 4 map to 30 and 40. A zero word (count 0) maps nothing. Id 5 maps to 200. Then comes
  // count 3 from id 8, with only one offset left in the atom.
  const std::uint32_t new_dir =
      s.add(0, atom(0x1772, le32((2u << 20) | 3) + le32(30) + le32(40) + le32(0) + le32((1u << 20) | 5) + le32(200) +
                                le32((3u << 20) | 8) + le32(80)));
  const std::uint32_t new_edit =
      s.add(0, atom(0x0FF5, std::string(8, '\0') + le32(old_edit) + le32(new_dir) + le32(1) + le32(0)));
  // Reads the raw stream bytes with no compound file around them, starting at the newest edit.
  const parser::Stream stream(reinterpret_cast<const std::uint8_t*>(s.data.data()), s.data.size());
  auto dir = parser::read_persist_directory(stream, new_edit);
  ASSERT_TRUE(dir) << dir.error().message();
  // The document persist id comes from the newest edit: 1, not the old edit's 9.
  EXPECT_EQ(dir->doc_persist_id, 1u);
  // Id 5 takes the newer edit's 200 over the older 100. The short entry for id 8 yields id 8
  // alone, and ids 9 and 10 stay unmapped.
  EXPECT_EQ(dir->offsets, (parser::PersistMap{{3, 30}, {4, 40}, {5, 200}, {8, 80}}));
}

TEST(Ppt, LongEditChainIsCut) {
  // 5000 edits; the oldest 903 name a directory that does not exist and are never read.
  PptStream s;
  // The document container at offset 0 is empty, so a successful parse has no slides.
  s.add(1, container(0x03E8, {}));
  // This directory maps id 1 to offset 0, where the document container lies.
  const std::uint32_t dir = s.add(0, atom(0x1772, le32((1u << 20) | 1) + le32(0)));
  std::uint32_t last = 0;
  for (int i = 0; i < 5000; ++i) {
    // Offset 3 falls inside the document container's header, so it is no directory. The 903 oldest
    // edits use it, and the newest 4097 use the real one.
    const std::uint32_t target = i < 903 ? 3 : dir;
    // Each edit points back to the one added before it, and the first points back to 0.
    last = s.add(0, atom(0x0FF5, std::string(8, '\0') + le32(last) + le32(target) + le32(1) + le32(0)));
  }
  // The chain starts at the newest edit. Parsing succeeds only if the walk stops before it reaches
  // an edit whose directory is missing, which MalformedFiles shows fails with "a persist directory
  // is missing".
  auto doc = parse(ppt_file(s.data, current_user(last)));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_TRUE(doc->sections.empty());
}

// `depth` group containers, one inside the other, around `content`.
std::string nested(std::uint32_t depth, const std::string& content) {
  // Writes each header directly, because calling container() at every level would copy the whole
  // growing body once per level.
  std::string out;
  out.reserve(std::size_t{depth} * 8 + content.size());
  for (std::uint32_t i = 0; i < depth; ++i) {
    // Header i counts the headers inside it plus the content: with depth 3 and 10 content bytes
    // the lengths are 26, 18 and 10.
    const auto len = static_cast<std::uint32_t>((depth - 1 - i) * 8 + content.size());
    // The header bytes are version 0xF, instance 0, type 0xF003 stored little-endian, then the
    // 32-bit length little-endian.
    const char header[8] = {0x0F, 0, 0x03, static_cast<char>(0xF0), static_cast<char>(len & 0xFF),
                            static_cast<char>((len >> 8) & 0xFF), static_cast<char>((len >> 16) & 0xFF),
                            static_cast<char>(len >> 24)};
    out.append(header, sizeof header);
  }
  out += content;
  return out;
}

TEST(Ppt, DeepNestingIsWalkedWithoutRecursion) {
  // At 200000 levels, a walk that used one stack frame per level would risk running out of stack.
  constexpr std::uint32_t kDepth = 200000;
  const std::string inner = nested(kDepth, chars(u"deep"));
  // The notes page nests as deep, its text in a shape at the bottom.
  const std::string notes = nested(kDepth, shape({text_box({text_header(4), chars(u"deep notes")})}));
  PptStream s;
  // The slide list entry names persist 2. The notes list (instance 2) names persist 3 with id 7,
  // the notesIdRef that slide_atom(7) gives the slide, and this links the slide to its notes page.
  s.add(1, container(0x03E8, {container(0x0FF0, {slide_persist(2)}, 0), container(0x0FF0, {slide_persist(3, 7)}, 2)}));
  s.add(2, container(0x03EE, {slide_atom(7), inner}));
  // The notes container holds only the nested drawing, with no NotesAtom before it.
  s.add(3, container(0x03F0, {notes}));
  const std::uint32_t edit = s.add_edit(1);
  auto doc = parse(ppt_file(s.data, current_user(edit)));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(texts(doc->sections.at(0)), (std::vector<std::string>{"deep"}));
  ASSERT_TRUE(doc->sections[0].notes);
  // The type 4 text in a shape without a placeholder counts as notes, as it does in
  // NotesOfEveryShape.
  EXPECT_EQ(list_items(*doc->sections[0].notes), (std::vector<std::string>{"deep notes"}));
}

TEST(Ppt, MalformedFiles) {
  // Builds a document that lists one slide, and a slide container that has a drawing but no
  // SlideAtom.
  const auto one_slide = [](PptStream& s) {
    s.add(1, container(0x03E8, {container(0x0FF0, {slide_persist(2)}, 0)}));
    s.add(2, container(0x03EE, {drawing({chars(u"x")})}));
  };
  struct Case {
    const char* name;
    std::string file;
    Error::Kind kind;
    std::string message;
  };
  std::vector<Case> cases;
  {
    PptStream s;
    one_slide(s);
    const std::uint32_t edit = s.add_edit(1);
    // The input is not a compound file at all, so its message comes from the container reader and
    // is checked only by its prefix below.
    cases.push_back({"not a compound file", "plain bytes that are no container", Error::Kind::InvalidData, ""});
    cases.push_back({"no Current User", ole::testing::build_cfb({{"PowerPoint Document", s.data}}).bytes,
                     Error::Kind::InvalidData, "Invalid data: PowerPoint presentation: the Current User stream is missing"});
    cases.push_back({"no document stream", ole::testing::build_cfb({{"Current User", current_user(edit)}}).bytes,
                     Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: the PowerPoint Document stream is missing"});
    // The atom is an 8-byte header plus a 28-byte body; 15 bytes keep the size field and three
    // bytes of the token.
    cases.push_back({"current user of 15 bytes", ppt_file(s.data, current_user(edit).substr(0, 15)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: Current User is truncated"});
    // Sixteen bytes hold the whole token but not the edit offset; with the encryption token that
    // is enough to report Encrypted rather than truncation.
    cases.push_back({"encrypted with 16 bytes", ppt_file(s.data, current_user(edit, 0xF3D1C4DF).substr(0, 16)),
                     Error::Kind::Encrypted, "Document is encrypted"});
    // With the normal token, 18 bytes cut off the edit offset (body bytes 8 to 11), so the atom is
    // reported as truncated.
    cases.push_back({"18 bytes without the token", ppt_file(s.data, current_user(edit).substr(0, 18)),
                     Error::Kind::InvalidData, "Invalid data: PowerPoint presentation: Current User is truncated"});
    // Offset 0 holds the document container, not a user edit.
    cases.push_back({"edit offset at another record", ppt_file(s.data, current_user(0)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: no user edit at offset 0"});
    // 1 << 30 is 1073741824, which lies past the end of the stream.
    cases.push_back({"edit offset past the end", ppt_file(s.data, current_user(1u << 30)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: no user edit at offset 1073741824"});
  }
  {
    PptStream s;
    one_slide(s);
    const std::uint32_t edit = s.add_edit(1);
    std::string data = s.data.substr(0, s.data.size() - 8);  // the edit's body cut to 28 bytes
    // Offset edit + 4 is the record's length field. It is set to 28 while the stream below keeps
    // only 12 body bytes, so the record runs past the end and counts as no edit at all.
    data.replace(edit + 4, 4, le16(28) + le16(0));
    cases.push_back({"truncated edit", ppt_file(data.substr(0, edit + 20), current_user(edit)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: no user edit at offset " + std::to_string(edit)});
    // A whole 0x0FF5 record whose 12-byte body is too short for an edit gives a different message
    // from a record that runs past the stream.
    std::string short_edit = s.data.substr(0, edit) + atom(0x0FF5, std::string(12, '\0'));
    cases.push_back({"edit of 20 bytes", ppt_file(short_edit, current_user(edit)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: a user edit is truncated"});
  }
  {
    PptStream s;
    one_slide(s);
    const std::uint32_t first = s.add_edit(1);
    const std::uint32_t loop = s.add_edit(1, first);
    std::string data = s.data;
    // Offset loop + 16 is body byte 8, the previous-edit offset; pointing it at loop itself means
    // the chain never moves back.
    data.replace(loop + 16, 4, le32(loop));
    cases.push_back({"edit chain pointing at itself", ppt_file(data, current_user(loop)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: the user edit chain does not move backwards"});
  }
  {
    PptStream s;
    one_slide(s);
    // This edit's directory offset is 0, where the document container lies.
    const std::uint32_t edit = s.add(0, atom(0x0FF5, std::string(8, '\0') + le32(0) + le32(0) + le32(1) + le32(0)));
    cases.push_back({"directory offset at another record", ppt_file(s.data, current_user(edit)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: a persist directory is missing"});
  }
  {
    PptStream s;
    one_slide(s);
    // Persist id 7 is not in the directory, which maps only ids 1 and 2.
    const std::uint32_t edit = s.add_edit(7);
    cases.push_back({"document persist id unknown", ppt_file(s.data, current_user(edit)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: the document's persist object is missing"});
  }
  {
    PptStream s;
    one_slide(s);
    // Id 2 maps to a slide container, so the object exists but is not a document container
    // (0x03E8).
    const std::uint32_t edit = s.add_edit(2);
    cases.push_back({"document persist id names a slide", ppt_file(s.data, current_user(edit)), Error::Kind::InvalidData,
                     "Invalid data: PowerPoint presentation: the document container is missing"});
  }
  // Each case must fail with its kind; an empty message means only the prefix is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(c.file);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(doc.error().message(), c.message);
    } else {
      // rfind(prefix, 0) == 0 holds only when the message starts with the prefix.
      EXPECT_EQ(doc.error().message().rfind("Invalid data: PowerPoint presentation: unreadable container: ", 0), 0u)
          << doc.error().message();
    }
  }
}

TEST(Ppt, OverrunningRecordsEndTheirContainerQuietly) {
  // A slide whose second child claims more bytes than its container holds: the first text is kept.
  std::string slide_body = drawing({chars(u"kept")}) + le16(0) + le16(0x0FA0) + le32(1000) + "ab";
  PptStream s;
  s.add(1, container(0x03E8, {container(0x0FF0, {slide_persist(2)}, 0)}));
  // The slide container's length matches its real body; only its last child, a raw header, claims
  // 1000 bytes with just "ab" behind it.
  s.add(2, record(0xF, 0, 0x03EE, slide_body));
  const std::uint32_t edit = s.add_edit(1);
  auto doc = parse(ppt_file(s.data, current_user(edit)));
  ASSERT_TRUE(doc) << doc.error().message();
  // The drawing before the overrunning child still gives its text, and the parse as a whole
  // succeeds.
  EXPECT_EQ(texts(doc->sections.at(0)), (std::vector<std::string>{"kept"}));
}

TEST(Ppt, ManyLinksOverLongText) {
  parser::Text text;
  text.text.assign(20000, 'a');
  // Link 1 covers units 0 to 19999, which is every unit but the last.
  text.links.push_back({0, 19999, 1});
  // Adds 19999 more links, ids 2 to 20000, each over a shorter prefix; none of these ids has a
  // target.
  for (std::uint32_t i = 1; i < 20000; ++i) text.links.push_back({0, 20000 - i, i + 1});
  parser::HyperlinkTargets targets{{1, "t"}};
  quarn::model::StructureBudget budget(text.text.size());
  auto paragraphs = parser::paragraphs_of(text, targets, "1", budget);
  ASSERT_TRUE(paragraphs) << paragraphs.error().message();
  ASSERT_EQ(paragraphs->size(), 1u);
  // Only link 1 has a target, so the text splits into two runs, 19999 linked characters and the
  // last 'a'; the links without targets add no run boundaries.
  ASSERT_EQ((*paragraphs)[0].runs.size(), 2u);
  EXPECT_EQ((*paragraphs)[0].runs[0].hyperlink, "t");
  EXPECT_EQ((*paragraphs)[0].runs[0].text.size(), 19999u);
}

std::vector<std::uint8_t> read_data(const std::string& name) {
  // Returns an empty vector when QUARN_TEST_DATA is unset. A file that cannot be opened also gives
  // an empty range, so the parse then fails the test's assertion.
  const char* dir = std::getenv("QUARN_TEST_DATA");
  if (dir == nullptr) return {};
  std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Ppt, LibreOfficeFiles) {
  auto doc = PptParser(read_data("ppt/slides.ppt")).parse();
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->metadata.title, "Quarterly review");
  EXPECT_EQ(doc->metadata.author, "Dana Reader");
  ASSERT_EQ(doc->sections.size(), 2u);
  EXPECT_EQ(texts(doc->sections[0]), (std::vector<std::string>{"Quarterly review", "Revenue grew", "See the report online"}));
  // The third paragraph of slide 1 carries its link on its second run.
  EXPECT_EQ(para(doc->sections[0], 2).runs.at(1).hyperlink, "https://example.com/report");
  EXPECT_EQ(doc->sections[1].name, "Slide 2");
  EXPECT_EQ(texts(doc->sections[1]), (std::vector<std::string>{"Next steps", "Hire two engineers", "Ship in May"}));
  // The notes body was written as a text box, not as a placeholder.
  ASSERT_TRUE(doc->sections[0].notes);
  EXPECT_EQ(list_items(*doc->sections[0].notes), (std::vector<std::string>{"Mention the new customers."}));
  EXPECT_FALSE(doc->sections[1].notes);

  auto sample = PptParser(read_data("ole/sample.ppt")).parse();
  ASSERT_TRUE(sample) << sample.error().message();
  ASSERT_EQ(sample->sections.size(), 1u);
  EXPECT_EQ(texts(sample->sections[0]), (std::vector<std::string>{"Hello slide"}));
}

TEST(Ppt, BulletFlagsMakeListItems) {
  // Bullet flags (hasBullet is bit 0 of the masks and of the flags), a bullet character, tab stops.
  const std::string runs = paragraph_run(4, 0, 0x1, le16(1)) +
                           paragraph_run(4, 1, 0x1 | 0x80 | (1u << 20), le16(1) + le16(u'-') + le16(1) + le32(0)) +
                           paragraph_run(6, 0, 0x1, le16(0)) + paragraph_run(4, 2, 0x800, le16(0)) +
                           paragraph_run(7, 9, 0x1, le16(1));
  struct Case {
    const char* name;
    std::string style;
    std::vector<std::string> expected;  // text@level for list items
  };
  // The runs cover "one\r", "two\r", "three\r", "four", then 7 units. Fields follow in mask-bit
  // order: run 2 sets hasBullet (0x1, flags 1), the bullet character '-' (0x80) and tab stops (1
  // << 20: count 1, one 4-byte stop). Run 4 sets only 0x800, and run 5 asks for level 9, which is
  // reported as 8. Run 1 takes 12 bytes, so a cut at 20 ends inside run 2's mask and only "one"
  // keeps a bullet.
  const Case cases[] = {
      {"flags per paragraph", atom(0x0FA1, runs), {"one@0", "two@1", "three", "four", "fifth@8"}},
      {"cut inside the second run", atom(0x0FA1, runs.substr(0, 20)), {"one@0", "two", "three", "four", "fifth"}},
      {"no style", "", {"one", "two", "three", "four", "fifth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> drawing_records{text_header(1), chars(u"one\rtwo\rthree\rfour\rfifth")};
    // The style atom follows the text in the drawing; with no atom, no paragraph is a list item.
    if (!c.style.empty()) drawing_records.push_back(c.style);
    auto doc = parse(presentation({{{}, drawing_records, {}}}));
    ASSERT_TRUE(doc) << doc.error().message();
    std::vector<std::string> got;
    for (const model::Block& b : doc->sections.at(0).content) {
      const auto& p = std::get<model::Paragraph>(b);
      std::string item = p.plain_text();
      if (p.list_info) {
        // No numbering entries exist here, so every list item must be a bullet.
        EXPECT_EQ(p.list_info->list_type, model::ListType::Bullet);
        item += '@';
        item += std::to_string(p.list_info->level);
      }
      got.push_back(item);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// A shape's text "one\rtwo\rthree\rfour" with per-paragraph level, bullet flag (-1: not set) and
// numbering entry (pp9rt), the entries held by the shape's tag.
struct NumberedText {
  std::array<std::uint16_t, 4> levels{};
  // A value of 1 sets the bullet flag, 0 clears it, and -1 leaves hasBullet out of the run's mask.
  std::array<int, 4> bullets{1, 1, 1, 1};
  // The StyleTextProp9 entry each paragraph's characters name, as an index into entries.
  std::array<std::uint8_t, 4> pp9rt{};
  std::vector<std::string> entries;
};
std::string numbered_shape(const NumberedText& t, const std::u16string& tag = u"___PPT9") {
  // The counts sum to 4 + 4 + 6 + 5 = 19, one more than the 18 units of the text, since "four" has
  // no \r.
  constexpr std::array<std::uint32_t, 4> kCounts{4, 4, 6, 5};  // the last run covers the end as well
  std::string runs;
  for (std::size_t i = 0; i < 4; ++i) {
    // A -1 run has mask 0 and no fields, so the text itself does not set the bullet.
    runs += t.bullets[i] < 0 ? paragraph_run(kCounts[i], t.levels[i], 0, "")
                             : paragraph_run(kCounts[i], t.levels[i], 0x1, le16(static_cast<std::uint16_t>(t.bullets[i])));
  }
  // The character runs use the same counts and carry each paragraph's pp9rt; a value of 0 writes
  // no style word.
  for (std::size_t i = 0; i < 4; ++i) runs += character_run(kCounts[i], t.pp9rt[i]);
  // The tag sits in the client data (0xF011) of the same shape as the text box, which is where
  // numbering is looked up.
  return shape({container(0xF011, {binary_tag(tag, {style9(t.entries)})}),
                text_box({text_header(1), chars(u"one\rtwo\rthree\rfour"), atom(0x0FA1, runs)})});
}

TEST(Ppt, AutonumbersMakeNumberedItems) {
  const std::string numbered = numbering_entry(true);
  const std::string from3 = numbering_entry(true, 3, 3);
  const std::string plain = numbering_entry(false);
  struct Case {
    const char* name;
    NumberedText text;
    std::u16string tag;
    std::vector<std::string> expected;
  };
  // pp9rt 0 acts as index 0. A bulleted paragraph or a bullet turned off ends the list, and the
  // next numbered one restarts at 1. Each level keeps its own count (levels 0, 1, 1, 0 give 1, 1,
  // 2, 2). An index past the entries, another tag name, or an entry cut to 9 bytes leaves plain
  // bullets.
  const Case cases[] = {
      {"every paragraph numbered from 3", {{}, {1, 1, 1, 1}, {}, {from3}}, u"___PPT9", {"3. one", "4. two", "5. three", "6. four"}},
      {"a bulleted paragraph ends the list, the next starts again",
       {{}, {1, 1, 1, 1}, {0, 0, 1, 0}, {numbered, plain}},
       u"___PPT9",
       {"1. one", "2. two", "- three", "1. four"}},
      {"a bullet turned off shows no number", {{}, {1, 0, 1, 1}, {}, {numbered}}, u"___PPT9", {"1. one", "two", "1. three", "2. four"}},
      {"a bullet left to the master shows the number", {{}, {-1, -1, -1, -1}, {}, {numbered}}, u"___PPT9",
       {"1. one", "2. two", "3. three", "4. four"}},
      {"each level counts apart", {{0, 1, 1, 0}, {1, 1, 1, 1}, {}, {numbered}}, u"___PPT9",
       {"1. one", "1. two@1", "2. three@1", "2. four"}},
      {"an entry past the list numbers nothing", {{}, {1, 1, 1, 1}, {0, 5, 0, 0}, {numbered}}, u"___PPT9",
       {"1. one", "- two", "1. three", "2. four"}},
      {"the entries of another tag are not numbering", {{}, {1, 1, 1, 1}, {}, {numbered}}, u"___PPT10",
       {"- one", "- two", "- three", "- four"}},
      {"an entry cut short is left out", {{}, {1, 1, 1, 1}, {0, 1, 1, 1}, {plain, numbered.substr(0, 9)}}, u"___PPT9",
       {"- one", "- two", "- three", "- four"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlideSpec slide;
    // With slide.drawing empty, the shape alone makes up the slide's drawing.
    slide.shapes = {numbered_shape(c.text, c.tag)};
    auto doc = parse(presentation({slide}));
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(list_items(doc->sections.at(0)), c.expected);
  }
}

// Numbering is held by the shape that holds the text: a shape whose tags are not followed by text
// of its own numbers nothing.
TEST(Ppt, AutonumbersStayWithTheirShape) {
  SlideSpec slide;
  // The first shape has tags with start 7 but no text, the second has bulleted text but no tag,
  // and the third has both, also starting at 7.
  slide.shapes = {shape({container(0xF011, {binary_tag(u"___PPT9", {style9({numbering_entry(true, 3, 7)})})})}),
                  shape({text_box({text_header(1), chars(u"alone"),
                                   atom(0x0FA1, paragraph_run(6, 0, 0x1, le16(1)) + character_run(6, 0))})}),
                  numbered_shape({{}, {1, 1, 1, 1}, {}, {numbering_entry(true, 3, 7)}})};
  auto doc = parse(presentation({slide}));
  ASSERT_TRUE(doc) << doc.error().message();
  // "alone" stays a bullet, since the first shape's numbering does not pass to the next shape; the
  // third shape counts from its own start, 7.
  EXPECT_EQ(list_items(doc->sections.at(0)),
            (std::vector<std::string>{"- alone", "7. one", "8. two", "9. three", "10. four"}));
}

// Outline texts keep their numbering in the document's tags, by slide and text type.
TEST(Ppt, OutlineTextsTakeTheirNumbering) {
  const auto header = [](std::uint32_t slide_id, std::uint32_t type) {
    // Header atom 0x0FAF, instance 1, names a slide id and a text type for the style9 that follows
    // it inside 0x0FAE.
    return atom(0x0FAF, le32(slide_id) + le32(type), 1);
  };
  // Each "x\ry" text is covered by bulleted runs of 2 and 3 units whose characters name entry 1.
  const std::string runs = paragraph_run(2, 0, 0x1, le16(1)) + paragraph_run(3, 0, 0x1, le16(1)) +
                           character_run(2, 1) + character_run(3, 1);
  // Slide ids start at 256. The second body text of the first slide takes the second list; the
  // entry for slide 300 names no slide.
  const std::string tags = container(
      0x07D0, {binary_tag(u"___PPT9", {container(0x0FAE, {header(256, 1), style9({numbering_entry(false), numbering_entry(true)}),
                                                           header(256, 1), style9({numbering_entry(false), numbering_entry(true, 3, 4)}),
                                                           header(300, 1), style9({numbering_entry(true, 3, 9)}),
                                                           header(257, 0), style9({numbering_entry(true, 3, 5)})})})});
  // Slide 1 (id 256) has a title and two body texts, and slide 2 (id 257) has one body text.
  const std::vector<SlideSpec> slides{
      {{text_header(0), chars(u"Title"), text_header(1), chars(u"a\rb"), atom(0x0FA1, runs), text_header(1), chars(u"c\rd"),
        atom(0x0FA1, runs)},
       {},
       {}},
      {{text_header(1), chars(u"e\rf"), atom(0x0FA1, runs)}, {}, {}},
  };
  // The tags go in as a document record, inside the document container after the slide lists.
  auto doc = parse(presentation(slides, {}, {tags}));
  ASSERT_TRUE(doc) << doc.error().message();
  // Headers for the same slide and type are used in order. The first body takes entry 1 of the
  // first list (1, 2), and the second body takes entry 1 of the second list, which starts at 4 (4,
  // 5). The title has no runs and stays plain.
  EXPECT_EQ(list_items(doc->sections.at(0)), (std::vector<std::string>{"Title", "1. a", "2. b", "4. c", "5. d"}));
  // The only header for slide 257 names type 0, but its text is type 1, so "e" and "f" stay
  // bullets.
  EXPECT_EQ(list_items(doc->sections.at(1)), (std::vector<std::string>{"- e", "- f"}));
}

TEST(Ppt, NumberingEntriesAreBounded) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t entries;
  };
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += numbering_entry(true);
  // Language masks asking for 0xFFFFFFFF smart tags: the entry runs past the body.
  const std::string huge_tags = le32(0) + le32(0) + le32(1u << 9) + le32(0xFFFFFFFF) + le32(0);
  // A character run's pp9rt is the 4 bits under 0x3C00, and 0x3C00 >> 10 = 15, so only indices 0
  // to 15 (16 entries) can be named and later ones are not read.
  const Case cases[] = {
      {"only 16 entries can be named", twenty, 16},
      {"smart tags past the end stop the reading", numbering_entry(true) + huge_tags, 1},
      {"language fields and a picture bullet are passed over",
       le32(0x03800000) + le16(0xFFFF) + le16(1) + le16(3) + le16(2) + le32(1u << 20) + le32(0) +
           le32(0x67) + le16(1) + le16(2) + le16(3) + le16(4) + le32(0) + numbering_entry(true),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes(c.body.begin(), c.body.end());
    // Reads the entries from a byte range, begin 0 to end size, and returns one result per entry
    // read.
    const auto got = parser::autonumbers(bytes, 0, bytes.size());
    EXPECT_EQ(got.size(), c.entries);
    // Every returned entry must hold a value; where reading stops, fewer entries come back.
    for (const auto& entry : got) EXPECT_TRUE(entry);
  }
}

// The notes body placeholder and the shapes that are no placeholder give the notes; the slide
// image, header, footer, date and number placeholders do not.
TEST(Ppt, NotesOfEveryShape) {
  SlideSpec slide;
  slide.drawing = {chars(u"Slide")};
  // The two 0x0B placeholders, the first with no text at all, give no notes. The text box without
  // a placeholder gives two paragraphs and the 0x0C placeholder gives one. The bare type 0 and
  // type 1 texts give nothing.
  slide.notes_shapes = {
      shape({placeholder(0x0B)}),
      shape({placeholder(0x0B), text_box({text_header(4), chars(u"footer placeholder")})}),
      shape({text_box({text_header(4), chars(u"Written as a text box\rsecond line")})}),
      shape({placeholder(0x0C), text_box({text_header(2), chars(u"Body placeholder")})}),
      shape({text_box({text_header(0), chars(u"a title")})}),
      shape({text_box({text_header(1), chars(u"a body")})}),
  };
  auto doc = parse(presentation({slide}));
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_TRUE(doc->sections.at(0).notes);
  EXPECT_EQ(list_items(*doc->sections[0].notes),
            (std::vector<std::string>{"Written as a text box", "second line", "Body placeholder"}));
}

TEST(Ppt, LibreOfficeNotesAndNumbering) {
  const std::vector<std::uint8_t> bytes = read_data("ppt/notes_numbering.ppt");
  auto doc = PptParser(bytes).parse();
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->sections.size(), 2u);
  // Slide 1 starts a numbered list after its title.
  EXPECT_EQ(list_items(doc->sections[0]), (std::vector<std::string>{"Launch steps", "1. Write the plan", "2. Book the room"}));
  // The numbering goes on from slide 1 (3 and 4) and is followed by a bulleted list.
  EXPECT_EQ(list_items(doc->sections[1]),
            (std::vector<std::string>{"Later steps", "3. Send the invitations", "4. Hold the launch", "- Coffee", "- Cake"}));
  ASSERT_TRUE(doc->sections[0].notes);
  EXPECT_EQ(list_items(*doc->sections[0].notes), (std::vector<std::string>{"Start with the budget.", "Keep it short."}));
  ASSERT_TRUE(doc->sections[1].notes);
  EXPECT_EQ(list_items(*doc->sections[1].notes), (std::vector<std::string>{"Thank the team."}));

  // Through the C interface: ordered items with their numbers, and the notes.
  QuarnDocument* handle = quarn_parse_bytes(bytes.data(), bytes.size());
  ASSERT_NE(handle, nullptr) << quarn_last_error();
  char* markdown = quarn_to_markdown(handle, 0);
  ASSERT_NE(markdown, nullptr) << quarn_last_error();
  const std::string md = markdown;
  // The string is freed once md holds a copy, and the document after it.
  quarn_free_string(markdown);
  quarn_free_document(handle);
  EXPECT_NE(md.find("1. Write the plan\n2. Book the room\n"), std::string::npos) << md;
  EXPECT_NE(md.find("3. Send the invitations\n4. Hold the launch\n"), std::string::npos) << md;
  EXPECT_NE(md.find("- Coffee\n- Cake\n"), std::string::npos) << md;
  // Notes come out as block quotes, each line starting with "> ".
  EXPECT_NE(md.find("> Start with the budget.\n> Keep it short."), std::string::npos) << md;
  EXPECT_NE(md.find("> Thank the team."), std::string::npos) << md;
}

// A slide-number field is a "*" in the text that a SlideNumberMCAtom marks: the slide's number takes
// its place, in the slide's texts and in its notes, and in every output. A "*" the author typed stays.
TEST(Ppt, SlideNumberFields) {
  struct Case {
    const char* name;
    SlideSpec second;  // the deck's second slide; the first holds "First"
    std::vector<std::string> texts;
    std::vector<std::string> notes;
    std::uint16_t first_slide_number = 1;
  };
  SlideSpec in_notes;
  in_notes.drawing = {chars(u"Body")};
  // In "Notes of slide *", 'N' is unit 0 and the star is unit 15; the second paragraph's star has
  // no field and stays.
  in_notes.notes_drawing = {text_header(2), chars(u"Notes of slide *\rand * typed"), slide_number_field(15)};
  // In "Slide * of 9" the star is at unit 6 and becomes 2, the second slide counted from 1. A
  // header with no characters after it starts a new text, so the field at 5 falls on an empty
  // text. The emoji takes units 0 and 1, so the star is unit 3; a bytes atom counts bytes. The
  // number is the first slide number + 1: 0 gives 1 and 100 gives 101.
  const Case cases[] = {
      {"in slide text", {{}, {text_header(4), chars(u"Slide * of 9"), slide_number_field(6)}, {}}, {"Slide 2 of 9"}, {}},
      {"a typed star stays", {{}, {text_header(4), chars(u"* marks * here"), slide_number_field(0)}, {}},
       {"2 marks * here"}, {}},
      {"without a field no star changes", {{}, {text_header(1), chars(u"5 * 3 = 15")}, {}}, {"5 * 3 = 15"}, {}},
      {"a field on a character that is no star", {{}, {chars(u"no star"), slide_number_field(0)}, {}}, {"no star"}, {}},
      {"a field of a text without characters",
       {{}, {text_header(4), chars(u"Star *"), text_header(4), slide_number_field(5)}, {}}, {"Star *"}, {}},
      {"one byte per character", {{}, {text_header(4), bytes_atom("Page *"), slide_number_field(5)}, {}}, {"Page 2"}, {}},
      {"after a character of two units", {{}, {chars(u"\U0001F600 *"), slide_number_field(3)}, {}}, {"\U0001F600 2"}, {}},
      {"in an outline text", {{text_header(1), chars(u"Body *"), slide_number_field(5)}, {}, {}}, {"Body 2"}, {}},
      {"in the notes", in_notes, {"Body"}, {"Notes of slide 2", "and * typed"}},
      {"counted from 0", {{}, {chars(u"Slide *"), slide_number_field(6)}, {}}, {"Slide 1"}, {}, 0},
      {"counted from 100", {{}, {chars(u"Slide *"), slide_number_field(6)}, {}}, {"Slide 101"}, {}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first slide holds "First", so each case's slide is at index 1.
    const std::string file = presentation({{{}, {chars(u"First")}, {}}, c.second}, {}, {}, c.first_slide_number);
    auto doc = parse(file);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(texts(doc->sections.at(1)), c.texts);
    std::vector<std::string> notes;
    if (doc->sections[1].notes)
      for (const model::Paragraph& p : *doc->sections[1].notes) notes.push_back(p.plain_text());
    EXPECT_EQ(notes, c.notes);

    QuarnDocument* handle = quarn_parse_bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_NE(handle, nullptr) << quarn_last_error();
    // Copies the returned C string (null becomes empty) and frees it.
    const auto take = [](char* out) {
      std::string text = out ? out : "";
      quarn_free_string(out);
      return text;
    };
    struct Output {
      const char* name;
      std::string text;
      bool notes;  // plain text leaves the notes out
    };
    const Output outputs[] = {{"markdown", take(quarn_to_markdown(handle, 0)), true},
                              {"text", take(quarn_to_text(handle)), true},
                              {"plain text", take(quarn_plain_text(handle)), false}};
    quarn_free_document(handle);
    for (const Output& out : outputs) {
      SCOPED_TRACE(out.name);
      // Each expected slide line must appear somewhere in each output; notes lines are checked
      // only where the output includes notes.
      std::vector<std::string> lines = c.texts;
      if (out.notes) lines.insert(lines.end(), c.notes.begin(), c.notes.end());
      for (const std::string& line : lines) EXPECT_NE(out.text.find(line), std::string::npos) << out.text;
    }
  }
}

TEST(Ppt, PowerPoint95AndOlderAreRefused) {
  // \xE2\x80\x94 is the UTF-8 encoding of an em dash.
  const std::string refusal =
      "Unsupported format: PowerPoint 95 or older presentation (.ppt) \xE2\x80\x94 only PowerPoint 97 and later are "
      "supported";
  PptStream s;
  s.add(1, container(0x03E8, {container(0x0FF0, {slide_persist(2)}, 0)}));
  s.add(2, container(0x03EE, {drawing({chars(u"Kept")})}));
  // A valid PowerPoint 97 Current User that points at this stream's user edit.
  const std::string user = current_user(s.add_edit(1));
  struct Case {
    const char* name;
    std::string file;
    bool refused;
  };
  // The first case gives Current User as a 4-byte length and a 10-byte name. The second gives
  // Current User 3 zero bytes plus a PP40 stream, and the third has a PP40 stream alone. A valid
  // 97 file that also holds a PP40 stream must still parse.
  const Case cases[] = {
      {"PowerPoint 95: Current User is a name behind its length",
       ole::testing::build_cfb({{"Current User", le32(10) + "Dana Reads"}, {"PowerPoint Document", s.data}}).bytes, true},
      {"PowerPoint 95 with a PP40 stream",
       ole::testing::build_cfb({{"Current User", std::string(3, '\0')}, {"PowerPoint Document", s.data}, {"PP40", "old"}})
           .bytes,
       true},
      {"PowerPoint 4.0: a PP40 stream alone", ole::testing::build_cfb({{"PP40", std::string(64, '\0')}}).bytes, true},
      {"PowerPoint 97 that keeps a PowerPoint 95 copy",
       ole::testing::build_cfb({{"Current User", user}, {"PowerPoint Document", s.data}, {"PP40", "old"}}).bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes through detect::parse_bytes, so the refusal is checked as its callers see it.
    auto doc = detect::parse_bytes(std::span(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size()));
    if (!c.refused) {
      ASSERT_TRUE(doc) << doc.error().message();
      // The dispatch result wraps the parsed document in its `document` member.
      EXPECT_EQ(texts(doc->document.sections.at(0)), (std::vector<std::string>{"Kept"}));
      continue;
    }
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), Error::Kind::UnsupportedFormat);
    EXPECT_EQ(doc.error().message(), refusal);
  }
}

TEST(Ppt, ReachedThroughTheDispatch) {
  const std::string file = presentation({{{}, {chars(u"Dispatched")}, {}}});
  // detect::parse_bytes has only the bytes to go on and must still pick the PowerPoint parser.
  auto doc = detect::parse_bytes(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->document.format, model::DocumentFormat::Ppt);
  EXPECT_EQ(texts(doc->document.sections.at(0)), (std::vector<std::string>{"Dispatched"}));
}

}  // namespace
}  // namespace quarn::ppt
