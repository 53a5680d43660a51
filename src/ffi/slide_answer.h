// The answer of quarn_render_section once a slide is rasterized: the PNG bytes and the report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/slide_options.h"
#include "ffi/boundary.h"

namespace quarn::ffi {

// Writes the slide report and encodes the raster as PNG; stores a new C string holding the report
// through `out_report` when it is not NULL, writes the PNG length through `out_len` and returns the
// PNG bytes. A broken raster throws (the guard reports it as an internal fault); nothing is handed
// out then.
quarn::ffi::FfiResult<std::uint8_t*> slide_answer(const raster::RasteredSlide& slide, std::size_t* out_len,
                                                    char** out_report);

}  // namespace quarn::ffi
