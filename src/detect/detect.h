// Format detection: which of the six formats an input holds, from its content alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "container/zip_archive.h"
#include "error/error.h"
#include "model/document_format.h"

namespace quarn::detect {

using model::DocumentFormat;

// The two texts for compound files that are not (readable) Office documents.
inline constexpr std::string_view kUnreadableCompoundFile =
    "OLE/CFB container whose directory could not be read \u2014 a legacy binary Office format "
    "(.doc/.xls/.ppt) or an ECMA-376 encrypted document";
inline constexpr std::string_view kUnrecognisedCompoundFile =
    "OLE/CFB container that is not a recognised Office document or encrypted OOXML package";
inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

// Bytes in memory, borrowed for the call (not copied).
class MemoryReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// An open file with an 8 KiB buffer. Owns the file and closes it when dropped.
class FileReader {
 public:
  // Io when the file cannot be opened.
  static Result<FileReader> open(const std::string& path);
  explicit FileReader(std::FILE* file);
  FileReader(FileReader&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  FileReader& operator=(FileReader&&) = delete;
  ~FileReader();

  std::FILE* get() const { return file_; }
  // Hands the file over; the reader no longer closes it.
  std::FILE* release() { return std::exchange(file_, nullptr); }

 private:
  std::FILE* file_;
};

// The whole test. Only the first eight bytes are examined unless they name a compound file (whose
// header, allocation tables and directory are read) or a ZIP archive (whose central directory and
// "[Content_Types].xml" entry are read; a file is not loaded whole). The source is consumed.
Result<DocumentFormat> detect_format_from_reader(MemoryReader source);
Result<DocumentFormat> detect_format_from_reader(FileReader source);

// Shorthands: over bytes, and over the file at `path` (Io when it cannot be opened).
Result<DocumentFormat> detect_format(std::span<const std::uint8_t> bytes);
Result<DocumentFormat> detect_format_of_file(const std::string& path);

// The fallback for packages whose content types name no main document: exactly one of "word/", "xl/"
// and "ppt/" begins some entry name; otherwise UnknownFormat.
Result<DocumentFormat> detect_by_folder_structure(const container::ZipArchive& archive);

}  // namespace quarn::detect
