// Fuzz target: the Word 97-2003 reader. Input beginning with the compound-file signature is read as a
// whole file; any other input is split into a WordDocument stream (its length in the first four bytes)
// and a table stream, packed into a compound file, so that mutations reach the FIB and the tables
// directly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "doc/parser.h"
#include "ole/cfb_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::vector<std::uint8_t> input;
  if (size >= 8 && std::memcmp(data, kSignature, 8) == 0) {
    input.assign(data, data + size);
  } else {
    if (size < 4) return 0;
    std::size_t n = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8) |
                    (static_cast<std::size_t>(data[2]) << 16) | (static_cast<std::size_t>(data[3]) << 24);
    if (n > size - 4) n = size - 4;
    const std::string wd(reinterpret_cast<const char*>(data) + 4, n);
    const std::string table(reinterpret_cast<const char*>(data) + 4 + n, size - 4 - n);
    const std::string bytes =
        quarn::ole::testing::build_cfb({{"WordDocument", wd}, {"1Table", table}, {"0Table", table}, {"Data", table}})
            .bytes;
    input.assign(bytes.begin(), bytes.end());
  }
  quarn::doc::DocParser parser{std::move(input)};
  auto doc = parser.parse();
  if (doc) (void)doc->plain_text();
  return 0;
}
