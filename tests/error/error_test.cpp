// Display texts of every error variant.
#include <gtest/gtest.h>

#include "error/error.h"

namespace quarn {
namespace {

// Each message is a fixed prefix followed by the variant's detail. xml_parse_in puts the part name
// before the colon, and section_out_of_range writes both numbers into its sentence.
TEST(Error, DisplayTexts) {
  struct Case {
    Error error;
    const char* text;
  };
  const Case cases[] = {
      {Error::io(IoError{IoKind::NotFound, "gone"}), "I/O error: gone"},
      {Error::unknown_format(), "Unknown file format"},
      {Error::unsupported_format("why"), "Unsupported format: why"},
      {Error::zip("bad"), "ZIP archive error: bad"},
      {Error::xml_parse_in("word/document.xml", "oops"), "XML parse error in word/document.xml: oops"},
      {Error::xml_parse("oops"), "XML parse error: oops"},
      {Error::invalid_data("x"), "Invalid data: x"},
      {Error::missing_component("entry not present in archive"),
       "Missing component: entry not present in archive"},
      {Error::encoding("e"), "Encoding error: e"},
      {Error::style_not_found("s"), "Style not found: s"},
      {Error::resource_not_found("rId1"), "Resource not found: rId1"},
      {Error::encrypted(), "Document is encrypted"},
      {Error::render("r"), "Render error: r"},
      {Error::section_out_of_range(5, 3), "section 5 is out of range: the document has 3 sections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.message(), c.text);
  }
}

// from_errno maps ENOENT to NotFound and appends the numeric code as " (os error N)", so the raw
// code survives beside the system's text.
TEST(Error, FromErrnoKeepsKindAndCode) {
  IoError e = IoError::from_errno(ENOENT);
  EXPECT_EQ(e.kind, IoKind::NotFound);
  EXPECT_NE(e.text.find(" (os error 2)"), std::string::npos);
}

}  // namespace
}  // namespace quarn
