// Numbers written as decimal text.
#pragma once

#include <string>

namespace quarn::text {

// The shortest digits that read back to the same value, written out without an exponent:
// 1e20f gives "100000000000000000000" (not the float's exact "100000002004087734272"), 1e-7 gives
// "0.0000001", -0 gives "-0"; NaN and the infinities give "NaN", "inf" and "-inf".
std::string shortest_decimal(float value);
std::string shortest_decimal(double value);

}  // namespace quarn::text
