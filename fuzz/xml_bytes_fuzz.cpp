// Fuzz target: turning XML part bytes into UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/bytes.h"

using namespace quarn::decode;

// Two decoders must succeed or fail together. When both succeed, the owned text must equal the
// view that was written into the caller's buffer. Any difference traps, so the fuzzer reports it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto owned = decode_xml_bytes(bytes);
  std::string buffer;
  auto view = decode_xml_bytes(bytes, buffer);
  if (owned.has_value() != view.has_value()) __builtin_trap();
  if (owned && *owned != *view) __builtin_trap();
  (void)decode_utf16_le(bytes);
  (void)decode_utf16_be(bytes);
  (void)fix_xml_encoding_declaration(std::string(bytes));
  (void)utf8_fault(bytes);
  return 0;
}
