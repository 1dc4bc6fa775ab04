#pragma once
// Writes a clip as Ogg Vorbis through libsndfile.
#include <string>

#include "Clips.h"

namespace sfx {

/// Encodes `clip` and replaces `path` atomically (temporary file, then rename), so a failed
/// run never leaves a half-written clip for the build to mistake as done. The Ogg stream
/// serial, which libsndfile picks at random, is fixed so the same recipe gives the same bytes.
/// Returns false and fills `error` on failure.
bool writeOgg(const Clip& clip, const std::string& path, std::string* error);

}  // namespace sfx
