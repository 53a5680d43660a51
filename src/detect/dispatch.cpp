// The format dispatch: one line per format names the reader that reads it.
#include "detect/dispatch.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "container/ooxml_container.h"
#include "doc/parser.h"
#include "docx/parser.h"
#include "ppt/parser.h"
#include "pptx/parser.h"
#include "xls/parser.h"
#include "xlsx/parser.h"

namespace quarn::detect {
namespace {

using container::OoxmlContainer;

// A package reader: built from the container it takes over, then parsed once.
template <typename Parser>
Result<Parsed> read_package_with(OoxmlContainer package) {
  auto parser = Parser::from_container(std::move(package));
  if (!parser) return make_error(std::move(parser.error()));
  auto document = parser->parse();
  if (!document) return make_error(std::move(document.error()));
  Parsed out{std::move(*document), std::nullopt};
  if constexpr (std::is_same_v<Parser, pptx::PptxParser>) out.presentation.emplace(std::move(*parser));
  return out;
}

// A legacy reader: nothing but the bytes of the whole input, read in place.
template <typename Parser>
Result<Parsed> read_legacy_with(std::span<const std::uint8_t> bytes) {
  Parser parser{bytes};
  auto document = parser.parse();
  if (!document) return make_error(std::move(document.error()));
  return Parsed{std::move(*document), std::nullopt};
}

Result<Parsed> read_package(DocumentFormat format, [[maybe_unused]] OoxmlContainer package) {
  switch (format) {
    case DocumentFormat::Docx: return read_package_with<docx::DocxParser>(std::move(package));
    case DocumentFormat::Xlsx: return read_package_with<xlsx::XlsxParser>(std::move(package));
    case DocumentFormat::Pptx: return read_package_with<pptx::PptxParser>(std::move(package));
    case DocumentFormat::Doc:
    case DocumentFormat::Xls:
    case DocumentFormat::Ppt: break;
  }
  return make_error(reader_unavailable(format));
}

Result<Parsed> read_legacy(DocumentFormat format, [[maybe_unused]] std::span<const std::uint8_t> bytes) {
  switch (format) {
    case DocumentFormat::Doc: return read_legacy_with<doc::DocParser>(bytes);
    case DocumentFormat::Xls: return read_legacy_with<xls::XlsParser>(bytes);
    case DocumentFormat::Ppt: return read_legacy_with<ppt::PptParser>(bytes);
    case DocumentFormat::Docx:
    case DocumentFormat::Xlsx:
    case DocumentFormat::Pptx: break;
  }
  return make_error(reader_unavailable(format));
}

bool is_package(DocumentFormat format) {
  return format == DocumentFormat::Docx || format == DocumentFormat::Xlsx || format == DocumentFormat::Pptx;
}

}  // namespace

Error reader_unavailable(DocumentFormat format) {
  const char* what = "";
  switch (format) {
    case DocumentFormat::Docx: what = "DOCX word-processing document"; break;
    case DocumentFormat::Xlsx: what = "XLSX spreadsheet"; break;
    case DocumentFormat::Pptx: what = "PPTX presentation"; break;
    case DocumentFormat::Doc: what = "Word 97-2003 document"; break;
    case DocumentFormat::Xls: what = "Excel workbook"; break;
    case DocumentFormat::Ppt: what = "PowerPoint 97-2003 presentation"; break;
  }
  return Error::unsupported_format(std::string(what) + ": the reader is not available in this build");
}

Result<Parsed> parse_bytes(std::span<const std::uint8_t> data) {
  auto format = detect_format(data);
  if (!format) return make_error(std::move(format.error()));
  // Files are read in place, but for a presentation, whose package stays with the document for
  // slide rendering and so needs a copy of its own.
  if (!is_package(*format)) return read_legacy(*format, data);
  auto package = *format == DocumentFormat::Pptx
                     ? OoxmlContainer::from_bytes(std::vector<std::uint8_t>(data.begin(), data.end()))
                     : OoxmlContainer::over_bytes(data);
  if (!package) return make_error(std::move(package.error()));
  return read_package(*format, std::move(*package));
}

Result<Parsed> parse_file(const std::string& path) {
  auto format = detect_format_of_file(path);
  if (!format) return make_error(std::move(format.error()));
  if (!is_package(*format)) {
    auto bytes = container::read_file(path);
    if (!bytes) return make_error(std::move(bytes.error()));
    return read_legacy(*format, *bytes);
  }
  auto package = OoxmlContainer::open(path);
  if (!package) return make_error(std::move(package.error()));
  return read_package(*format, std::move(*package));
}

}  // namespace quarn::detect
