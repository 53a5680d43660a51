// Format detection over bytes in memory or an open file.
#include "detect/detect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "container/positioned_read.h"
#include "decode/bytes.h"
#include "decode/endian.h"
#include "ole/compound_file.h"

namespace quarn::detect {
namespace {

using Header = std::array<std::uint8_t, 8>;

// Reads at most the first eight bytes of the input and picks a test from them. A compound file
// signature opens the compound file and names the format by its streams. A bare BIFF
// beginning-of-file record means Xls. A ZIP local header opens the archive and looks up
// "[Content_Types].xml" for a main document content type, then falls back to the top folder names.
// The memory and file entry points share `decide`, which calls the opener lambdas only for the
// branch it takes, so neither container is opened unless its signature matched.
constexpr Header kCompoundFileSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Only four bytes are compared, so an input of four to seven bytes can still be taken as a ZIP
// archive.
constexpr std::array<std::uint8_t, 4> kZipSignature = {0x50, 0x4B, 0x03, 0x04};

struct MainType {
  std::string_view content_type;
  DocumentFormat format;
};
// Each content type is searched as a substring of the whole decoded "[Content_Types].xml" text,
// and the first entry in this order that appears wins.
constexpr MainType kMainTypes[] = {
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", DocumentFormat::Docx},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", DocumentFormat::Xlsx},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", DocumentFormat::Pptx},
};

// A BIFF2, BIFF3 or BIFF4 beginning-of-file record of a worksheet, chart, macro sheet or workbook.
bool is_bare_biff(const Header& h) {
  const std::uint16_t id = decode::le16(h, 0), len = decode::le16(h, 2), type = decode::le16(h, 6);
  const bool bof = (id == 0x0009 && len == 4) || ((id == 0x0209 || id == 0x0409) && len == 6);
  const bool sheet = type == 0x0010 || type == 0x0020 || type == 0x0040 || type == 0x0100;
  return bof && sheet;
}

// Encryption is checked before any stream name, so an encrypted compound file reports Encrypted
// even if it also holds a document stream. Among the stream tests, the first match in order wins.
Result<DocumentFormat> detect_compound_file(Result<ole::CompoundFile> cfb) {
  if (!cfb) return make_error(Error::unsupported_format(std::string(kUnreadableCompoundFile)));
  if (cfb->exists("/EncryptedPackage") || ole::is_rights_protected(*cfb)) return make_error(Error::encrypted());
  if (cfb->exists("/WordDocument")) return DocumentFormat::Doc;
  if (cfb->exists("/Workbook") || cfb->exists("/Book")) return DocumentFormat::Xls;
  // Older PowerPoint files are presentations too; the reader refuses them by name.
  if (cfb->exists("/PowerPoint Document") || cfb->exists("/PP40")) return DocumentFormat::Ppt;
  return make_error(Error::unsupported_format(std::string(kUnrecognisedCompoundFile)));
}

Result<DocumentFormat> detect_package(Result<container::ZipArchive> zip) {
  // A ZIP that cannot be opened passes its own error on unchanged, whereas an unreadable compound
  // file becomes UnsupportedFormat.
  if (!zip) return make_error(std::move(zip.error()));
  const auto index = zip->find(kContentTypesPart);
  if (!index) return make_error(Error::missing_component(std::string(kContentTypesPart)));
  auto bytes = zip->read_text(*index);
  if (!bytes) return make_error(std::move(bytes.error()));
  std::string buffer;
  auto text = decode::decode_xml_bytes(*bytes, buffer);
  if (!text) return make_error(std::move(text.error()));
  for (const MainType& t : kMainTypes) {
    if (text->find(t.content_type) != std::string_view::npos) return t.format;
  }
  return detect_by_folder_structure(*zip);
}

// The test once the first bytes are known; `open_compound` and `open_zip` open the source's content.
template <typename OpenCompound, typename OpenZip>
Result<DocumentFormat> decide(const Header& header, std::size_t n, OpenCompound open_compound,
                              OpenZip open_zip) {
  // Both the compound file test and the BIFF test need all eight bytes; `n` guards against the
  // zero padding of a shorter input.
  if (n == 8 && header == kCompoundFileSignature) return detect_compound_file(open_compound());
  if (n == 8 && is_bare_biff(header)) return DocumentFormat::Xls;
  if (n >= 4 && std::equal(kZipSignature.begin(), kZipSignature.end(), header.begin())) {
    return detect_package(open_zip());
  }
  return make_error(Error::unknown_format());
}

// Positioned reads on a file that the detection owns; the compound-file reader borrows it.
class BorrowedFileSource final : public ole::ByteSource {
 public:
  // Does not own `fd_`. The FileReader in detect_format_from_reader keeps the file open until
  // `decide` has returned.
  BorrowedFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return container::read_exactly_at(fd_, offset, out.data(), out.size());
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

Result<FileReader> FileReader::open(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return make_error(Error::io(IoError::from_errno(errno)));
  return FileReader(f);
}

FileReader::FileReader(std::FILE* file) : file_(file) {
  // Full buffering with 8 KiB, as the header promises.
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, 8192);
}

FileReader::~FileReader() {
  if (file_ != nullptr) std::fclose(file_);
}

Result<DocumentFormat> detect_format_from_reader(MemoryReader source) {
  const auto bytes = source.bytes();
  Header header{};
  // For inputs shorter than eight bytes, the rest of `header` stays zero, and `n` carries the real
  // count.
  const std::size_t n = std::min<std::size_t>(bytes.size(), header.size());
  std::copy_n(bytes.begin(), n, header.begin());
  return decide(
      header, n, [&] { return ole::CompoundFile::open(bytes); },
      [&] { return container::ZipArchive::open_memory(bytes); });
}

Result<DocumentFormat> detect_format_from_reader(FileReader source) {
  std::FILE* f = source.get();
  Header header{};
  const std::size_t n = std::fread(header.data(), 1, header.size(), f);
  // A short read without a stream error just means a short file; the smaller `n` lets `decide`
  // reject it.
  if (n < header.size() && std::ferror(f)) return make_error(Error::io(IoError::from_errno(errno)));
  // Rewinds past the header bytes before any opener receives the file.
  if (std::fseek(f, 0, SEEK_SET) != 0) return make_error(Error::io(IoError::from_errno(errno)));
  auto open_compound = [&]() -> Result<ole::CompoundFile> {
    struct stat st{};
    if (::fstat(::fileno(f), &st) != 0) return make_error(Error::io(IoError::from_errno(errno)));
    return ole::CompoundFile::open(
        std::make_unique<BorrowedFileSource>(::fileno(f), static_cast<std::uint64_t>(st.st_size)));
  };
  // `release` hands the FILE to the ZIP reader, so the FileReader destructor will no longer close
  // it.
  auto open_zip = [&] { return container::ZipArchive::open_file(source.release()); };
  return decide(header, n, open_compound, open_zip);
}

Result<DocumentFormat> detect_format(std::span<const std::uint8_t> bytes) {
  return detect_format_from_reader(MemoryReader(bytes));
}

Result<DocumentFormat> detect_format_of_file(const std::string& path) {
  auto reader = FileReader::open(path);
  if (!reader) return make_error(std::move(reader.error()));
  return detect_format_from_reader(std::move(*reader));
}

Result<DocumentFormat> detect_by_folder_structure(const container::ZipArchive& archive) {
  bool word = false, xl = false, ppt = false;
  for (const std::string& name : archive.names()) {
    const std::string_view n = name;
    word = word || n.starts_with("word/");
    xl = xl || n.starts_with("xl/");
    ppt = ppt || n.starts_with("ppt/");
  }
  // The booleans add up to the number of folders seen. For example, an archive with both "word/"
  // and "xl/" entries sums to 2, which gives UnknownFormat, and so does an archive with none.
  if (word + xl + ppt != 1) return make_error(Error::unknown_format());
  if (word) return DocumentFormat::Docx;
  if (xl) return DocumentFormat::Xlsx;
  return DocumentFormat::Pptx;
}

}  // namespace quarn::detect
