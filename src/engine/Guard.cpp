/*
 * Turns an exception caught by guardHook into one log line: the exception's text is recovered by
 * rethrowing it, then joined with the component's name, the hook and the node's path.
 */
#include "engine/Guard.h"

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace engine {

std::string describeException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  // Reached when the thrown value does not derive from std::exception, such as a thrown int.
  return "unknown exception";
}

void reportHookFailure(const Component& component, std::string_view hook, const std::exception_ptr& error) {
  const std::string call = component.displayName() + "." + std::string(hook);
  const std::string path = component.node().path();
  const std::string line = call + " failed on '" + path + "' [" + describeException(error) + "]";
  // A hook that throws on every frame shows once.
  if (Runtime* rt = Runtime::current()) rt->logOnce("hook " + call + " " + path, "Runtime", line);
  else log::write("Runtime", line);
}

}  // namespace engine
