// Handing an image's pixels to the host in place, as one of the host's external data references.
#include <array>
#include <cstring>
#include <optional>

#include "core/image/external_buffer.h"
#include "core/memory.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/helpers/external_buffers.h"
#include "hostbind/link/host_functions.h"
#include "qzocore/image_pixels.h"

namespace qz {
namespace {

constexpr uint32_t kImageToReferenceId = 662;

struct ElementKind {
  uint64_t size;
  uint32_t largestDimensions;
};

// By the high 16 bits of the format word.
constexpr std::array<ElementKind, 7> kElementKinds = {
    {{1, 3}, {2, 3}, {2, 3}, {4, 2}, {4, 3}, {8, 2}, {8, 2}}};

// What the library keeps for a reference: the image and the buffer that it marked. The image pointer is
// only ever checked against the registry, never read unlocked.
struct ReleaseRecord : Allocated {
  Image* image;
  void* buffer;
};

// The host's record of a reference, as the library fills it.
struct HostReference {
  ReleaseRecord* release;
  uint32_t dimensions;
  uint8_t* start;
  uint64_t rowsOrElements;
  uint64_t rowStepOrElementStep;
  uint64_t rowLength;
  uint64_t columnStep;
  uint64_t elementsPerPixel;
  uint64_t elementStep;
  uint8_t reserved[0x20];
  void (*releaseCallback)(void*);
};

static_assert(offsetof(HostReference, dimensions) == 0x08 && offsetof(HostReference, start) == 0x10 &&
                  offsetof(HostReference, elementStep) == 0x40 &&
                  offsetof(HostReference, releaseCallback) == 0x68,
              "the host's reference record");

struct Layout {
  uint32_t rowLength, lead, count, leadAfter, trail;
};

struct Steps {
  uint32_t x, y;
};

void ReleaseReference(void* field);

// Checks the request against the image in the order that decides which failure is reported, and describes
// the view. Nothing is changed.
struct View {
  uint8_t* start;
  Layout layout;
  uint64_t rows;
};

View DescribeView(Image& image, QzRect rect, bool withBorder, Steps steps, uint64_t elementSize,
                  uint32_t dimensions) {
  const int64_t W = image.width, H = image.height, B = image.border, L = image.lineWidth;
  uint32_t pixelBytes = 0;
  ThrowIfFailed(ImageBytesPerPixel(&image, &pixelBytes));
  const int64_t P = pixelBytes;
  const auto E = static_cast<int64_t>(elementSize);
  const int64_t SX = steps.x, SY = steps.y;

  int64_t left = std::min<int64_t>(std::max(rect.left, 0), W);
  int64_t top = std::min<int64_t>(std::max(rect.top, 0), H);
  const int64_t right = std::min<int64_t>(std::max<int64_t>(rect.right, left), W);
  const int64_t bottom = std::min<int64_t>(std::max<int64_t>(rect.bottom, top), H);
  const int64_t w = right - left, h = bottom - top;
  const bool lines = dimensions == 1;

  if (w == 0) throw QZ_ERROR_INVALID_RECTANGLE_WIDTH;
  if (h == 0) throw QZ_ERROR_INVALID_RECTANGLE_HEIGHT;
  if (lines && w != W) throw QZ_ERROR_INVALID_RECTANGLE_WIDTH;
  if (SX == 0) throw QZ_ERROR_INVALID_X_STEP;
  if (SY == 0) throw QZ_ERROR_INVALID_Y_STEP;
  if (w % SX != 0) throw QZ_ERROR_INVALID_X_STEP;
  if (h % SY != 0) throw QZ_ERROR_INVALID_Y_STEP;
  if ((withBorder || lines) && B % SX != 0) throw QZ_ERROR_INVALID_X_STEP;
  const int64_t pad = L - 2 * B - w;
  if (lines && pad % SX != 0) throw QZ_ERROR_INVALID_X_STEP;
  if ((withBorder && B % SY != 0) || (lines && SY != 1)) throw QZ_ERROR_INVALID_Y_STEP;
  if ((w * P) % E != 0) throw QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE;
  if ((withBorder || lines) && (B * P) % E != 0) throw QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE;
  if (lines && (pad * P) % E != 0) throw QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE;
  if (dimensions == 3 && (P % E != 0 || P / E < 2)) throw QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE;
  if (SX > 1 && dimensions < 3 && P != E) throw QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE;

  void* origin = nullptr;
  ThrowIfFailed(GetImagePixel(&image, 0, 0, &origin));
  uint8_t* start = static_cast<uint8_t*>(origin) + (top * L + left) * P;
  int64_t lead = 0;
  if (withBorder) {
    start -= (L + 1) * B * P;
    lead = B / SX;
  } else if (lines) {
    start -= B * P;
    lead = B / SX;
  }
  int64_t count = w / SX;
  int64_t trail = lines ? pad / SX : 0;
  if (dimensions < 3) {
    lead = lead * P / E;
    count = count * P / E;
    trail = trail * P / E;
  }
  const auto word = [](int64_t value) { return static_cast<uint32_t>(value); };
  return {start,
          {word(count + 2 * lead + trail), word(lead), word(count), word(lead), word(trail)},
          static_cast<uint64_t>((withBorder ? h + 2 * B : h) / SY)};
}

void FillReference(HostReference& reference, const Image& image, const View& view, Steps steps,
                   uint64_t elementSize, uint32_t dimensions) {
  uint32_t pixelBytes = 0;
  ImageBytesPerPixel(&image, &pixelBytes);
  reference.dimensions = dimensions;
  reference.start = view.start;
  if (dimensions == 1) {
    reference.rowsOrElements = view.rows * view.layout.rowLength;
    reference.rowStepOrElementStep = steps.x * elementSize;
  } else {
    reference.rowsOrElements = view.rows;
    reference.rowStepOrElementStep = uint64_t(image.lineWidth) * steps.y * pixelBytes;
    reference.rowLength = view.layout.rowLength;
    if (dimensions == 2) {
      reference.columnStep = steps.x * elementSize;
    } else {
      reference.columnStep = uint64_t{steps.x} * pixelBytes;
      reference.elementsPerPixel = pixelBytes / elementSize;
      reference.elementStep = elementSize;
    }
  }
  reference.releaseCallback = ReleaseReference;
}

void ReleaseReference(void* field) { PX_HBKTReleaseCallback(field); }

}  // namespace
}  // namespace qz

using namespace qz;

void PX_ImageToHBKT(QzHostImage* value, QzHostHandle rect, int32_t includeBorder, const uint32_t* steps,
                    uint32_t format, uint32_t* reference, uint32_t* layout, QzErrorCluster* error) {
  HostExport(error, kImageToReferenceId, [&] {
    Image& image = Resolved(value);
    const QzRect area = HostRectangle(rect);
    HeldImages held(Exclusive(&image));
    const Steps step{NonNull(steps)[0], steps[1]};
    NonNull(layout);
    const uint32_t kind = format >> 16;
    const uint32_t dimensions = format & 0xFFFF;
    if (kind >= kElementKinds.size() || dimensions == 0 ||
        dimensions > kElementKinds[kind].largestDimensions) {
      throw QZ_ERROR_UNSUPPORTED_REFERENCE_DATA_TYPE;
    }
    const uint64_t elementSize = kElementKinds[kind].size;
    const View view = DescribeView(image, area, includeBorder != 0, step, elementSize, dimensions);

    void* record = nullptr;
    ThrowIfFailed(HostCall<kHBKTCreateReference>(NonNull(reference), &record));
    if (!record) throw QZ_ERROR_OUT_OF_MEMORY;
    auto& hostRecord = *static_cast<HostReference*>(record);
    const int32_t made = StatusOf([&] { hostRecord.release = new ReleaseRecord{{}, &image, image.buffer}; });
    if (made != QZ_OK) {
      HostCall<kHBKTReleaseRef>(*reference);
      throw QZ_ERROR_OUT_OF_MEMORY;
    }
    std::memcpy(layout, &view.layout, sizeof view.layout);
    FillReference(hostRecord, image, view, step, elementSize, dimensions);
    IncrementExternalCount(image);
    return held.Release();
  });
}

// The mark goes from the image if it is still the one that was marked; otherwise the buffer waits among the
// deferred ones for this very release.
void PX_HBKTReleaseCallback(void* field) {
  if (!field) return;
  ReleaseRecord* release = nullptr;
  std::memcpy(&release, field, sizeof release);
  if (!release) return;
  PX_SetThreadCore(1);
  StatusOf([&] {
    LockObjectsArray set[] = {Exclusive(release->image)};
    const bool held = StatusOf([&] { LockImageSet(set); }) == QZ_OK;
    if (held && release->image->buffer == release->buffer) {
      DecrementExternalCount(*release->image);
    } else {
      ReleaseExternalBufferReference(release->buffer);
    }
    if (held) UnlockSet(set);
  });
  std::memset(field, 0, sizeof release);
  delete release;
}
