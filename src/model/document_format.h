// The six formats a document is read from. Apart from the document, for format detection.
#pragma once

#include <cstdint>

namespace quarn::model {

enum class DocumentFormat : std::uint8_t { Docx, Xlsx, Pptx, Doc, Xls, Ppt };

}  // namespace quarn::model
