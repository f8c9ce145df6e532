// The host's doors to the later movie generations: AVI sessions behind "QUORAVI" refnums, and the names of
// the codecs that they write with.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "avi/codecs/codec_catalogue.h"
#include "core/host_array.h"
#include "core/string_array.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/movies/avi_refnums.h"
#include "hostbind/sessions/sessions.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/movies.h"

namespace qz {
namespace {

using avi::AviBackEnd;
using avi::AviRefnum;
using avi::AviRefnumTypeTag;

constexpr uint32_t kSessionReadMode = 0;
constexpr uint32_t kSessionWriteMode = 1;

// The image that codec names are offered for when the caller gives none.
constexpr ImageType kDefaultNamesType = QZ_IMAGE_U8;
constexpr uint32_t kDefaultNamesWidth = 640;
constexpr uint32_t kDefaultNamesHeight = 480;
constexpr uint32_t kDefaultNamesBitDepth = 10;

LockObjectsArray SessionEntry(AviRefnum& session) { return Exclusive(&session, AviRefnumTypeTag); }

// Runs `work` with every element of `set` held. An unlock that fails is reported when the work did not.
template <class Work>
void WithHeld(std::span<LockObjectsArray> set, Work&& work) {
  LockSet(set);
  const int32_t status = StatusOf(work);
  const int32_t unlocked = UnlockSet(set);
  ThrowIfFailed(status);
  ThrowIfFailed(unlocked);
}

// A session, registered with the host before it is opened, so that a failed open still has a refnum that
// closes it.
void MakeSession(uint64_t* refnum, const char* fileName, uint32_t mode, uint32_t framesPerSecond,
                 const char* codec, int32_t quality, uint32_t backEnd) {
  // No place for the refnum is no session.
  AviRefnum& session = NewAviRefnum(Required(refnum, QZ_ERROR_INVALID_AVI_SESSION));
  ThrowIfFailed(session.Open(fileName, mode, framesPerSecond, codec, quality, backEnd));
}

// Names of the installed compressors replace what the array held.
void GetVfwCodecNames(uint32_t type, uint32_t width, uint32_t height, uint32_t bitDepth,
                      Array1D_struct& array) {
  const std::vector<std::string> names = avi::GetVfwCodecNameList(type, width, height, bitDepth);
  SetHostStringArrayCount(array, names.size());
  for (size_t i = 0; i < names.size(); ++i) SetHostStringArrayElement(array, i, names[i]);
}

// Names of the own codecs follow what the array held.
void GetOwnCodecNames(uint32_t type, uint32_t bitDepth, Array1D_struct& array) {
  const std::vector<std::string_view> names = avi::GetOwnCodecNameList(type, bitDepth);
  if (names.empty()) return;
  const uint64_t held = HostArraySize(array);
  ResizeHostStringArray(array, held + names.size());
  for (size_t i = 0; i < names.size(); ++i) SetHostStringArrayElement(array, held + i, names[i]);
}

// One step of the name lists; a failure leaves the array empty.
template <class Step>
void FillNames(QzHostHandle names, Step&& step) {
  Array1D_struct array = HostArray<Array1D_struct>(NonNull(names, QZ_ERROR_MEMORY));
  const int32_t status = StatusOf([&] { step(array); });
  if (status != QZ_OK) {
    StatusOf([&] { ResizeHostStringArray(array, 0); });
    throw static_cast<KPLIBError_enum>(status);
  }
}

struct NamesImage {
  uint32_t type = kDefaultNamesType;
  uint32_t width = kDefaultNamesWidth;
  uint32_t height = kDefaultNamesHeight;
  uint32_t bitDepth = kDefaultNamesBitDepth;
};

// The caller's image, read under a shared hold, where it has pixels; else the defaults.
NamesImage NamesImageOf(const QzHostImage* value) {
  NamesImage asked;
  if (!value) return asked;
  Image* image = ResolveHostImage(*value).image;
  if (!image) return asked;
  HeldImages held(Shared(image, GetImageThreadSafeObjectId()));
  if (image->width != 0 && image->height != 0) {
    asked = {image->pixelType, static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height), 0};
    // Types without a bit depth report a failure here, which does not matter to them.
    GetBitDepth(image, &asked.bitDepth);
  }
  ThrowIfFailed(held.Release());
  return asked;
}

}  // namespace
}  // namespace qz

using namespace qz;

void PX_AviMovieOpen2(uint64_t* refnum, const char* fileName, int32_t backEnd, QzErrorCluster* error) {
  HostExport(error, kAvi2OpenId, [&] {
    MakeSession(refnum, fileName, kSessionReadMode, 0, "", -1, static_cast<uint32_t>(backEnd));
  });
}

void PX_AviMovieCreate3(uint64_t* refnum, const char* fileName, uint32_t framesPerSecond,
                        const char* codecName, int32_t quality, QzErrorCluster* error) {
  HostExport(error, kAvi2CreateId, [&] {
    const std::string_view codec = codecName ? codecName : "";
    const AviBackEnd backEnd = codec.find(avi::kOwnCodecMark) != std::string_view::npos
                                   ? AviBackEnd::kCodecLibrary
                                   : AviBackEnd::kSystem;
    MakeSession(refnum, fileName, kSessionWriteMode, framesPerSecond, codec.data(), quality,
                static_cast<uint32_t>(backEnd));
  });
}

void PX_AviMovieWriteFrame(const uint64_t* refnum, QzHostImage* value, QzErrorCluster* error) {
  HostExport(error, kAvi2WriteFrameId, [&] {
    Image& image = Resolved(value);
    AviRefnum& session = AviSessionOf(refnum);
    std::array set{Shared(&image, GetImageThreadSafeObjectId()), SessionEntry(session)};
    WithHeld(set, [&] { session.WriteFrame(image); });
  });
}

void PX_AviMovieGetFrame3(const uint64_t* refnum, QzHostImage* value, uint32_t frame, QzErrorCluster* error) {
  HostExport(error, kAvi2ReadFrameId, [&] {
    Image& image = Resolved(value);
    AviRefnum& session = AviSessionOf(refnum);
    std::array set{Exclusive(&image, GetImageThreadSafeObjectId()), SessionEntry(session)};
    WithHeld(set, [&] { session.ReadFrame(image, frame, nullptr); });
  });
}

void PX_AviMovieInfo2(const uint64_t* refnum, uint32_t* width, uint32_t* height, uint32_t* imageType,
                      uint32_t* frameCount, uint32_t* framesPerSecond, QzHostHandle* codecName,
                      QzErrorCluster* error) {
  HostExport(error, kAvi2GetInfoId, [&] {
    AviRefnum& session = AviSessionOf(refnum);
    std::array set{SessionEntry(session)};
    WithHeld(set, [&] {
      StoreIfWanted(width, session.width);
      StoreIfWanted(height, session.height);
      StoreIfWanted(imageType, session.imageType);
      StoreIfWanted(frameCount, session.frameCount);
      StoreIfWanted(framesPerSecond, session.framesPerSecond);
      if (session.codecName.size() > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
      SetHostString(&Required(codecName), session.codecName);
    });
  });
}

void PX_AviMovieClose2(const uint64_t* refnum, QzErrorCluster* error) {
  PX_SetThreadCore(kHostThreadCore);
  // Closing comes first: a chain of calls that failed earlier still releases its sessions. The session is
  // not locked; it must not be closed while another call uses it.
  const int32_t status = Guarded([&] {
    AviRefnum& session = AviSessionOf(refnum);
    if (!IsThreadSafeObject(&session, AviRefnumTypeTag)) throw QZ_ERROR_INVALID_AVI_SESSION;
    RemoveAviHostRefnum(session);
    // The file is completed here rather than by the destructor, so that a failure is reported.
    const int32_t finished = StatusOf([&] { session.FinishWriting(); });
    DestroyThreadSafeObject(&session);
    ThrowIfFailed(finished);
  });
  if (!error || error->status == 0) ReportToCluster(status, error, kAvi2CloseId);
}

void PX_AviMovieGetFilterNames2(QzHostImage* value, uint32_t backEnd, QzHostHandle names,
                                QzErrorCluster* error) {
  HostExport(error, kAvi2GetCodecNamesId, [&] {
    if (backEnd > static_cast<uint32_t>(AviBackEnd::kCodecLibrary)) throw QZ_ERROR_INVALID_CODEC_SOURCE;
    const NamesImage asked = NamesImageOf(value);
    if (backEnd != static_cast<uint32_t>(AviBackEnd::kCodecLibrary)) {
      FillNames(names, [&](Array1D_struct& array) {
        GetVfwCodecNames(asked.type, asked.width, asked.height, asked.bitDepth, array);
      });
    }
    if (backEnd != static_cast<uint32_t>(AviBackEnd::kSystem)) {
      FillNames(names, [&](Array1D_struct& array) { GetOwnCodecNames(asked.type, asked.bitDepth, array); });
    }
  });
}

int32_t PX_AviClose(uint64_t session) {
  return Guarded([&] {
    // The registry destroys an object of any type, so the type is checked first.
    void* object = reinterpret_cast<void*>(session);
    if (IsThreadSafeObject(object, AviRefnumTypeTag)) ThrowIfFailed(DestroyThreadSafeObject(object));
  });
}
