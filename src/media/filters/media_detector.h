// The frame rate of a movie file, from its headers alone.
#pragma once

namespace qz::media {

// Frames a second of the file's video stream, or 0 when the file cannot be read as a movie.
double DetectFrameRate(const char* path);

}  // namespace qz::media
