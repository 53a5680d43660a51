// The XML namespaces of office packages that the readers know by name, with the prefix each reader
// writes in its element and attribute names.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarn::decode {

// A namespace the readers match on. ISO Strict URIs give the same value as their transitional twins.
enum class XmlNs : std::uint8_t {
  None,   // no namespace (unbound, or the default namespace undeclared with xmlns="")
  Other,  // bound to a URI the readers do not know
  W,      // WordprocessingML
  S,      // SpreadsheetML main
  P,      // PresentationML
  A,      // DrawingML main
  R,      // officeDocument relationships (r:id, r:embed)
  Pic,
  Wp,     // DrawingML in word-processing documents
  Xdr,    // DrawingML in spreadsheets
  C,      // charts
  Dgm,    // diagrams
  Dsp,    // diagram drawings
  M,      // math
  Mc,     // markup compatibility
  V,      // VML
  O,      // VML office extensions
  W10,
  W14,
  Wps,
  Wpg,
  A14,
  P14,
  X14,    // SpreadsheetML 2009 extensions
  X15,    // SpreadsheetML 2010 extensions
  PackageRels,
  ContentTypes,
  Cp,     // core properties
  Dc,
  DcTerms,
  ExtendedProps,
  Vt,
};

// The namespace a URI names; Other for any URI not listed, None for the empty URI.
XmlNs namespace_of_uri(std::string_view uri);

// The prefix the readers write for the namespace ("w" for WordprocessingML; empty for the namespaces
// whose elements they write unprefixed: SpreadsheetML, relationships, content types, extended
// properties). Empty for None and Other.
std::string_view reader_prefix(XmlNs ns);

// The transitional URI of an ISO Strict namespace URI; any other URI is returned as it is.
std::string_view transitional_uri(std::string_view uri);

}  // namespace quarn::decode
