// Fuzz target: the compound-file reader: open, walk every directory entry, read every stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ole/compound_file.h"

using namespace quarn::ole;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto cf = CompoundFile::open(std::span<const std::uint8_t>(data, size));
  if (!cf) return 0;
  const auto& entries = cf->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // children is asked only of storage and root entries, while every entry, stream or not, is
    // read by index.
    if (entries[i].type == EntryType::Storage || entries[i].type == EntryType::Root) (void)cf->children(i);
    (void)cf->read_entry(i);
  }
  // Each path is then looked up and read by path, so both routes to the same streams are
  // exercised.
  for (const auto& [path, index] : cf->paths()) {
    auto found = cf->find(path);
    (void)found;
    (void)cf->read_stream(path);
  }
  (void)cf->exists("/WordDocument");
  return 0;
}
