// The table of known office namespaces: transitional and Strict URIs and the readers' prefixes.
#include "decode/namespaces.h"

namespace quarn::decode {
namespace {

// One row per known namespace: the XmlNs value it stands for, the prefix reader_prefix gives, and
// the URIs that identify it.
struct KnownNamespace {
  XmlNs ns;
  std::string_view prefix;
  std::string_view uri;
  std::string_view strict_uri;  // empty when the namespace has no Strict twin
};

// Each XmlNs value appears in one row only, so a lookup by value or by URI finds at most one row.
// All lookups scan the thirty rows in order. A row with an empty prefix makes reader_prefix return
// the same empty view it gives for a value not in the table.
constexpr KnownNamespace kKnown[] = {
    {XmlNs::W, "w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
     "http://purl.oclc.org/ooxml/wordprocessingml/main"},
    {XmlNs::S, "", "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
     "http://purl.oclc.org/ooxml/spreadsheetml/main"},
    {XmlNs::P, "p", "http://schemas.openxmlformats.org/presentationml/2006/main",
     "http://purl.oclc.org/ooxml/presentationml/main"},
    {XmlNs::A, "a", "http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
    {XmlNs::R, "r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"},
    {XmlNs::Pic, "pic", "http://schemas.openxmlformats.org/drawingml/2006/picture",
     "http://purl.oclc.org/ooxml/drawingml/picture"},
    {XmlNs::Wp, "wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
     "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"},
    {XmlNs::Xdr, "xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
     "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"},
    {XmlNs::C, "c", "http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
    {XmlNs::Dgm, "dgm", "http://schemas.openxmlformats.org/drawingml/2006/diagram",
     "http://purl.oclc.org/ooxml/drawingml/diagram"},
    {XmlNs::Dsp, "dsp", "http://schemas.microsoft.com/office/drawing/2008/diagram", ""},
    {XmlNs::M, "m", "http://schemas.openxmlformats.org/officeDocument/2006/math",
     "http://purl.oclc.org/ooxml/officeDocument/math"},
    {XmlNs::Mc, "mc", "http://schemas.openxmlformats.org/markup-compatibility/2006", ""},
    {XmlNs::V, "v", "urn:schemas-microsoft-com:vml", ""},
    {XmlNs::O, "o", "urn:schemas-microsoft-com:office:office", ""},
    {XmlNs::W10, "w10", "urn:schemas-microsoft-com:office:word", ""},
    {XmlNs::W14, "w14", "http://schemas.microsoft.com/office/word/2010/wordml", ""},
    {XmlNs::Wps, "wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape", ""},
    {XmlNs::Wpg, "wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup", ""},
    {XmlNs::A14, "a14", "http://schemas.microsoft.com/office/drawing/2010/main", ""},
    {XmlNs::P14, "p14", "http://schemas.microsoft.com/office/powerpoint/2010/main", ""},
    {XmlNs::X14, "x14", "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main", ""},
    {XmlNs::X15, "x15", "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main", ""},
    {XmlNs::PackageRels, "", "http://schemas.openxmlformats.org/package/2006/relationships", ""},
    {XmlNs::ContentTypes, "", "http://schemas.openxmlformats.org/package/2006/content-types", ""},
    {XmlNs::Cp, "cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties", ""},
    {XmlNs::Dc, "dc", "http://purl.org/dc/elements/1.1/", ""},
    {XmlNs::DcTerms, "dcterms", "http://purl.org/dc/terms/", ""},
    {XmlNs::ExtendedProps, "", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
     "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"},
    {XmlNs::Vt, "vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
     "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"},
};

}  // namespace

// Compares exact bytes, case included, against the transitional URI and against the Strict URI
// where one exists, so both spellings map to the same XmlNs. An empty URI gives None; any other
// URI not in the table gives Other.
XmlNs namespace_of_uri(std::string_view uri) {
  if (uri.empty()) return XmlNs::None;
  for (const KnownNamespace& k : kKnown) {
    if (uri == k.uri || (!k.strict_uri.empty() && uri == k.strict_uri)) return k.ns;
  }
  return XmlNs::Other;
}

// Returns the prefix of the row holding that value. None, Other and rows with an empty prefix all
// give an empty view.
std::string_view reader_prefix(XmlNs ns) {
  for (const KnownNamespace& k : kKnown) {
    if (k.ns == ns) return k.prefix;
  }
  return {};
}

// Only URIs with the Strict prefix are looked up. Other URIs, and Strict-looking ones not in the
// table, come back as given. A mapped result views the table's constant text; an unmapped one
// views the caller's string and lives only as long as that string does.
std::string_view transitional_uri(std::string_view uri) {
  if (!uri.starts_with("http://purl.oclc.org/ooxml/")) return uri;
  for (const KnownNamespace& k : kKnown) {
    // The argument is non-empty here, so rows with an empty Strict URI never match.
    if (uri == k.strict_uri) return k.uri;
  }
  return uri;
}

}  // namespace quarn::decode
