// Fuzz target: the ZIP package container: open (from memory and through a FILE), list, read every
// entry whole and as a stream in pieces of a size the input picks (both must agree), read every part
// as XML and as relationships, then the document properties.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/ooxml_container.h"
#include "container/zip_archive.h"

using namespace quarn::container;

namespace {

// Every entry read whole and streamed: the same bytes, or both refused with the same error.
void read_every_entry(const ZipArchive& archive, std::size_t chunk) {
  std::vector<char> piece(chunk);
  // A small limit keeps entries that declare gigabytes from being inflated here.
  constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    (void)archive.info(i);
    (void)archive.find(archive.names()[i]);
    auto whole = archive.read(i, kLimit);
    auto stream = archive.open_stream(i, kLimit);
    if (!stream) {
      if (whole || !(whole.error() == stream.error())) std::abort();
      continue;
    }
    std::vector<std::uint8_t> streamed;
    bool failed = false;
    for (;;) {
      auto n = stream->read(piece.data(), piece.size());
      if (!n) {
        if (whole || !(whole.error() == n.error())) std::abort();
        failed = true;
        break;
      }
      if (*n == 0) break;
      if (*n > piece.size()) std::abort();
      streamed.insert(streamed.end(), piece.data(), piece.data() + *n);
    }
    if (!failed && (!whole || *whole != streamed || streamed.size() != stream->declared_size())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t chunk = size == 0 ? 1 : 1 + data[size - 1] % 97 * (data[size - 1] >= 128 ? 331 : 1);
  if (auto archive = ZipArchive::open_memory(std::span<const std::uint8_t>(data, size))) {
    read_every_entry(*archive, chunk);
  }
  if (size != 0) {
    // The FILE path reads the end, the directory and each entry through positioned reads.
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (f != nullptr) {
      if (auto archive = ZipArchive::open_file(f)) read_every_entry(*archive, chunk);
    }
  }
  auto package = OoxmlContainer::from_bytes(std::vector<std::uint8_t>(data, data + size));
  if (!package) return 0;
  for (const std::string& name : package->list_files()) {
    (void)package->read_binary(name);
    (void)package->read_xml(name);
    (void)package->read_relationships_for_part(name);
    if (name.ends_with(".rels")) (void)package->read_relationships_at_path(name, false);
  }
  (void)package->list_files_with_prefix("word/");
  (void)package->parse_core_metadata();
  return 0;
}
