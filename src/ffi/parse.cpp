// Opening the input and handing it to the readers.
#include "ffi/parse.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "detect/dispatch.h"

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

Result<std::unique_ptr<QuarnDocument>> into_handle(Result<detect::Parsed> parsed) {
  if (!parsed) return make_error(std::move(parsed.error()));
  auto handle = std::make_unique<QuarnDocument>();
  handle->document = std::move(parsed->document);
  handle->pptx_parser = std::move(parsed->presentation);
  return handle;
}

}  // namespace

Result<std::unique_ptr<QuarnDocument>> parse_path(std::string_view path) {
  auto size = regular_file_size(path);
  if (!size) return make_error(std::move(size.error()));
  return into_handle(detect::parse_file(std::string(path)));
}

Result<std::unique_ptr<QuarnDocument>> parse_memory(std::span<const std::uint8_t> bytes) {
  return into_handle(detect::parse_bytes(bytes));
}

}  // namespace quarn::ffi
