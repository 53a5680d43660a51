// Event sequences of the XML pull parser under both reading settings, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "decode/text.h"
#include "decode/xml_reader.h"

namespace quarn::decode {
namespace {

// One line per event: S/E/M (start, end, empty) with name and attributes, T text, R reference,
// ! comment, D declaration, P processing instruction, Y document type. With `located`, each event also
// shows its offset and raw source, and the position after it.
std::string dump(XmlReader& reader, bool located = false) {
  std::string out;
  for (int guard = 0; guard < 100000; ++guard) {
    auto ev = reader.next();
    if (!ev) return out + "ERR " + ev.error().text();
    if (located) {
      out += "@" + std::to_string(ev->offset) + "[" + std::string(ev->raw) + "]" + std::to_string(reader.position()) +
             "/" + std::to_string(reader.depth());
    }
    switch (ev->kind) {
      case XmlEventKind::Start:
      case XmlEventKind::Empty:
        out += ev->kind == XmlEventKind::Start ? "S(" : "M(";
        out += ev->name;
        for (const XmlAttribute& a : ev->attributes()) {
          out += " ";
          out += a.name;
          out += "=";
          out += a.value;
        }
        out += ")";
        break;
      case XmlEventKind::End: out += "E(" + std::string(ev->name) + ")"; break;
      case XmlEventKind::Text: out += "T(" + std::string(ev->text) + ")"; break;
      case XmlEventKind::Ref: out += "R(" + std::string(ev->name) + ")"; break;
      case XmlEventKind::Comment: out += "!(" + std::string(ev->text) + ")"; break;
      case XmlEventKind::Decl: out += "D(" + std::string(ev->text) + ")"; break;
      case XmlEventKind::PI: out += "P(" + std::string(ev->name) + "|" + std::string(ev->text) + ")"; break;
      case XmlEventKind::DocType: out += "Y(" + std::string(ev->text) + ")"; break;
      case XmlEventKind::Eof: return out;
    }
  }
  return out + "RUNAWAY";
}

std::string dump(std::string_view xml, ReadSettings settings) {
  XmlReader reader(xml, settings);
  return dump(reader);
}

// Read in pieces, through windows small enough to cut every event somewhere, a text gives the events,
// offsets, raw sources and errors of the whole text.
void expect_same_in_pieces(std::string_view xml) {
  for (ReadSettings settings : {ReadSettings::Trimmed, ReadSettings::Verbatim}) {
    XmlReader whole(xml, settings);
    const std::string expected = dump(whole, true);
    for (std::size_t window : {1, 2, 3, 5, 8, 13, 64}) {
      for (std::size_t chunk : {1, 2, 7}) {
        SCOPED_TRACE("window " + std::to_string(window) + ", pieces of " + std::to_string(chunk));
        TextChunks source(xml, chunk);
        XmlReader pieces(source, settings, window);
        EXPECT_EQ(dump(pieces, true), expected);
      }
    }
  }
}

struct EventCase {
  const char* name;
  const char* xml;
  const char* trimmed;
  const char* verbatim;
};

TEST(XmlReader, EventSequences) {
  const EventCase cases[] = {
      {"trimmed piece", "<t>  a  </t>", "S(t)T(a)E(t)", "S(t)T(  a  )E(t)"},
      {"references split text", "<t>Tom &amp; Jerry</t>", "S(t)T(Tom)R(amp)T(Jerry)E(t)",
       "S(t)T(Tom )R(amp)T( Jerry)E(t)"},
      {"character references", "<t>&#160;x&#x2019;</t>", "S(t)R(#160)T(x)R(#x2019)E(t)",
       "S(t)R(#160)T(x)R(#x2019)E(t)"},
      {"white space only between tags", "<a>\n  <b/>\n</a>", "S(a)M(b)E(a)", "S(a)T(\n  )M(b)T(\n)E(a)"},
      {"empty tags with attributes", "<w:b w:val=\"0\"/><x a='1' />", "M(w:b w:val=0)M(x a=1)",
       "M(w:b w:val=0)M(x a=1)"},
      {"lone ampersand is text", "<t>a & b</t>", "S(t)T(a & b)E(t)", "S(t)T(a & b)E(t)"},
      {"ampersand before tag", "<t>a &b<x/>c;</t>", "S(t)T(a &b)M(x)T(c;)E(t)", "S(t)T(a &b)M(x)T(c;)E(t)"},
      {"many references in one text and past markup", "<t>a&amp;b&lt;c</t>d&#65;<!--&x;-->e&amp;",
       "S(t)T(a)R(amp)T(b)R(lt)T(c)E(t)T(d)R(#65)!(&x;)T(e)R(amp)", "S(t)T(a)R(amp)T(b)R(lt)T(c)E(t)T(d)R(#65)!(&x;)T(e)R(amp)"},
      {"lone then real reference", "<t>&&amp;</t>", "S(t)T(&)R(amp)E(t)", "S(t)T(&)R(amp)E(t)"},
      {"empty reference name", "<t>&;</t>", "S(t)R()E(t)", "S(t)R()E(t)"},
      {"ampersand at end of input", "x &", "T(x &)", "T(x &)"},
      {"duplicate attributes in order", "<a x=\"1\" y=\"2\" x=\"3\">", "S(a x=1 y=2 x=3)", "S(a x=1 y=2 x=3)"},
      {"malformed attributes skipped", "<a bare x=1 =\"v\" y = \"2\" \"q\" z='a>b'>",
       "S(a y=2 z=a>b)", "S(a y=2 z=a>b)"},
      {"raw attribute references kept", "<a v=\"a&amp;b\"/>", "M(a v=a&amp;b)", "M(a v=a&amp;b)"},
      {"end tag with space before >", "<a></a  >", "S(a)E(a)", "S(a)E(a)"},
      // A CDATA section is text taken literally: "&amp;" inside it is no reference.
      {"cdata", "<t><![CDATA[ <x>&amp; ]]></t>", "S(t)T(<x>&amp;)E(t)", "S(t)T( <x>&amp; )E(t)"},
      {"cdata beside text", "<t>a<![CDATA[b]]>c<![CDATA[]]></t>", "S(t)T(a)T(b)T(c)E(t)", "S(t)T(a)T(b)T(c)E(t)"},
      {"blank cdata", "<t><![CDATA[  ]]></t>", "S(t)E(t)", "S(t)T(  )E(t)"},
      {"comment with double dash", "<!-- a -- b --><a/>", "!( a -- b )M(a)", "!( a -- b )M(a)"},
      {"declaration and pi", "<?xml version=\"1.0\"?><?pi data?><a/>", "D(version=\"1.0\")P(pi|data)M(a)",
       "D(version=\"1.0\")P(pi|data)M(a)"},
      {"doctype with internal subset", "<!DOCTYPE d [<!ENTITY e \"<x>]\"> <!-- ] --> ]><d>&e;</d>",
       "Y(d [<!ENTITY e \"<x>]\"> <!-- ] --> ])S(d)R(e)E(d)", "Y(d [<!ENTITY e \"<x>]\"> <!-- ] --> ])S(d)R(e)E(d)"},
      {"open elements at end", "<a><b>text", "S(a)S(b)T(text)", "S(a)S(b)T(text)"},
      {"byte order mark skipped", "\xEF\xBB\xBF<a/>", "M(a)", "M(a)"},
      {"qualified names kept", "<w:p xmlns:w=\"u\"><w:r/></w:p>", "S(w:p xmlns:w=u)M(w:r)E(w:p)",
       "S(w:p xmlns:w=u)M(w:r)E(w:p)"},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(c.xml, ReadSettings::Trimmed), c.trimmed);
    EXPECT_EQ(dump(c.xml, ReadSettings::Verbatim), c.verbatim);
    expect_same_in_pieces(c.xml);
  }
}

TEST(XmlReader, Failures) {
  struct Case {
    const char* name;
    const char* xml;
    const char* message;
  };
  const Case cases[] = {
      {"mismatched end tag", "<a><b></a>", "end tag </a> at byte 6 does not match the open element <b>"},
      {"end tag without open element", "<a/></a>", "end tag </a> at byte 4 has no open element"},
      {"tag cut off", "<a><b x=\"1\"", "tag at byte 3 is not closed"},
      {"attribute value cut off", "<a x=\"1>", "attribute value in the tag at byte 0 is not closed"},
      {"end tag cut off", "<a></a", "end tag at byte 3 is not closed"},
      {"lone less-than at end", "<a><", "unexpected end of input after '<' at byte 3"},
      {"comment cut off", "<a><!-- x", "comment at byte 3 is not closed"},
      {"cdata cut off", "<![CDATA[x", "CDATA section at byte 0 is not closed"},
      {"pi cut off", "<?xml version", "processing instruction at byte 0 is not closed"},
      {"doctype cut off", "<!DOCTYPE a [ <!ENTITY x 'y'> ", "document type declaration at byte 0 is not closed"},
      {"bang cut off", "<!-", "markup at byte 0 is cut off by the end of input"},
      {"unknown bang markup", "<!ELEMENT x>", "unknown markup '<!' at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlReader reader(c.xml);
    Result<XmlEvent> ev;
    do {
      ev = reader.next();
    } while (ev && ev->kind != XmlEventKind::Eof);
    ASSERT_FALSE(ev);
    EXPECT_EQ(ev.error().kind(), Error::Kind::XmlParse);
    EXPECT_EQ(ev.error().text(), c.message);
    // The reader stays failed.
    auto again = reader.next();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ev.error());
    expect_same_in_pieces(c.xml);
  }
}

// Elements nest at most kMaxXmlDepth deep: a start tag or an empty-element tag one level deeper fails
// the text, read whole or in pieces, as a refusal told apart from every other fault.
TEST(XmlReader, NestingPastTheDepthBound) {
  auto nested = [](std::size_t levels, const std::string& inner) {
    std::string out;
    for (std::size_t i = 0; i < levels; ++i) out += "<a>";
    out += inner;
    for (std::size_t i = 0; i < levels; ++i) out += "</a>";
    return out;
  };
  const std::size_t bound = kMaxXmlDepth;
  const std::string refused = "elements nested more than " + std::to_string(bound) + " deep at byte ";
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::size_t> refused_at;  // the byte of the tag refused
  };
  const Case cases[] = {
      {"start tags at the bound", nested(bound, "x"), std::nullopt},
      {"empty-element tag at the bound", nested(bound - 1, "<b/>"), std::nullopt},
      {"text, comments and sections at the bound", nested(bound, "<!--c-->t&amp;<![CDATA[x]]><?p i?>"), std::nullopt},
      {"siblings do not nest", "<r>" + nested(bound - 1, "") + nested(bound - 1, "") + "</r>", std::nullopt},
      {"start tag past the bound", nested(bound, "<b></b>"), 3 * bound},
      {"empty-element tag past the bound", nested(bound, "<b/>"), 3 * bound},
      {"after a declaration", "<?xml version=\"1.0\"?>" + nested(bound + 1, ""), 21 + 3 * bound},
      {"a hundred thousand levels", nested(100000, ""), 3 * bound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlReader reader(c.xml, ReadSettings::Verbatim);
    Result<XmlEvent> ev;
    std::size_t deepest = 0;
    do {
      ev = reader.next();
      deepest = std::max(deepest, reader.depth());
    } while (ev && ev->kind != XmlEventKind::Eof);
    expect_same_in_pieces(c.xml);
    if (!c.refused_at) {
      ASSERT_TRUE(ev) << ev.error().text();
      EXPECT_LE(deepest, bound);
      continue;
    }
    ASSERT_FALSE(ev);
    EXPECT_EQ(ev.error(), Error::xml_parse(refused + std::to_string(*c.refused_at)));
    EXPECT_EQ(deepest, bound);
    EXPECT_TRUE(is_too_deep(ev.error()));
    EXPECT_EQ(too_deep_in(ev.error(), "word/styles.xml"),
              Error::xml_parse_in("word/styles.xml", refused + std::to_string(*c.refused_at)));
    // A refusal located already keeps the part it names.
    EXPECT_EQ(too_deep_in(too_deep_in(ev.error(), "word/charts/chart1.xml"), "word/document.xml").location(),
              "word/charts/chart1.xml");
  }
  // Other faults, even one whose names spell the refusal, are not it, and keep their form.
  XmlReader mismatch("<a></a elements nested more than 1024 deep at byte 0>");
  ASSERT_TRUE(mismatch.next());
  auto fault = mismatch.next();
  ASSERT_FALSE(fault);
  EXPECT_FALSE(is_too_deep(fault.error()));
  EXPECT_EQ(too_deep_in(fault.error(), "word/styles.xml"), fault.error());
  EXPECT_FALSE(is_too_deep(Error::invalid_data(refused + "0")));
}

TEST(XmlReader, AttributeAccessAndNames) {
  XmlReader reader("<w:rPr w:val=\"x\" r:id=\"rId1\" w:val=\"y\"/>");
  auto ev = reader.next();
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev->is_open("w:rPr"));
  EXPECT_TRUE(ev->is_open_local("rPr"));
  EXPECT_FALSE(ev->is_close("w:rPr"));
  EXPECT_EQ(ev->prefix(), "w");
  EXPECT_EQ(ev->attr("w:val"), "x");
  EXPECT_EQ(ev->attr_local("id"), "rId1");
  EXPECT_EQ(ev->attr("val"), std::nullopt);
  EXPECT_EQ(ev->raw, "<w:rPr w:val=\"x\" r:id=\"rId1\" w:val=\"y\"/>");
}

TEST(XmlReader, SkipAndReadElementText) {
  XmlReader reader("<r><skip><deep>x</deep></skip><t>a\r\nb &amp; <i>c</i>&#65;<![CDATA[no]]></t><after/></r>",
                   ReadSettings::Verbatim);
  ASSERT_TRUE(reader.next());  // <r>
  auto skip = reader.next();
  ASSERT_TRUE(skip && skip->is_open("skip"));
  ASSERT_TRUE(reader.skip_element());
  EXPECT_EQ(reader.depth(), 1u);
  auto t = reader.next();
  ASSERT_TRUE(t && t->is_open("t"));
  auto text = reader.read_element_text();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "a\nb & cAno");
  auto after = reader.next();
  ASSERT_TRUE(after && after->is_open("after"));
  // After an empty-element tag there is no element to read or skip: the parent is left alone.
  auto empty_text = reader.read_element_text();
  ASSERT_TRUE(empty_text);
  EXPECT_EQ(*empty_text, "");
  ASSERT_TRUE(reader.skip_element());
  auto end = reader.next();
  ASSERT_TRUE(end && end->is_close("r"));
}

TEST(XmlReader, LocatedErrors) {
  XmlReader reader("<a></b>");
  ASSERT_TRUE(reader.next());
  auto ev = reader.next();
  ASSERT_FALSE(ev);
  Error located = xml_error_in(ev.error(), "word/styles.xml");
  EXPECT_EQ(located.message(),
            "XML parse error in word/styles.xml: end tag </b> at byte 3 does not match the open element <a>");
  // Errors of other kinds pass through unchanged.
  EXPECT_EQ(xml_error_in(Error::encoding("x"), "word/styles.xml"), Error::encoding("x"));
}

// Fragments written by this library's own writers re-parse to the events they were built from.
// Names come in the readers' prefixes whatever prefix the text binds a known namespace to.
TEST(XmlReader, NamesInTheReadersPrefixes) {
  const EventCase cases[] = {
      {"usual prefixes cost nothing",
       "<w:p xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:r/></w:p>",
       "S(w:p xmlns:w=http://schemas.openxmlformats.org/wordprocessingml/2006/main)M(w:r)E(w:p)", nullptr},
      {"default namespace of a prefixed vocabulary",
       "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><p a=\"1\"/></document>",
       "S(w:document xmlns=http://schemas.openxmlformats.org/wordprocessingml/2006/main)M(w:p a=1)E(w:document)",
       nullptr},
      {"prefixed spreadsheet names lose their prefix",
       "<x:row xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:c x:r=\"A1\"/></x:row>",
       "S(row xmlns:x=http://schemas.openxmlformats.org/spreadsheetml/2006/main)M(c r=A1)E(row)", nullptr},
      {"Strict namespaces are their transitional twins",
       "<x:c xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
       "xmlns:ns=\"http://purl.oclc.org/ooxml/officeDocument/relationships\" ns:id='rId1' t=\"s\"/>",
       "M(c xmlns:x=http://purl.oclc.org/ooxml/spreadsheetml/main "
       "xmlns:ns=http://purl.oclc.org/ooxml/officeDocument/relationships r:id=rId1 t=s)",
       nullptr},
      {"an extension namespace keeps its own prefix",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:y=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\"><y:workbookPr/></workbook>",
       "S(workbook xmlns=http://schemas.openxmlformats.org/spreadsheetml/2006/main "
       "xmlns:y=http://schemas.microsoft.com/office/spreadsheetml/2010/11/main)M(x15:workbookPr)E(workbook)",
       nullptr},
      {"a binding ends with its element",
       "<r><q:t xmlns:q=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/><q:t/></r>",
       "S(r)M(a:t xmlns:q=http://schemas.openxmlformats.org/drawingml/2006/main)M(q:t)E(r)", nullptr},
      {"an inner binding shadows an outer one",
       "<a:p xmlns:a=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><a:r "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:t/></a:r><a:r/></a:p>",
       "S(w:p xmlns:a=http://schemas.openxmlformats.org/wordprocessingml/2006/main)"
       "S(a:r xmlns:a=http://schemas.openxmlformats.org/drawingml/2006/main)M(a:t)E(a:r)M(w:r)E(w:p)",
       nullptr},
      {"unknown namespaces and unbound prefixes stay as written",
       "<w:p xmlns:w=\"urn:other\"><z:q xmlns=\"urn:x\"/><t/></w:p>",
       "S(w:p xmlns:w=urn:other)M(z:q xmlns=urn:x)M(t)E(w:p)", nullptr},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(c.xml, ReadSettings::Trimmed), c.trimmed);
    expect_same_in_pieces(c.xml);
  }
  // End tags still have to match the names as written.
  XmlReader reader("<x:a xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"></a>");
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
}

TEST(XmlReader, FragmentInheritsNamespaces) {
  const std::string_view part =
      "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><body><p/></body></document>";
  XmlReader outer(part);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(outer.next());  // document, body
  XmlReader fragment("<headerReference q:id=\"rId3\"/>");
  fragment.inherit_namespaces(outer);
  auto ev = fragment.next();
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev->is_open("w:headerReference"));
  EXPECT_EQ(ev->attr("r:id").value_or(""), "rId3");
  EXPECT_EQ(fragment.namespace_of(""), XmlNs::W);
  EXPECT_EQ(fragment.namespace_of("q"), XmlNs::R);
  EXPECT_EQ(fragment.namespace_of("zz"), XmlNs::None);
}

// The reader's own copies carry what outlives a window: open element names, namespace bindings,
// renamed names and attributes, and events far bigger than the window it started with.
TEST(XmlReader, PiecesAcrossWindows) {
  std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE x:root [<!ENTITY e \"]>\"><!-- > --><?p ]?>]>"
      "<x:root xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    xml += "<x:row x:r=\"" + n + "\"><x:c q:id=\"rId" + n + "\" t='s'><x:v>" + n + "&amp;&#x41;&bad &x</x:v></x:c>";
    if (i % 7 == 0) xml += "<![CDATA[<" + std::string(i * 5, 'c') + ">]]><!--" + std::string(i * 3, '-') + "-->";
    if (i % 9 == 0) xml += "<x:t>" + std::string(i * 11, ' ') + "text " + std::string(i * 13, 'y') + "</x:t>";
    xml += "</x:row>\r\n";
  }
  xml += "</x:root>";
  expect_same_in_pieces(xml);
  expect_same_in_pieces(xml.substr(0, xml.size() / 2));  // cut off inside
  expect_same_in_pieces(xml.substr(0, xml.size() - 3));
}

// A stretch of events recorded by a reader of pieces is the stretch of the text they were read from.
TEST(XmlReader, RecordsTheTextItMovesPast) {
  std::string xml = "<a>";
  for (int i = 0; i < 30; ++i) xml += "<b x='" + std::to_string(i) + "'>t &amp; <![CDATA[]]>" + std::string(i, ' ') + "</b>";
  xml += "</a>";
  for (std::size_t window : {1, 4, 64}) {
    SCOPED_TRACE("window " + std::to_string(window));
    TextChunks source(xml, 3);
    XmlReader reader(source, ReadSettings::Trimmed, window);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.next());
    const std::size_t from = reader.position();
    std::string recorded;
    reader.record(&recorded);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(reader.next());
    reader.record(nullptr);
    EXPECT_EQ(recorded, xml.substr(from, reader.position() - from));
    const std::size_t stopped = recorded.size();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(reader.next());
    EXPECT_EQ(recorded.size(), stopped);
  }
}

TEST(XmlReader, PiecesFailures) {
  // A source that fails: its error is the reader's, and stays.
  struct Failing final : ChunkSource {
    std::size_t left = 10;
    Result<std::size_t> read(char* out, std::size_t capacity) override {
      if (left == 0) return make_error(Error::zip("inflate failed"));
      const std::size_t n = std::min(left, capacity);
      std::fill_n(out, n, 'x');
      left -= n;
      return n;
    }
  } failing;
  XmlReader reader(failing, ReadSettings::Verbatim, 4);
  auto ev = reader.next();
  ASSERT_FALSE(ev);
  EXPECT_EQ(ev.error(), Error::zip("inflate failed"));
  EXPECT_EQ(reader.next().error(), Error::zip("inflate failed"));

  // An event larger than the reader's limit.
  TextChunks source("<a/><b x=\"123456789\"/>", 3);
  XmlReader limited(source, ReadSettings::Verbatim, 2, 8);
  auto first = limited.next();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->is_open("a"));
  auto second = limited.next();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "markup at byte 4 needs more than 8 bytes of text");
}

TEST(XmlReader, ReparsesWrittenFragment) {
  std::string xml = "<w:p>";
  for (int i = 0; i < 50; ++i) {
    xml += "<w:r><w:rPr><w:b w:val=\"" + std::to_string(i) + "\"/></w:rPr><w:t xml:space=\"preserve\"> x" +
           std::to_string(i) + " &amp;</w:t></w:r>";
  }
  xml += "</w:p>";
  XmlReader reader(xml, ReadSettings::Verbatim);
  std::string rebuilt;
  for (;;) {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->kind == XmlEventKind::Eof) break;
    rebuilt += ev->raw;
  }
  EXPECT_EQ(rebuilt, xml);
}

}  // namespace
}  // namespace quarn::decode
