// What the handles of the public device-context interface stand for.
#pragma once

#include <memory>

#include "graphics/device_context.h"
#include "graphics/metafile/metafile.h"
#include "qzocore/device_context.h"

struct QzDC {
  explicit QzDC(const qz::Surface& surface) : context(surface) {}
  qz::DeviceContext context;
};

struct QzMetafile {
  std::shared_ptr<const qz::Metafile> metafile;
};

namespace qz {

// The context behind a handle; null gives QZ_ERROR_NULL_POINTER.
DeviceContext& ContextOf(QzDC* handle);

// The metafile behind a live handle of `QzCreateMetafile`; any other pointer gives
// QZ_ERROR_INVALID_METAFILE_HANDLE. The metafile stays valid when the handle is deleted meanwhile.
std::shared_ptr<const Metafile> FindMetafile(const QzMetafile* handle);

// A handle of a new metafile, live until `QzDeleteMetafile`.
QzMetafile* NewMetafileHandle(Metafile metafile);

}  // namespace qz
