// Fuzz target: the footnote and endnote part reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "container/relationships.h"
#include "docx/notes.h"
#include "docx/numbering.h"
#include "docx/styles.h"

using namespace quarn::docx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const StyleMap styles;
  NumberingMap numbering;
  const quarn::container::Relationships rels;
  // A budget of the smallest size, spent by both parts, as one parse spends it.
  quarn::model::StructureBudget budget(0);
  (void)parse_notes_xml(text, "w:footnote", styles, numbering, rels, &budget);
  (void)parse_notes_xml(text, "w:endnote", styles, numbering, rels, &budget);
  return 0;
}
