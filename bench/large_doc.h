// The large generated Word 97-2003 document the reading and conversion benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/doc_builder.h"

namespace quarn::bench {

// Paragraphs of text with a bold word and a link field, every tenth a list item, every fiftieth
// followed by a 3x2 table, until the main text reaches `text_bytes` (UTF-16).
inline std::string large_doc(std::size_t text_bytes) {
  using namespace quarn::doc::testing;
  DocSpec spec;
  spec.styles = {{0, "Normal"}, {1, "heading 1"}};
  spec.lists = {{3, false, {{1, 0}}}};
  spec.overrides = {3};
  std::vector<std::string> para_sprms;
  for (int i = 0; spec.main.size() * 2 < text_bytes; ++i) {
    spec.main += u"Paragraph text with a ";
    spec.char_runs.push_back({static_cast<std::uint32_t>(spec.main.size()),
                              static_cast<std::uint32_t>(spec.main.size() + 4), bold()});
    spec.main += u"bold word and \x13 HYPERLINK \"https://example.com/page\" \x14" u"a link\x15 in the middle.\r";
    para_sprms.push_back(i % 10 == 0 ? list(1, 0) : "");
    if (i % 50 == 49) {
      for (int r = 0; r < 3; ++r) {
        spec.main += u"cell one\x07" u"cell two\x07\x07";
        para_sprms.push_back(in_table());
        para_sprms.push_back(in_table());
        para_sprms.push_back(row_end());
      }
    }
  }
  spec.para_runs = paragraphs_of(spec.main, [&](std::size_t i) { return ParaRunSpec{0, 0, 0, para_sprms[i]}; });
  return build_doc(spec);
}

}  // namespace quarn::bench
