#pragma once
// Reading JSON from outside (scene files, preferences, replays) and quoting it in messages.
//
// Every outside document goes through parseJson: it never throws a library error of its own
// kind, bounds the nesting depth (deep input would overflow the stack of any recursive reader
// or writer after it), and keeps a key that appears twice in one object so that the reader,
// which knows where it is, can name it (see duplicateOf).
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::json;

/// Objects and arrays nested deeper than this are refused.
inline constexpr int kMaxJsonDepth = 128;

/// Why a text is not acceptable JSON, and where: line and column count from 1.
struct JsonError : std::runtime_error {
  JsonError(const std::string& what, std::size_t line, std::size_t column)
      : std::runtime_error(what), line(line), column(column) {}
  std::size_t line, column;
  /// "line L: what", the form every reader prefixes with its file name.
  std::string located() const { return "line " + std::to_string(line) + ": " + what(); }
};

/// Parses `text`; throws JsonError (nothing else) on bad syntax, a number beyond a double's
/// range, or nesting deeper than kMaxJsonDepth.
Json parseJson(std::string_view text);

/// A file that cannot be read or parsed; what() is the one line to report, naming the file.
struct JsonFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The outside file `path`, which holds `what` ("the ad settings"), read whole and parsed as
/// parseJson does. Throws JsonFileError (nothing else): "path: cannot open what [reason]",
/// "path: a folder, not what", "path: line L: ...".
Json readJsonFile(const std::string& path, std::string_view what);

/// When `key` is the second (or later) copy of a key within one object, the key it copies;
/// otherwise empty. A reader that walks an object's keys calls this before anything else.
std::string_view duplicateOf(std::string_view key);

/// `value` written as JSON and cut to about `maxChars` characters ("..." marks a cut); the
/// cost is bounded by `maxChars`, however large or deep the value.
std::string quoteJson(const Json& value, std::size_t maxChars = 40);

/// A finite number that fits a float, or false. Integers and floats alike.
bool fitsFloat(const Json& value, float* out);
/// An integer (not a float) within [lo, hi], or false.
bool fitsInteger(const Json& value, long long lo, long long hi, long long* out);

}  // namespace engine
