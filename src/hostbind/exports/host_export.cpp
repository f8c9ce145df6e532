#include "hostbind/exports/host_export.h"

#include "hostbind/sessions/sessions.h"

namespace qz {

Image& Resolved(const QzHostImage* value) {
  return Required(ResolveHostImage(Required(value)).image, QZ_ERROR_NOT_AN_IMAGE);
}

}  // namespace qz
