#pragma once
// JNI type descriptors: "(Ljava/lang/String;Z)V" split into its parameter types and return type.
#include <string>
#include <vector>

#include "engine/Java.h"

namespace platform {

struct JavaSignature {
  std::vector<std::string> parameters;  ///< one descriptor each: "Ljava/lang/String;", "Z", "[B"
  std::string result;                   ///< "V" for a constructor or a void method
};

/// False for a malformed descriptor.
bool parseJavaSignature(const std::string& descriptor, JavaSignature& out);

/// Whether `args` fit the parameters: Z a bool, I an int, String and CharSequence a string or
/// null, any other reference a JavaRef (null included). False with the reason otherwise.
bool javaArgumentsFit(const JavaSignature& signature, const std::vector<engine::JavaValue>& args, std::string* why);

/// Whether a descriptor is a Java string type that a std::string stands for.
bool isJavaStringType(const std::string& descriptor);

}  // namespace platform
