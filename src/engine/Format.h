#pragma once
// Number formatting shared by every label and file name that shows a number.
#include <string>

namespace engine {

/// The general number format with `significantDigits` digits: plain digits for whole numbers
/// below 10^digits in magnitude, exponent form above ("1.234568E+07": mantissa, E, sign, at
/// least two exponent digits), no grouping, no trailing zeros. Culture-invariant ('.').
std::string formatGeneral(double value, int significantDigits = 7);

}  // namespace engine
