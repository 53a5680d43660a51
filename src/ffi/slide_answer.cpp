// The answer of quarn_render_section: PNG bytes, their length and the slide report.
#include "ffi/slide_answer.h"

#include <memory>
#include <string>
#include <vector>

namespace quarn::ffi {

quarn::ffi::FfiResult<std::uint8_t*> slide_answer(const raster::RasteredSlide& slide, std::size_t* out_len,
                                                    char** out_report) {
  // The report and the PNG are both produced before anything is allocated for the host.
  const std::string report = raster::slide_report_json(slide);
  const std::vector<std::uint8_t> png = slide.to_png();

  struct TextFree {
    void operator()(char* p) const noexcept { quarn::ffi::free_text(p); }
  };
  // This owner frees the report string if to_c_bytes throws. It is released into out_report only
  // after the PNG buffer exists, so no string is left behind.
  std::unique_ptr<char, TextFree> report_text;
  if (out_report != nullptr) {
    auto text = quarn::ffi::to_c_text(report);
    if (!text) return tl::unexpected<quarn::ffi::FfiError>(std::move(text.error()));
    report_text.reset(*text);
  }
  std::uint8_t* bytes = quarn::ffi::to_c_bytes(png);
  if (out_report != nullptr) *out_report = report_text.release();
  *out_len = png.size();
  return bytes;
}

}  // namespace quarn::ffi
