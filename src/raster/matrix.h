// Small helpers over cairo's affine matrices, shared by the shape, scene, table and text painters.
#pragma once

#include <cmath>

#include <cairo.h>

namespace quarn::raster {

// m, then step (post-concatenation).
inline cairo_matrix_t then(const cairo_matrix_t& m, const cairo_matrix_t& step) {
  cairo_matrix_t out;
  cairo_matrix_multiply(&out, &m, &step);
  return out;
}

// Every entry finite.
inline bool is_matrix_finite(const cairo_matrix_t& m) {
  return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
         std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Finite with a finite, non-zero determinant: safe to draw under and to invert.
inline bool is_matrix_invertible(const cairo_matrix_t& m) {
  if (!is_matrix_finite(m)) return false;
  const double det = m.xx * m.yy - m.xy * m.yx;
  return det != 0 && std::isfinite(det);
}

}  // namespace quarn::raster
