// The host's doors to the first generation's movie sessions.
#include <cstring>
#include <memory>
#include <vector>

#include "avi/first_generation/sessions.h"
#include "core/host_array.h"
#include "core/string_array.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/memory.h"
#include "qzocore/movies.h"

namespace qz {

int32_t CloseMovieCallback(void* session);

namespace {

void RegisterCleanup(int32_t session) {
  ThrowIfFailed(SetCleanupProc(&CloseMovieCallback, static_cast<uint64_t>(session)));
}

// The id's destination is asked for first: a session opened for nobody could never be closed.
void Open(const char* fileName, uint32_t* session, bool registerCleanup) {
  uint32_t& out = Required(session);
  int32_t id = 0;
  const int32_t status = imgDShowMovieOpen(&id, fileName);
  out = static_cast<uint32_t>(id);
  ThrowIfFailed(status);
  if (registerCleanup) RegisterCleanup(id);
}

void Create(const char* fileName, const char* filterName, int32_t quality, uint32_t framesPerSecond,
            uint32_t* session, int32_t hasText, uint32_t largestTextSize, bool registerCleanup) {
  uint32_t& out = Required(session);
  int32_t id = 0;
  const int32_t status = imgDShowOutMovieCreate(&id, fileName, filterName, quality, framesPerSecond, hasText,
                                                largestTextSize, 1);
  out = static_cast<uint32_t>(id);
  ThrowIfFailed(status);
  if (registerCleanup) RegisterCleanup(id);
}

}  // namespace
}  // namespace qz

using namespace qz;

void PX_AviMovieOpen(const char* fileName, uint32_t* session, QzErrorCluster* error) {
  HostExport(error, kAviOpenId, [&] { Open(fileName, session, true); });
}

void Priv_AviMovieOpen(const char* fileName, uint32_t* session, int32_t registerCleanup,
                       QzErrorCluster* error) {
  HostExport(error, kAviOpenId, [&] { Open(fileName, session, registerCleanup != 0); });
}

void PX_AviMovieCreate(const char* fileName, const char* filterName, uint32_t framesPerSecond,
                       uint32_t* session, int32_t hasText, uint32_t largestTextSize, QzErrorCluster* error) {
  HostExport(error, kAviCreateId, [&] {
    Create(fileName, filterName, -1, framesPerSecond, session, hasText, largestTextSize, true);
  });
}

void PX_AviMovieCreate2(const char* fileName, const char* filterName, int32_t quality,
                        uint32_t framesPerSecond, uint32_t* session, int32_t hasText,
                        uint32_t largestTextSize, QzErrorCluster* error) {
  HostExport(error, kAviCreateId, [&] {
    Create(fileName, filterName, quality, framesPerSecond, session, hasText, largestTextSize, true);
  });
}

void Priv_AviMovieCreate(const char* fileName, const char* filterName, int32_t quality,
                         uint32_t framesPerSecond, uint32_t* session, int32_t hasText,
                         uint32_t largestTextSize, int32_t registerCleanup, QzErrorCluster* error) {
  HostExport(error, kAviCreateId, [&] {
    Create(fileName, filterName, quality, framesPerSecond, session, hasText, largestTextSize,
           registerCleanup != 0);
  });
}

void PX_AviMovieGetFrame2(const uint32_t* session, uint32_t frame, uint32_t stopOffset, QzHostImage* value,
                          QzHostHandle text, QzErrorCluster* error) {
  HostExport(error, kAviReadFrameId, [&] {
    Image& image = Resolved(value);
    Array1D_struct bytes{};
    ThrowIfFailed(PX_HandleToArray1D(&bytes, text));
    HeldImages held(Exclusive(&image));
    ThrowIfFailed(
        imgDShowGetFrame(static_cast<int32_t>(Required(session)), frame, stopOffset, &bytes, &image));
    return held.Release();
  });
}

void PX_AviMovieGetFrame(const uint32_t* session, uint32_t frame, QzHostImage* image, QzHostHandle text,
                         QzErrorCluster* error) {
  PX_AviMovieGetFrame2(session, frame, 0, image, text, error);
}

void PX_AviMovieInfo(const uint32_t* session, uint32_t* width, uint32_t* height, uint32_t* imageType,
                     uint32_t* frameCount, uint32_t* framesPerSecond, QzHostHandle* filterName,
                     int32_t* hasText, QzErrorCluster* error) {
  HostExport(error, kAviInfoId, [&] {
    char* name = nullptr;
    ThrowIfFailed(imgDShowGetInfo(static_cast<int32_t>(Required(session)), width, height,
                                  reinterpret_cast<int32_t*>(imageType), frameCount, framesPerSecond, &name,
                                  hasText, nullptr));
    const std::unique_ptr<char, decltype(&DisposeMemory)> owned(name, DisposeMemory);
    SetHostString(&Required(filterName), name);
  });
}

void PX_AviMoviePutFrame(const uint32_t* session, uint32_t ignored, QzHostHandle text, QzHostImage* value,
                         QzErrorCluster* error) {
  HostExport(error, kAviWriteFrameId, [&] {
    Image& image = Resolved(value);
    const std::string_view bytes = HostStringText(text);
    HeldImages held(Shared(&image));
    const int32_t id = static_cast<int32_t>(Required(session));
    const int32_t status = imgDShowOutMoviePutFrame(Required(session), ignored, bytes.data(),
                                                    static_cast<uint32_t>(bytes.size()), &image);
    // A session that ended at its first frame must not be closed by the host later: its id may be another's.
    if (status != QZ_OK && !avi::IsWriteSessionOpen(id))
      RemoveCleanupProc(&CloseMovieCallback, static_cast<uint64_t>(id));
    ThrowIfFailed(status);
    return held.Release();
  });
}

void PX_AviMovieClose(const uint32_t* session, QzErrorCluster* error) {
  PX_SetThreadCore(kHostThreadCore);
  // Closing comes first: a chain of calls that failed earlier still releases its sessions.
  const int32_t status =
      Guarded([&] { ThrowIfFailed(imgDShowClose(static_cast<int32_t>(Required(session)), 0)); });
  if (!error || error->status == 0) ReportToCluster(status, error, kAviCloseId);
}

void PX_AviMovieGetFilterNames(QzHostHandle names, QzErrorCluster* error) {
  HostExport(error, kAviGetFilterNamesId, [&] {
    char** list = nullptr;
    int32_t count = 0;
    ThrowIfFailed(GetCompressionFilterNames(&list, &count));
    std::vector<std::unique_ptr<char, decltype(&DisposeMemory)>> owned;
    for (int32_t i = 0; i < count; ++i) owned.emplace_back(list[i], DisposeMemory);
    const std::unique_ptr<char*, decltype(&DisposeMemory)> ownedList(list, DisposeMemory);
    Array1D_struct array = HostArray<Array1D_struct>(NonNull(names, QZ_ERROR_MEMORY));
    const int32_t status = StatusOf([&] {
      SetHostStringArrayCount(array, static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) SetHostStringArrayElement(array, static_cast<size_t>(i), list[i]);
    });
    if (status != QZ_OK) {
      StatusOf([&] { ResizeHostStringArray(array, 0); });
      throw static_cast<KPLIBError_enum>(status);
    }
  });
}
