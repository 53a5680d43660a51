// Fragments rebuilt from streamed events parse back to the same content.
#include <gtest/gtest.h>

#include "decode/text.h"
#include "docx/fragment.h"
#include "docx/paragraph.h"

namespace quarn::docx {
namespace {

// The content a reader sees: tags with their names and normalized attribute values, and each stretch
// of text with its references resolved (CDATA sections are text). Comments and the like are not content.
std::vector<std::string> content(std::string_view xml) {
  decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
  std::vector<std::string> out;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) out.push_back("text:" + text);
    text.clear();
  };
  for (;;) {
    auto ev = reader.next();
    EXPECT_TRUE(ev) << (ev ? "" : ev.error().message());
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    switch (ev->kind) {
      case decode::XmlEventKind::Text: text += decode::normalize_line_endings(std::string(ev->text)); break;
      case decode::XmlEventKind::Ref: text += decode::resolve_general_ref(ev->name); break;
      case decode::XmlEventKind::Start:
      case decode::XmlEventKind::Empty: {
        flush();
        std::string tag = (ev->kind == decode::XmlEventKind::Start ? "start:" : "empty:") + std::string(ev->name);
        for (const auto& a : ev->attributes()) {
          tag += " ";
          tag += std::string(a.name) + "=" + decode::attr_value(a.value);
        }
        out.push_back(tag);
        break;
      }
      case decode::XmlEventKind::End:
        flush();
        out.push_back("end:" + std::string(ev->name));
        break;
      default: break;
    }
  }
  flush();
  return out;
}

// Every event of `xml` written by the fragment rules.
std::string rebuild(std::string_view xml) {
  decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
  std::string out;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    write_fragment_event(out, *ev);
  }
  return out;
}

TEST(Fragment, EscapeXml) {
  EXPECT_EQ(escape_xml(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(escape_xml("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_xml("plain"), "plain");
  EXPECT_EQ(escape_xml(""), "");
}

TEST(Fragment, RoundTrips) {
  struct Case {
    const char* name;
    std::string source;
    std::string fragment;  // what the rules write
  };
  const Case cases[] = {
      {"escaped markup characters", "<w:t>&lt;b&gt; &amp; c</w:t>", "<w:t>&lt;b&gt; &amp; c</w:t>"},
      {"character reference becomes its character", "<w:t>it&#x2019;s</w:t>", "<w:t>it\u2019s</w:t>"},
      {"unknown entity reaches the reader as its text", "<w:t>&nbsp;</w:t>", "<w:t>&amp;nbsp;</w:t>"},
      {"attribute references kept", R"(<w:hyperlink w:tooltip="a &amp; b" r:id="rId1"/>)",
       R"(<w:hyperlink w:tooltip="a &amp; b" r:id="rId1"/>)"},
      {"apostrophe-delimited value holding a quote", R"(<a:x descr='say "hi"' b="it's"></a:x>)",
       R"(<a:x descr="say &quot;hi&quot;" b="it's"></a:x>)"},
      {"line ends", "<w:t>a\r\nb\rc</w:t>", "<w:t>a\nb\nc</w:t>"},
      {"CDATA is text, comments and instructions dropped", "<w:t><![CDATA[a<b]]><!-- c --><?pi x?>kept</w:t>",
       "<w:t>a&lt;bkept</w:t>"},
      {"malformed attribute skipped", R"(<w:p a="1" broken b="2">)", R"(<w:p a="1" b="2">)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fragment = rebuild(c.source);
    EXPECT_EQ(fragment, c.fragment);
    EXPECT_EQ(content(fragment), content(c.source));
    // Writing a fragment again changes nothing.
    EXPECT_EQ(rebuild(fragment), fragment);
  }
}

TEST(Fragment, ParagraphReadsTheSameFromStreamAndFragment) {
  const std::string source =
      "<w:body><w:p w14:paraId=\"1A\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Tom &amp; <![CDATA[J]]>erry\r\n</w:t></w:r>"
      "<w:hyperlink r:id=\"rId1\"><w:r><w:t>link</w:t></w:r></w:hyperlink>"
      "<w:r><w:drawing><wp:docPr descr='a \"q\"'/><a:blip r:embed=\"rId2\"/></w:drawing></w:r></w:p></w:body>";
  StyleMap styles;
  NumberingMap numbering;
  container::Relationships rels;
  rels.add({"rId1", "hyperlink", "https://x.test/", true});
  NoteMap none;
  ParagraphContext ctx{styles, numbering, rels, none, none};

  decode::XmlReader reader(source, decode::ReadSettings::Verbatim);
  std::string fragment;
  std::optional<model::Paragraph> streamed;
  for (;;) {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->kind == decode::XmlEventKind::Eof) break;
    if (!ev->is_open("w:p")) continue;
    // Capture the paragraph as the body stream does, then read the same source as a stream.
    const std::string_view rest = std::string_view(source).substr(ev->offset);
    decode::XmlReader capture(rest, decode::ReadSettings::Verbatim);
    for (;;) {
      auto c = capture.next();
      ASSERT_TRUE(c);
      write_fragment_event(fragment, *c);
      if (c->kind == decode::XmlEventKind::End && capture.depth() == 0) break;
    }
    auto read = read_paragraph(reader, *ev, ctx);
    ASSERT_TRUE(read);
    streamed = read->paragraph;
  }
  ASSERT_TRUE(streamed);
  auto parsed = parse_paragraph(fragment, ctx);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->plain_text(), "Tom & Jerry\nlink");
  // A fragment writes a CDATA section as escaped text, so its pieces of text may fall into runs
  // differently; joined, the runs are the same.
  parsed->merge_adjacent_runs();
  streamed->merge_adjacent_runs();
  EXPECT_EQ(*parsed, *streamed);
  ASSERT_EQ(parsed->images.size(), 1u);
  EXPECT_EQ(parsed->images[0].alt_text, "a \"q\"");
  EXPECT_EQ(parsed->alignment, model::TextAlignment::Center);
}

}  // namespace
}  // namespace quarn::docx
