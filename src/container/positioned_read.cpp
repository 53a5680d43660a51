/*
 * Loops pread from one offset until every byte arrives, leaving the descriptor's shared position
 * untouched.
 */
#include "container/positioned_read.h"

#include <unistd.h>

#include <cerrno>

namespace quarn::container {

Result<void> read_exactly_at(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(Error::io(IoError::from_errno(errno)));
    }
    // A zero return means the file ended first; looping on would spin forever.
    if (n == 0) return make_error(Error::io(IoError{IoKind::UnexpectedEof, "failed to fill whole buffer"}));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace quarn::container
