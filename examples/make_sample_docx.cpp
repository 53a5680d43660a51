// Writes the committed sample document (sample.docx) from the parts built in code.
#include <cstdio>
#include <fstream>

#include "support/sample_docx.h"
#include "support/zip_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.docx\n", argv[0]);
    return 2;
  }
  const auto bytes = quarn::test_support::make_zip(quarn::test_support::sample_docx_parts());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 0 : 1;
}
