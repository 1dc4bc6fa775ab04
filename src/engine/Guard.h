#pragma once
// Calls from the runtime into game code. An exception thrown there ends only that call: one
// line, once per component, node and hook, names the component's type, its node's path and
// the exception, and the frame goes on ("the engine can keep running well").
#include <exception>
#include <string>
#include <string_view>

namespace engine {

class Component;

/// The exception's own text, or "unknown exception".
std::string describeException(const std::exception_ptr& error);

/// Logs a failed hook: "Runtime: Manager.Start failed on 'Canvas/controllers' [what]". `hook`
/// names the call on the component ("Start", "OnPointerDown", a bound operation's name).
void reportHookFailure(const Component& component, std::string_view hook, const std::exception_ptr& error);

/// Runs `call` (game code of `component`); an exception it throws is reported, not passed on.
/// The component must outlive the call: the runtime frees nothing while a hook runs.
template <class F>
void guardHook(const Component& component, std::string_view hook, F&& call) {
  try {
    call();
  } catch (...) {
    reportHookFailure(component, hook, std::current_exception());
  }
}

}  // namespace engine
