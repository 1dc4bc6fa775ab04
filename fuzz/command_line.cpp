// Command lines (arguments split at NUL bytes): parsed into options in range, or one error line.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "app/Options.h"

// Turns the input into an argument list and checks both outcomes of the parser: a refusal must
// carry a single line of error text, and accepted options must lie within their limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    // A NUL opens a new argument, so "a", NUL gives "a" and an empty one, while empty input gives
    // no arguments.
    if (data[i] == 0) args.emplace_back();
    else args.back().push_back(static_cast<char>(data[i]));
  }
  std::string error;
  const auto options = app::parseOptions(args, &error);
  if (!options) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(options->width >= 16 && options->width <= 16384 && options->height >= 16 && options->height <= 16384);
  FUZZ_CHECK(options->scene >= 0);
  FUZZ_CHECK(!options->frames || *options->frames >= 1);
  FUZZ_CHECK(!options->fixedDt || (*options->fixedDt > 0 && *options->fixedDt <= 1));
  for (const auto& shot : options->screenshots) FUZZ_CHECK(shot.frame >= 1 && !shot.file.empty());
  return 0;
}
