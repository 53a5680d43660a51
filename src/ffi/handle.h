// The document handle of the C interface and the test-only way to build one from a model.
#pragma once

#include <memory>
#include <optional>

#include "model/document.h"
#include "pptx/parser.h"
#include "quarn.h"

// Opaque to the host. Built in a std::unique_ptr and released to the host only on success; never
// changed after that, so every query on it answers the same each time.
struct QuarnDocument {
  quarn::model::Document document;

  // Presentations only: the reader that produced `document` (section i is slide i), kept because
  // slide rasterization reads the package through it. Filled by the parse path, read by
  // quarn_render_section through presentation_reader().
  std::optional<quarn::pptx::PptxParser> pptx_parser;

  const quarn::pptx::PptxParser* presentation_reader() const { return pptx_parser ? &*pptx_parser : nullptr; }
};

namespace quarn::ffi {

// A new handle owning `document`, with no presentation reader: how tests, fuzz targets and
// benchmarks hand a document built in code to the exports. Release with quarn_free_document.
QuarnDocument* adopt_document(model::Document document);

}  // namespace quarn::ffi
