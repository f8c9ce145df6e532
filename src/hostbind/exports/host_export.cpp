#include "hostbind/exports/host_export.h"

#include <algorithm>
#include <cstring>

#include "hostbind/sessions/sessions.h"

namespace qz {

Image& Resolved(const QzHostImage* value) {
  return Required(ResolveHostImage(Required(value)).image, QZ_ERROR_NOT_AN_IMAGE);
}

QzRect HostRectangle(QzHostHandle handle) {
  constexpr int32_t kWholeExtent = 0x7FFFFFFF;
  int32_t values[4] = {0, 0, kWholeExtent, kWholeExtent};
  if (handle && *handle) {
    int32_t count = 0;
    std::memcpy(&count, *handle, sizeof count);
    const size_t given = static_cast<size_t>(std::clamp(count, 0, 4));
    std::memcpy(values, *handle + sizeof count, given * sizeof(int32_t));
  }
  return {values[0], values[1], values[2], values[3]};
}

}  // namespace qz
