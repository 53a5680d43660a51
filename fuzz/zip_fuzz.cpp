// Fuzz target: the ZIP package container: open, list, read every part as bytes, as XML and as
// relationships, then the document properties.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/ooxml_container.h"
#include "container/zip_archive.h"

using namespace quarn::container;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto archive = ZipArchive::open_memory(std::span<const std::uint8_t>(data, size))) {
    for (std::size_t i = 0; i < archive->size(); ++i) {
      (void)archive->info(i);
      (void)archive->find(archive->names()[i]);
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
