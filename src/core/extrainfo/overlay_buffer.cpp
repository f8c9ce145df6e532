// The overlays of an image as one block, for remote image records.
#include <cstdlib>
#include <cstring>

#include "core/com/object.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "qzocore/settings.h"

namespace qz {
namespace {

struct RpcBufferDeleter {
  void operator()(uint8_t* block) const { std::free(block); }
};

void SaveOverlays(Image& image, uint8_t*& data, uint32_t& size) {
  const ImageExtraInfo611* entry = FindExtraInfoEntry(image, CLSID_ImOverlayExtraInfo);
  if (!entry || !entry->object) return;
  const auto object = ComPtr<IImageExtraInfo>::Share(entry->object);
  uint32_t payload = 0;
  ThrowIfFailedResult(object->GetSize(&payload, 1));
  if (payload == 0) return;
  const uint32_t total = CheckedCast<uint32_t>(uint64_t{payload} + 4, QZ_ERROR_CONTAINER_LIMIT_INT32);
  // Four bytes more than the form needs, as the receivers have always been given.
  std::unique_ptr<uint8_t, RpcBufferDeleter> buffer(
      static_cast<uint8_t*>(AllocateRPCBuffer(uint64_t{total} + 4)));
  if (!buffer) throw QZ_ERROR_OUT_OF_MEMORY;
  uint32_t version = 0;
  ThrowIfFailedResult(object->GetVersion(&version, 1));
  std::memcpy(buffer.get(), &version, sizeof version);
  uint8_t* end = buffer.get() + 4;
  ThrowIfFailedResult(object->Save(&image, buffer.get() + 4, &end));
  if (end != buffer.get() + total) throw QZ_ERROR_SYSTEM;
  data = buffer.release();
  size = total;
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t SaveImageOverlay(Image* image, uint8_t** data, uint32_t* size) {
  return Guarded([&] {
    // Other modules take a saved overlay as the sign that display windows run on a thread of their own.
    SetSeparateWindowThread(1);
    uint8_t*& out = Required(data);
    uint32_t& outSize = Required(size);
    out = nullptr;
    outSize = 0;
    SaveOverlays(Required(image), out, outSize);
  });
}

void* AllocateRPCBuffer(uint64_t size) { return std::malloc(size); }

void FreeRPCBuffer(void* block) { std::free(block); }
