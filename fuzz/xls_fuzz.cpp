// Fuzz target: the Excel reader over a compound file or a bare BIFF stream, and the record cursor's
// string readers over every record of the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "xls/parser.h"

using namespace quarn::xls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)XlsParser(std::vector<std::uint8_t>(data, data + size)).parse();

  records::Records walk(records::Bytes(data, size), 0);
  for (int n = 0; n < 4096; ++n) {
    auto next = walk.next();
    if (!next || !*next) break;
    const records::Record& r = **next;
    records::Cursor a(r);
    (void)a.unicode_string();
    (void)a.hyperlink_string();
    records::Cursor b(r);
    (void)parser::hyperlink_target(b);
    if (r.more.size() > 0) {
      records::Cursor c(r, 1);
      (void)c.flagged_chars(static_cast<std::uint32_t>(r.body.size()));
    }
  }
  return 0;
}
