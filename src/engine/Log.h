#pragma once
// One line per message: "Subsystem: text". Goes to stderr and to every attached sink.
#include <functional>
#include <string>
#include <string_view>

namespace engine::log {

using Sink = std::function<void(std::string_view line)>;

void write(std::string_view subsystem, std::string_view message);
/// The game's own debug lines (no subsystem prefix), as a phone's debug log shows them.
void debug(std::string_view message);

/// Attaches a sink; returns an id for detach. Sinks are called on the main thread.
int attach(Sink sink);
void detach(int id);
/// Silences stderr (tests); sinks still receive every line.
void setStderrEnabled(bool enabled);
/// Also append every line to this file (the --log option), after a first line that marks the
/// start; empty path closes it. False with "cannot write 'FILE' [reason]" in `error` when it
/// cannot be opened or written.
bool openFile(const std::string& path, std::string* error = nullptr);
/// "cannot write 'FILE' [reason]" once a line could not be written to the file (a full
/// device accepts the file but not its lines), else "".
std::string fileError();

}  // namespace engine::log
