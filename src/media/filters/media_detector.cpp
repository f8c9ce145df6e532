/*
 * Reads only the headers and divides rate by scale, so 30000 over 1001 gives about 29.97; a
 * missing path, a failed read or a zero scale gives 0.
 */
#include "media/filters/media_detector.h"

#include "media/avi_headers.h"
#include "media/shared_file.h"

namespace qz::media {

double DetectFrameRate(const char* path) {
  if (!path || !*path) return 0.0;
  try {
    const SharedFile file = SharedFile::OpenForReading(path);
    AviHeaders headers;
    if (ReadAviHeaders(file.fd(), headers) != MovieResult::kOk || headers.scale == 0) return 0.0;
    return static_cast<double>(headers.rate) / headers.scale;
  } catch (KPLIBError_enum) {
    return 0.0;
  }
}

}  // namespace qz::media
