// Fuzz target: the chart part reader, the table it gives, and chart numbers read and written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charts/chart.h"

using namespace quarn::charts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto chart = parse_chart_xml(text)) (void)chart->to_table();
  if (size <= 64) {
    if (auto number = parse_chart_number(text)) (void)format_chart_number(*number);
  }
  return 0;
}
