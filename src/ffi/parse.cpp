// Opening the input and handing it to the readers.
#include "ffi/parse.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "container/ooxml_container.h"
#include "detect/detect.h"
#include "detect/dispatch.h"
#include "pptx/parser.h"

namespace quarn::ffi {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Error io_from_errno(int code) { return Error::io(IoError::from_errno(code)); }

// Size of the regular file at `path`. O_NONBLOCK keeps open() from waiting on a FIFO's writer;
// fstat then refuses anything that is not a regular file before a read could block on it.
Result<std::uint64_t> regular_file_size(std::string_view path) {
  const std::string p(path);
  FileDescriptor fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return make_error(io_from_errno(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return make_error(io_from_errno(errno));
  if (S_ISDIR(st.st_mode)) return make_error(io_from_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) {
    return make_error(Error::io(IoError{IoKind::InvalidInput, "not a regular file"}));
  }
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

namespace {

// A presentation is read here rather than by the dispatch, so that its reader (and the package in
// it) can stay in the handle for slide rendering.
Result<std::unique_ptr<QuarnDocument>> read_presentation(Result<container::OoxmlContainer> package) {
  if (!package) return make_error(std::move(package.error()));
  auto parser = pptx::PptxParser::from_container(std::move(*package));
  if (!parser) return make_error(std::move(parser.error()));
  auto document = parser->parse();
  if (!document) return make_error(std::move(document.error()));
  auto handle = std::make_unique<QuarnDocument>();
  handle->document = std::move(*document);
  handle->pptx_parser.emplace(std::move(*parser));
  return handle;
}

Result<std::unique_ptr<QuarnDocument>> into_handle(Result<model::Document> document) {
  if (!document) return make_error(std::move(document.error()));
  auto handle = std::make_unique<QuarnDocument>();
  handle->document = std::move(*document);
  return handle;
}

}  // namespace

// Detects once here to single out presentations; every other format goes to the dispatch, which
// detects again over its own opening of the file.
Result<std::unique_ptr<QuarnDocument>> parse_path(std::string_view path) {
  auto size = regular_file_size(path);
  if (!size) return make_error(std::move(size.error()));
  const std::string p(path);
  auto format = detect::detect_format_of_file(p);
  if (!format) return make_error(std::move(format.error()));
  if (*format == model::DocumentFormat::Pptx) return read_presentation(container::OoxmlContainer::open(p));
  return into_handle(detect::parse_file(p));
}

Result<std::unique_ptr<QuarnDocument>> parse_memory(std::span<const std::uint8_t> bytes) {
  auto format = detect::detect_format(bytes);
  if (!format) return make_error(std::move(format.error()));
  if (*format == model::DocumentFormat::Pptx) {
    return read_presentation(
        container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  }
  return into_handle(detect::parse_bytes(bytes));
}

}  // namespace quarn::ffi
