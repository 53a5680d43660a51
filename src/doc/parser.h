// Reader of Word 97-2003 documents (.doc): the compound file's WordDocument, table and Data streams into
// one document of one section.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/bytes.h"
#include "doc/fib.h"
#include "error/error.h"
#include "legacy/input_bytes.h"
#include "model/document.h"
#include "ole/compound_file.h"

namespace quarn::doc {

namespace parser {

// A footnote or endnote: its label, its paragraphs and where its reference mark stands in the main text.
struct Note {
  std::string label;
  std::vector<model::Paragraph> paragraphs;
  std::uint32_t ref_cp = 0;
};

// The stream at `path` ("/WordDocument", "/1Table", "/Data"), read whole. A missing stream is
// `InvalidData` "Word document: the {} stream is missing".
Result<std::vector<std::uint8_t>> read_stream(const ole::CompoundFile& file, std::string_view path);

// The n+1 character positions at the head of a PLC whose data elements are `data_size` bytes; empty
// when the PLC lies outside the table stream or its size does not fit the element size.
std::vector<std::uint32_t> plc_positions(Bytes table, fib::FcLcb plc, std::size_t data_size);

}  // namespace parser

class DocParser {
 public:
  explicit DocParser(std::vector<std::uint8_t> bytes) : input_(std::move(bytes)) {}
  // Reads `bytes` in place; they must outlive the parser.
  explicit DocParser(std::span<const std::uint8_t> bytes) : input_(bytes) {}

  // Reads the whole document. Structural faults are `InvalidData` beginning "Word document: "; Word
  // 6.0/95 files are `UnsupportedFormat` and encrypted files `Encrypted`.
  Result<model::Document> parse() const;

 private:
  legacy::InputBytes input_;
};

}  // namespace quarn::doc
