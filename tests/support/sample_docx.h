// A small word-processing package built in code: the parts of a document that exercises headings,
// formatting, a footnote, a numbered list, a table with a header row and an external hyperlink.
//
// The parts are {name, text} pairs; feed them to the in-memory ZIP builder of this folder to get
// the package bytes. Its plain text is kSampleDocxPlainText.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quarn::test_support {

using PackageParts = std::vector<std::pair<std::string, std::string>>;

// The text expected from the sample: table cells joined by a tab and rows by a newline, the
// footnote reference shown as [^1] and its body listed last, and the note's leading space from
// footnotes.xml gone.
inline constexpr const char* kSampleDocxPlainText = "Intro\nHello world[^1]\none\ntwo\nA\tB\n1\t2\n\nsite\n[^1]: Note text";
// Target of the external relationship rId5, which the body's hyperlink names through r:id; tests
// can compare a parsed link against this constant.
inline constexpr const char* kSampleDocxLinkTarget = "https://example.com/site";

// By OPC content-type rules, the Defaults type parts by extension and the Overrides give the four
// word parts their specific types, so any other .xml part falls back to application/xml.
inline constexpr const char* kWordContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Default Extension="png" ContentType="image/png"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>
<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>
</Types>)";

// The package-level relationship a reader follows first: officeDocument points at
// word/document.xml, the main part.
inline constexpr const char* kWordPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)";

// The namespace declarations a WordprocessingML root element carries.
inline constexpr const char* kWordNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
    R"(xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office")";

// "word/document.xml" around the given body content (section properties not included).
inline std::string word_document(const std::string& body) {
  // The root declares every prefix in kWordNamespaces, so body snippets may use w:, r:, wp:, a:,
  // mc:, v: or o: without declaring them.
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<w:document " +
         kWordNamespaces + "><w:body>" + body + "</w:body></w:document>";
}

// A relationship part listing {id, type suffix, target, external} entries; the type suffix is
// appended to the officeDocument relationship namespace.
struct SampleRel {
  // The value other parts quote in r:id, so it must be unique within one relationship part.
  std::string id;
  // Only the tail of the type URI, such as "styles" or "hyperlink"; relationships_xml prefixes the
  // officeDocument relationships namespace.
  std::string type;
  // A part path relative to the folder of the part owning these relationships, or a URI when
  // external.
  std::string target;
  // When true, TargetMode="External" is written and the target is an outside URI rather than a
  // package part.
  bool external = false;
};

// Values are pasted into attributes unescaped, so ids, types and targets must not hold quotes, '<'
// or '&'; an empty list gives an empty Relationships element.
inline std::string relationships_xml(const std::vector<SampleRel>& rels) {
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const SampleRel& r : rels) {
    out += "<Relationship Id=\"" + r.id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           r.type + "\" Target=\"" + r.target + "\"";
    if (r.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

// The sample document: a Heading 1 "Intro"; "Hello " + bold "world" + footnote 1 ("Note text");
// a two-item numbered list "one", "two"; a 2x2 table with a header row (A|B, 1|2); a paragraph
// holding the external hyperlink "site".
inline PackageParts sample_docx_parts() {
  // Held as a std::string so each literal + ns + raw-literal chain below concatenates; two C
  // strings alone could not be added.
  const std::string ns = kWordNamespaces;
  // w:sz counts half-points, so the default is 11 pt and Heading1 16 pt; outlineLvl 0 and basedOn
  // Normal make Heading1 a first-level heading.
  std::string styles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       "\n<w:styles " + ns + R"(>
<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:pPr><w:keepNext/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/></w:style>
</w:styles>)";

  // Both list paragraphs use numId 1 at ilvl 0, which resolves through num 1 to abstractNum 0's
  // decimal "%1." level, so they number 1 and 2; the lowerLetter level is defined but not used.
  std::string numbering = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                          "\n<w:numbering " + ns + R"(>
<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>
<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/><w:lvlJc w:val="left"/></w:lvl>
<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2."/><w:lvlJc w:val="left"/></w:lvl>
</w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
</w:numbering>)";

  // Ids -1 and 0 are the separator notes a reader skips; only id 1 matches the body's
  // footnoteReference.
  std::string footnotes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                          "\n<w:footnotes " + ns + R"(>
<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>
<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>
<w:footnote w:id="1"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Note text</w:t></w:r></w:p></w:footnote>
</w:footnotes>)";

  // xml:space="preserve" keeps the space after "Hello"; tblHeader on the first row marks A|B as
  // the header; sectPr stands last in the body, after all content.
  std::string body = R"(
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Intro</w:t></w:r></w:p>
<w:p><w:r><w:t xml:space="preserve">Hello </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>world</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>two</w:t></w:r></w:p>
<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4508"/><w:gridCol w:w="4508"/></w:tblGrid>
<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w="4508" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w="4508" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:tc><w:tcPr><w:tcW w:w="4508" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>1</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w="4508" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>2</w:t></w:r></w:p></w:tc></w:tr>
</w:tbl>
<w:p><w:hyperlink r:id="rId5" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>site</w:t></w:r></w:hyperlink></w:p>
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>
)";

  // Ids must match the body: rId5 is the hyperlink's r:id; the other targets resolve against
  // word/, the folder of document.xml.
  std::string rels = relationships_xml({
      {"rId1", "styles", "styles.xml"},
      {"rId2", "numbering", "numbering.xml"},
      {"rId3", "footnotes", "footnotes.xml"},
      {"rId5", "hyperlink", kSampleDocxLinkTarget, true},
  });

  // ZIP entry names carry no leading slash, while the content-type overrides name the same parts
  // as "/word/...".
  return {
      {"[Content_Types].xml", kWordContentTypes},
      {"_rels/.rels", kWordPackageRels},
      {"word/document.xml", word_document(body)},
      {"word/_rels/document.xml.rels", rels},
      {"word/styles.xml", styles},
      {"word/numbering.xml", numbering},
      {"word/footnotes.xml", footnotes},
  };
}

}  // namespace quarn::test_support
