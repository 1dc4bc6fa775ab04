#include "engine/Json.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/Format.h"

namespace engine {
namespace {

// A copy of a key is kept as "<key>\0#dup<n>": no JSON text a person writes holds that.
constexpr std::string_view kDuplicateMark{"\0#dup", 5};

// Walks the text for the parser and remembers how far it has read, so that an error found by
// the builder (which the parser does not locate) still gets a line and column.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* p, const char** furthest) : p_(p), furthest_(furthest) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    ++p_;
    if (p_ > *furthest_) *furthest_ = p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  const char** furthest_;
};

// Builds the document like the library's own builder, with a depth bound and kept duplicates.
class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit Builder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    Json& object = *stack_.back();
    if (object.contains(k)) {
      int n = 2;
      std::string copy;
      do copy = k + std::string(kDuplicateMark) + std::to_string(n++);
      while (object.contains(copy));
      k = std::move(copy);
    }
    slot_ = &object[k];
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    libraryError = e.what();
    return false;
  }

  std::string libraryError;  // the parser's own message, or empty
  bool tooDeep = false;

 private:
  // Places a value where the parser is: the root, the pending key of an object, or the end of
  // an array. Returns where it went.
  Json* place(Json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }
  bool open(Json&& container) {
    if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
};

// "[json.exception.parse_error.101] parse error at line 2, column 3: syntax error ..." becomes
// "parse error: syntax error ...": the line and column are given apart.
std::string plainMessage(std::string what) {
  if (what.rfind("[json.exception.", 0) == 0) {
    const auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  const auto at = what.find(" at line ");
  const auto colon = at == std::string::npos ? at : what.find(": ", at);
  if (colon != std::string::npos) what.erase(at, colon - at);
  // The token the parser stopped in is quoted whole: an unterminated string of a megabyte, or
  // control bytes. Cut and escaped like every other quote from outside.
  static constexpr std::string_view kLastRead = "; last read: '";
  if (const auto from = what.find(kLastRead); from != std::string::npos) {
    const auto tokenStart = from + kLastRead.size();
    const auto expected = what.find("'; expected ", tokenStart);
    const auto tokenEnd = expected != std::string::npos ? expected : what.size() - 1;
    if (tokenEnd >= tokenStart)
      what.replace(tokenStart, tokenEnd - tokenStart,
                   printable(std::string_view(what).substr(tokenStart, tokenEnd - tokenStart), 40));
  }
  return printable(what);
}

void quoteString(std::string_view s, std::string& out, std::size_t limit) {
  const std::size_t room = limit >= out.size() ? limit - out.size() + 1 : 1;
  out += Json(std::string(s.substr(0, room))).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void quoteInto(const Json& v, std::string& out, std::size_t limit) {
  if (out.size() > limit) return;
  if (v.is_object() || v.is_array()) {
    const bool object = v.is_object();
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = v.begin(); it != v.end() && out.size() <= limit; ++it) {
      if (!first) out += ',';
      first = false;
      if (object) {
        quoteString(it.key(), out, limit);
        out += ':';
      }
      quoteInto(it.value(), out, limit);  // each level adds a character: depth stays below limit
    }
    out += object ? '}' : ']';
  } else if (v.is_string()) {
    quoteString(v.get_ref<const std::string&>(), out, limit);
  } else {
    out += v.dump();  // a number, bool, null or binary value is short
  }
}

}  // namespace

Json parseJson(std::string_view text) {
  Json root;
  Builder builder(root);
  const char* begin = text.data();
  const char* furthest = begin;
  TrackingIterator first(begin, &furthest), last(begin + text.size(), &furthest);
  bool ok = false;
  try {
    ok = Json::sax_parse(first, last, &builder, Json::input_format_t::json, /*strict=*/true);
  } catch (const Json::exception& e) {  // the builder's own calls may throw (out of memory aside)
    builder.libraryError = e.what();
  }
  if (ok) return root;

  const std::size_t read = static_cast<std::size_t>(furthest - begin);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(begin, furthest, '\n'));
  const std::size_t lineStart = std::string_view(begin, read).find_last_of('\n');
  const std::size_t column = lineStart == std::string_view::npos ? read + 1 : read - lineStart;
  if (builder.tooDeep) throw JsonError("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", line, column);
  throw JsonError(plainMessage(builder.libraryError.empty() ? "not JSON" : builder.libraryError), line, column);
}

Json readJsonFile(const std::string& path, std::string_view what) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw JsonFileError(path + ": a folder, not " + std::string(what));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JsonFileError(path + ": cannot open " + std::string(what) + " [" + std::strerror(errno) + "]");
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw JsonFileError(path + ": cannot read " + std::string(what) + " [" + std::strerror(errno) + "]");
  try {
    return parseJson(text.str());
  } catch (const JsonError& e) {
    throw JsonFileError(path + ": " + e.located());
  }
}

std::string_view duplicateOf(std::string_view key) {
  const auto mark = key.find(kDuplicateMark);
  return mark == std::string_view::npos ? std::string_view{} : key.substr(0, mark);
}

std::string quoteJson(const Json& value, std::size_t maxChars) {
  std::string out;
  quoteInto(value, out, maxChars);
  if (out.size() <= maxChars) return out;
  std::size_t cut = maxChars > 3 ? maxChars - 3 : 0;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
  return out.substr(0, cut) + "...";
}

bool fitsFloat(const Json& value, float* out) {
  if (!value.is_number()) return false;
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
  *out = static_cast<float>(d);
  return true;
}

bool fitsInteger(const Json& value, long long lo, long long hi, long long* out) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<unsigned long long>();
    if (hi < 0 || u > static_cast<unsigned long long>(hi)) return false;
    *out = static_cast<long long>(u);
    return *out >= lo;
  }
  if (!value.is_number_integer()) return false;
  const auto i = value.get<long long>();
  if (i < lo || i > hi) return false;
  *out = i;
  return true;
}

}  // namespace engine
