// The document handle of the C interface and the test-only way to build one from a model.
#pragma once

#include <memory>

#include "model/document.h"
#include "quarn.h"

// Opaque to the host. Built in a std::unique_ptr and released to the host only on success; never
// changed after that, so every query on it answers the same each time.
struct QuarnDocument {
  quarn::model::Document document;

  // Presentations only: the reader that produced `document`, kept because slide rasterization
  // reads the package through it. The presentation reader does not exist yet; when it does this
  // becomes `std::optional<quarn::pptx::PptxParser> pptx_parser;` (section i = slide i), filled by
  // the parse path and read by quarn_render_section through presentation_reader().
  const void* presentation_reader() const { return nullptr; }
};

namespace quarn::ffi {

// A new handle owning `document`, with no presentation reader: how tests, fuzz targets and
// benchmarks hand a document built in code to the exports. Release with quarn_free_document.
QuarnDocument* adopt_document(model::Document document);

}  // namespace quarn::ffi
