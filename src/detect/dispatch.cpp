// The format dispatch: one line per format names the reader that reads it.
#include "detect/dispatch.h"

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
Result<Parsed> read_package_with(Result<OoxmlContainer> package) {
  if (!package) return make_error(std::move(package.error()));
  auto parser = Parser::from_container(std::move(*package));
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

// Reads `input` as `format`. Every reader reads the input in place but a presentation's, whose package
// stays with the document for slide rendering: `keep` hands it bytes of its own.
template <typename Keep>
Result<Parsed> read_as(DocumentFormat format, std::span<const std::uint8_t> input, Keep keep) {
  switch (format) {
    case DocumentFormat::Docx: return read_package_with<docx::DocxParser>(OoxmlContainer::over_bytes(input));
    case DocumentFormat::Xlsx: return read_package_with<xlsx::XlsxParser>(OoxmlContainer::over_bytes(input));
    case DocumentFormat::Pptx: return read_package_with<pptx::PptxParser>(OoxmlContainer::from_bytes(keep()));
    case DocumentFormat::Doc: return read_legacy_with<doc::DocParser>(input);
    case DocumentFormat::Xls: return read_legacy_with<xls::XlsParser>(input);
    case DocumentFormat::Ppt: return read_legacy_with<ppt::PptParser>(input);
  }
  return make_error(Error::unknown_format());  // not a DocumentFormat value
}

}  // namespace

Result<Parsed> parse_bytes(std::span<const std::uint8_t> data) {
  auto format = detect_format(data);
  if (!format) return make_error(std::move(format.error()));
  return read_as(*format, data, [&] { return std::vector<std::uint8_t>(data.begin(), data.end()); });
}

Result<Parsed> parse_file(const std::string& path) {
  auto bytes = container::read_file(path);
  if (!bytes) return make_error(std::move(bytes.error()));
  auto format = detect_format(*bytes);
  if (!format) return make_error(std::move(format.error()));
  return read_as(*format, *bytes, [&] { return std::move(*bytes); });
}

}  // namespace quarn::detect
