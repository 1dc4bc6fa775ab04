#pragma once
// Number formatting shared by every label and file name that shows a number, and text from
// outside made safe to show in a one-line message.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

/// The general number format with `significantDigits` digits: plain digits for whole numbers
/// below 10^digits in magnitude, exponent form above ("1.234568E+07": mantissa, E, sign, at
/// least two exponent digits), no grouping, no trailing zeros. Culture-invariant ('.').
std::string formatGeneral(double value, int significantDigits = 7);

/// `text` with control bytes written as \xNN, so a message that quotes it stays one line; cut
/// to `maxChars` bytes with "..." when longer.
std::string printable(std::string_view text, std::size_t maxChars = std::string_view::npos);

}  // namespace engine
