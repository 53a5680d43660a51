// Fuzz target: the footnote and endnote part reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docx/notes.h"

using namespace quarn::docx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_notes_xml(text, "w:footnote");
  (void)parse_notes_xml(text, "w:endnote");
  return 0;
}
