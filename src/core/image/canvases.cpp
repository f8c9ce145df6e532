/*
 * Keeps a list of canvases with their callbacks for an image and calls them when told that it has
 * changed. The list is created with the first canvas and deleted with the last, so a null pointer
 * stands for no listeners. The external callback is kept apart, in the image's attributes.
 */
#include "core/image/canvases.h"

#include <algorithm>

#include "core/guard.h"
#include "core/memory.h"

struct QzCanvasList : qz::Allocated {
  struct Listener {
    uint64_t canvas;
    CanvasCallback callback;
  };
  qz::Vector<Listener> listeners;
};

namespace qz {

void NotifyCanvases(Image& image) {
  if (image.canvases) {
    // The loop runs over a copy, because a callback may delist canvases and so change or delete
    // the list itself. A canvas delisted midway is still called in this round.
    const auto listeners = image.canvases->listeners;
    for (const auto& [canvas, callback] : listeners) callback(canvas);
  }
  if (image.attributes->canvasCallback) image.attributes->canvasCallback(&image);
}

void DeleteCanvasList(Image& image) noexcept { delete std::exchange(image.canvases, nullptr); }

}  // namespace qz

using namespace qz;

int32_t ListCanvas(Image* image, uint64_t canvas, CanvasCallback callback) {
  return Guarded([&] {
    const QzCanvasList::Listener listener{canvas, NonNull(callback)};
    if (!Required(image).canvases) image->canvases = new QzCanvasList;
    auto& listeners = image->canvases->listeners;
    // A canvas is listed once: listing it again, even with another callback, changes nothing and
    // still succeeds.
    if (std::ranges::count(listeners, canvas, &QzCanvasList::Listener::canvas) == 0)
      listeners.push_back(listener);
  });
}

int32_t DelistCanvas(Image* image, uint64_t canvas) {
  return Guarded([&] {
    if (!Required(image).canvases) return;
    std::erase_if(image->canvases->listeners,
                  [&](const auto& listener) { return listener.canvas == canvas; });
    if (image->canvases->listeners.empty()) DeleteCanvasList(*image);
  });
}

int32_t SetExternalCanvasCallback(Image* image, ExternalCanvasCallback callback) {
  return Guarded([&] { Required(image).attributes->canvasCallback = callback; });
}

int32_t RemoveExternalCanvasCallback(Image* image) { return SetExternalCanvasCallback(image, nullptr); }
