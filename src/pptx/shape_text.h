// The shape-text pass with a caller-held count of layout text copied into empty placeholders.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "model/paragraph.h"
#include "pptx/parser.h"

namespace quarn::pptx {

// As PptxParser::parse_text_content_excluding_tables_with_rels; placeholder copies are counted in
// `inherited_bytes` and left out once they would pass kMaxInheritedTextBytes.
Result<std::vector<model::Paragraph>> read_shape_text(std::string_view slide_xml, const Targets& targets,
                                                      const PlaceholderTexts& placeholders,
                                                      const InheritedBullets& bullets, std::size_t& inherited_bytes);

}  // namespace quarn::pptx
