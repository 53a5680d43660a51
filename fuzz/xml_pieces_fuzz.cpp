// Fuzz target: a part read in pieces against the same part read whole. The first byte picks the size of
// the pieces, the second the window the XML reader starts with; the rest is the bytes of a worksheet
// part or a Word body. Its decoded text, its events (with offsets, raw sources and errors), and the
// documents of a workbook and of a word-processing package around it must be those of the whole read;
// any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "container/ooxml_container.h"
#include "decode/bytes.h"
#include "decode/xml_reader.h"
#include "docx/parser.h"
#include "json/document_json.h"
#include "support/sample_docx.h"
#include "support/sample_xlsx.h"
#include "xlsx/parser.h"

using namespace quarn;

namespace {

void require(bool same) {
  if (!same) std::abort();
}

std::string failure(const Error& e) { return "error " + std::to_string(static_cast<int>(e.kind())) + ": " + e.message(); }

// Every event as text; the reader takes the text of every third element and skips every fifth.
std::string events(decode::XmlReader& reader) {
  std::string out;
  for (std::size_t n = 0;; ++n) {
    auto ev = reader.next();
    if (!ev) return out + failure(ev.error());
    out += std::to_string(static_cast<int>(ev->kind)) + "@" + std::to_string(ev->offset) + "/" +
           std::to_string(reader.position()) + "[" + std::string(ev->raw) + "|" + std::string(ev->name) + "|" +
           std::string(ev->text) + "|" + std::string(ev->attr_source) + "]";
    if (ev->kind == decode::XmlEventKind::Eof) return out;
    if (ev->kind != decode::XmlEventKind::Start) continue;
    if (n % 3 == 0) {
      auto text = reader.read_element_text();
      out += text ? "{" + *text + "}" : failure(text.error());
    } else if (n % 5 == 0) {
      auto skipped = reader.skip_element();
      out += skipped ? "{skipped}" : failure(skipped.error());
    }
  }
}

template <typename Parser>
std::string document(const std::vector<std::uint8_t>& zip, const container::PartStreaming* pieces) {
  auto package = container::OoxmlContainer::from_bytes(zip);
  if (!package) return failure(package.error());
  if (pieces) package->set_part_streaming(*pieces);
  auto parser = Parser::from_container(std::move(*package));
  if (!parser) return failure(parser.error());
  auto doc = parser->parse();
  if (!doc) return failure(doc.error());
  auto json = json::to_json(*doc, false);
  return json ? *json : failure(json.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::size_t window = 1 + data[1] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  // The text.
  std::string buffer;
  auto whole = decode::decode_xml_bytes(bytes, buffer);
  decode::TextChunks chunks(bytes, piece);
  decode::XmlTextSource source(chunks);
  std::string text;
  Result<std::size_t> got;
  for (char out[64];;) {
    got = source.read(out, piece + 1);
    if (!got || *got == 0) break;
    text.append(out, *got);
  }
  require(whole.has_value() == got.has_value());
  if (!whole) {
    require(whole.error() == got.error());
  } else {
    require(*whole == text);
    // The events.
    for (auto settings : {decode::ReadSettings::Trimmed, decode::ReadSettings::Verbatim}) {
      decode::XmlReader all(*whole, settings);
      decode::TextChunks text_chunks(*whole, piece);
      decode::XmlReader cut(text_chunks, settings, window);
      require(events(all) == events(cut));
    }
  }

  // The document of a workbook around the part.
  test_support::PackageParts parts = test_support::xlsx_parts({{"S", ""}}, "<si><t>a</t></si>");
  for (auto& [name, content] : parts) {
    if (name == "xl/worksheets/sheet1.xml") content = std::string(bytes);
  }
  const std::vector<std::uint8_t> zip = test_support::make_zip(parts);
  const container::PartStreaming pieces{0, piece, window};
  require(document<xlsx::XlsxParser>(zip, nullptr) == document<xlsx::XlsxParser>(zip, &pieces));

  test_support::PackageParts word = test_support::sample_docx_parts();
  for (auto& [name, content] : word) {
    if (name == "word/document.xml") content = std::string(bytes);
  }
  const std::vector<std::uint8_t> docx = test_support::make_zip(word);
  require(document<docx::DocxParser>(docx, nullptr) == document<docx::DocxParser>(docx, &pieces));
  return 0;
}
