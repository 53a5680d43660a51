// Fuzz target: the table reader through its fragment entry point, against fixed styles.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docx/styles.h"
#include "docx/table.h"

using namespace quarn::docx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const StyleMap styles = *parse_styles_xml(
      R"(<w:styles><w:style w:styleId="Strong"><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:styleId="Code"><w:basedOn w:val="HTMLCode"/></w:style></w:styles>)");
  if (auto table = read_table(styles, std::string_view(reinterpret_cast<const char*>(data), size))) {
    (void)table->plain_text();
  }
  return 0;
}
