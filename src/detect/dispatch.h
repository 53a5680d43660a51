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

// Opens the file once and reads it whole (container::read_file: Io when it cannot be opened or read,
// or is not a regular file), then detects over those bytes and reads them as parse_bytes does, with
// no further copy.
Result<Parsed> parse_file(const std::string& path);

}  // namespace quarn::detect
