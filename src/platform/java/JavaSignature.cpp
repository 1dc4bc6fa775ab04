/*
 * Splits a JNI method descriptor into parameter and return types, and checks a list of bridge
 * values against them. parseJavaSignature walks the text once with a single position that readType
 * moves past each type it accepts. javaArgumentsFit then compares the values with the parsed
 * parameters one by one, so it needs a signature that parsed successfully.
 */
#include "platform/java/JavaSignature.h"

namespace platform {

namespace {

/// Reads one field descriptor from `s` at `at`; false when there is none.
bool readType(const std::string& s, std::size_t& at, std::string& type) {
  // Leading brackets stay in the result, so "[[I" comes back whole as one type.
  const std::size_t start = at;
  while (at < s.size() && s[at] == '[') ++at;
  if (at >= s.size()) return false;
  switch (s[at]) {
    case 'Z':
    case 'B':
    case 'C':
    case 'S':
    case 'I':
    case 'J':
    case 'F':
    case 'D': ++at; break;
    case 'L': {
      // A class name runs to its semicolon; a missing semicolon and the nameless "L;" are both
      // refused.
      const std::size_t end = s.find(';', at);
      if (end == std::string::npos || end == at + 1) return false;
      at = end + 1;
      break;
    }
    default: return false;
  }
  type = s.substr(start, at - start);
  return true;
}

}  // namespace

bool parseJavaSignature(const std::string& s, JavaSignature& out) {
  out = {};
  if (s.empty() || s[0] != '(') return false;
  std::size_t at = 1;
  while (at < s.size() && s[at] != ')') {
    std::string type;
    if (!readType(s, at, type)) return false;
    out.parameters.push_back(std::move(type));
  }
  // The text ended before the closing parenthesis, as in "(I".
  if (at >= s.size()) return false;
  ++at;
  // V is accepted here alone; readType refuses it, so "(V)V" is malformed. Text after the return
  // type is refused as well.
  if (at < s.size() && s[at] == 'V') {
    out.result = "V";
    return at + 1 == s.size();
  }
  return readType(s, at, out.result) && at == s.size();
}

bool isJavaStringType(const std::string& t) { return t == "Ljava/lang/String;" || t == "Ljava/lang/CharSequence;"; }

bool javaArgumentsFit(const JavaSignature& signature, const std::vector<engine::JavaValue>& args, std::string* why) {
  if (args.size() != signature.parameters.size()) {
    if (why)
      *why =
          std::to_string(args.size()) + " arguments for " + std::to_string(signature.parameters.size()) + " parameters";
    return false;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& t = signature.parameters[i];
    const engine::JavaValue& a = args[i];
    const bool isNull = std::holds_alternative<engine::JavaRef>(a) && !std::get<engine::JavaRef>(a);
    bool fits = false;
    // Types such as J, F or D parse, but no branch accepts them, so a parameter of such a type
    // makes the call unfit.
    if (t == "Z") fits = std::holds_alternative<bool>(a);
    else if (t == "I") fits = std::holds_alternative<std::int32_t>(a);
    else if (isJavaStringType(t)) fits = std::holds_alternative<std::string>(a) || isNull;
    else if (t[0] == 'L' || t[0] == '[') fits = std::holds_alternative<engine::JavaRef>(a);
    if (!fits) {
      if (why) *why = "argument " + std::to_string(i + 1) + " does not fit '" + t + "'";
      return false;
    }
  }
  return true;
}

}  // namespace platform
