#pragma once
// Writes clips as Ogg Vorbis through libvorbisenc.
#include <string>
#include <vector>

#include "Clips.h"

namespace sfx {

/// Encodes `frames` frames of interleaved floats (-1..1) at `rate` Hz as Ogg Vorbis, variable
/// bit rate at `quality` (libvorbis's -0.1 to 1). The stream serial is fixed, so the same
/// samples give the same bytes. False and `error` on failure.
bool encodeOgg(const float* interleaved, long frames, int channels, int rate, float quality,
               std::vector<unsigned char>& out, std::string* error);

/// Encodes `clip` and replaces `path` atomically (temporary file, then rename), so a failed
/// run never leaves a half-written clip for the build to mistake as done. Returns false and
/// fills `error` on failure.
bool writeOgg(const Clip& clip, const std::string& path, std::string* error);

}  // namespace sfx
