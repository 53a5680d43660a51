// From an input to a Document: detect the format once, build that format's reader and run it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "detect/detect.h"
#include "error/error.h"
#include "model/document.h"
#include "pptx/parser.h"

namespace quarn::detect {

// What one parse produced. A presentation's reader stays with its document, since slides are
// rendered from its package later; every other reader is dropped once it has read.
struct Parsed {
  model::Document document;
  std::optional<pptx::PptxParser> presentation;
};

// Detects over the caller's bytes, copies them once for the reader and reads. The caller keeps its
// bytes. A reader's failure is returned as it is; no other reader is tried.
Result<Parsed> parse_bytes(std::span<const std::uint8_t> data);

// Detects over the file (opened and closed again), then reads it whole for the reader. Io when the
// file cannot be opened or read.
Result<Parsed> parse_file(const std::string& path);

// The error for a detected format whose reader this build does not include (UnsupportedFormat,
// naming the format).
Error reader_unavailable(DocumentFormat format);

}  // namespace quarn::detect
