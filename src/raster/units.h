// DrawingML's units, named once: lengths in EMU, angles in 60000ths of a degree, fractions in
// thousandths of a per cent. Every constant is exact in single precision, so it reads the same in
// float and double arithmetic.
#pragma once

namespace quarn::raster {

inline constexpr float kEmuPerPoint = 12700.0f;
inline constexpr float kEmuPerInch = 914400.0f;
// Text insets when a body names none: 0.1 inch left and right, 0.05 inch top and bottom.
inline constexpr float kDefaultInsetX = 91440.0f;
inline constexpr float kDefaultInsetY = 45720.0f;
// An outline's width when neither it nor its style names one: 0.75 point.
inline constexpr float kDefaultLineWidth = 9525.0f;
// Angle units per degree.
inline constexpr float kAngleUnitsPerDegree = 60000.0f;
// The value of 100 % in percentage attributes (lnSpc, buSzPct, fontScale, srcRect, gradient stops).
inline constexpr float kWholePercent = 100000.0f;

}  // namespace quarn::raster
