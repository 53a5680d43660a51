// Helpers shared by the Word 97-2003 reader's tests.
#pragma once

#include <string>
#include <vector>

#include "doc/parser.h"
#include "doc/doc_builder.h"
#include "model/document.h"

namespace quarn::doc::testing {

inline Result<model::Document> parse(const std::string& bytes) {
  DocParser parser{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  return parser.parse();
}

inline Result<model::Document> parse(const DocSpec& spec) { return parse(build_doc(spec)); }

// Reads a little-endian u32 from a builder string.
inline std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// The paragraph blocks' plain texts of the first section.
inline std::vector<std::string> paragraph_texts(const model::Document& doc) {
  std::vector<std::string> out;
  for (const model::Block& b : doc.sections.at(0).content) {
    if (const auto* p = std::get_if<model::Paragraph>(&b)) out.push_back(p->plain_text());
  }
  return out;
}

}  // namespace quarn::doc::testing
