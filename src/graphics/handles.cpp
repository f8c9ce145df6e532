/*
 * Creates, configures and deletes the contexts and metafiles behind the public handles. Context
 * handles are used directly once checked for null, while metafile handles are also registered in a
 * locked set, so lookup and deletion accept only live ones. The metafile itself is shared, so a
 * caller of FindMetafile can go on using it after its handle is gone.
 */
#include "graphics/handles.h"

#include <mutex>
#include <set>

#include "core/guard.h"
#include "qzocore/status.h"

namespace qz {
namespace {

// The live metafile handles. The set exists only while it holds one, so nothing is left at unloading.
constinit std::mutex liveLock;
std::set<const QzMetafile*>* liveMetafiles = nullptr;

}  // namespace

DeviceContext& ContextOf(QzDC* handle) { return Required(handle).context; }

std::shared_ptr<const Metafile> FindMetafile(const QzMetafile* handle) {
  const std::scoped_lock lock(liveLock);
  // The search compares addresses only; the handle is not read until it is found.
  if (!handle || !liveMetafiles || !liveMetafiles->contains(handle)) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
  // The shared pointer is copied under the lock, so QzDeleteMetafile cannot free the handle during
  // the copy.
  return handle->metafile;
}

QzMetafile* NewMetafileHandle(Metafile metafile) {
  // Owned here until registered, so an exception from the set frees the handle.
  std::unique_ptr<QzMetafile> handle(new QzMetafile{std::make_shared<const Metafile>(std::move(metafile))});
  const std::scoped_lock lock(liveLock);
  if (!liveMetafiles) liveMetafiles = new std::set<const QzMetafile*>;
  liveMetafiles->insert(handle.get());
  return handle.release();
}

}  // namespace qz

using namespace qz;

int32_t QzCreateDC(void* pixels, int32_t width, int32_t height, int32_t lineBytes, QzDC** context) {
  return Guarded([&] {
    QzDC*& result = Required(context);
    NonNull(pixels);
    // Dividing avoids overflow in width * 4 and refuses negative line sizes. A width of 100 needs
    // 400 bytes; 399 / 4 is 99 and fails.
    if (width < 1 || height < 1 || lineBytes / 4 < width) throw QZ_ERROR_INVALID_PARAMETER;
    result = new QzDC(Surface{static_cast<uint8_t*>(pixels), width, height, lineBytes});
  });
}

void QzDeleteDC(QzDC* context) { delete context; }

int32_t QzSetDCMapping(QzDC* context, QzPoint windowOrigin, QzPoint windowExtent, QzPoint viewportOrigin,
                       QzPoint viewportExtent) {
  return Guarded([&] {
    DeviceContext& dc = ContextOf(context);
    // Checked before any setter runs, so a refused call leaves the mapping unchanged.
    if (windowExtent.x == 0 || windowExtent.y == 0 || viewportExtent.x == 0 || viewportExtent.y == 0) {
      throw QZ_ERROR_INVALID_PARAMETER;
    }
    // The mode must come first, because the extent setters ignore their values in the fixed modes.
    dc.SetMapMode(MapMode::kAnisotropic);
    dc.SetWindowOrigin(windowOrigin);
    dc.SetWindowExtent(windowExtent);
    dc.SetViewportOrigin(viewportOrigin);
    dc.SetViewportExtent(viewportExtent);
  });
}

int32_t QzSetDCClip(QzDC* context, const QzRect* clip) {
  return Guarded([&] {
    DeviceContext& dc = ContextOf(context);
    if (!clip) {
      dc.SetClip(std::nullopt);
      return;
    }
    // Equal edges pass and give an empty clip.
    if (clip->right < clip->left || clip->bottom < clip->top) throw QZ_ERROR_INVALID_PARAMETER;
    dc.SetClip(std::vector<PixelRect>{{clip->left, clip->top, clip->right, clip->bottom}});
  });
}

int32_t QzCreateMetafile(const void* bytes, size_t size, QzMetafile** metafile) {
  return Guarded([&] {
    QzMetafile*& result = Required(metafile);
    // Cleared first so that a later failure leaves the caller with null.
    result = nullptr;
    if (size > 0) NonNull(bytes);
    result = NewMetafileHandle(Metafile::FromBytes({static_cast<const uint8_t*>(bytes), size}));
  });
}

void QzDeleteMetafile(QzMetafile* metafile) {
  {
    const std::scoped_lock lock(liveLock);
    // Of two simultaneous deletions of one handle, only the one whose erase returns 1 goes on to
    // free it.
    if (!metafile || !liveMetafiles || liveMetafiles->erase(metafile) == 0) return;
    if (liveMetafiles->empty()) {
      delete liveMetafiles;
      liveMetafiles = nullptr;
    }
  }
  delete metafile;
}
