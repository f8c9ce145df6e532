/// Extra information: objects that an image carries beside its pixels, each under the class id of its class.
///
/// The chain belongs to its image: it is copied with the image (`DuplicateImage`, `CopyAttributes`), moves
/// with the pixels (`SwapImages`) and dies with the image. An entry that is marked for disposal goes when the
/// image's last exclusive hold ends. Callers hold the image's lock: exclusively to change the chain, shared
/// to look into it. <qzocore/extra_info.hpp> has the interfaces that objects implement.
#pragma once

#include <stdbool.h>

#include "qzocore/com.h"
#include "qzocore/image.h"

QZ_BEGIN_C

#ifdef __cplusplus
struct IImageExtraInfo;
struct ImageExtraInfo;
namespace Oculon {
class PropertyExchange;
}
typedef Oculon::PropertyExchange QzPropertyExchange;
#else
typedef struct IImageExtraInfo IImageExtraInfo;
typedef struct ImageExtraInfo ImageExtraInfo;
typedef struct QzPropertyExchange QzPropertyExchange;
#endif

/// Classes of extra information. Only the overlays are implemented here; modules serve the others.
QZ_API extern const GUID CLSID_AIMGradingExtraInfo;
QZ_API extern const GUID CLSID_BinocularStereoExtraInfo;
QZ_API extern const GUID CLSID_BrowserExtraInfo;
QZ_API extern const GUID CLSID_CalibrationExtraInfo;
QZ_API extern const GUID CLSID_CalibrationExtraInfo2;
QZ_API extern const GUID CLSID_ClassificationExtraInfo;
QZ_API extern const GUID CLSID_GM2DMultipleTemplateExtraInfo;
QZ_API extern const GUID CLSID_ImOverlayExtraInfo;
QZ_API extern const GUID CLSID_InspectionExtraInfo;
QZ_API extern const GUID CLSID_ParticleEncodingExtraInfo;
QZ_API extern const GUID CLSID_PatternMatchingExtraInfo;

QZ_API extern const GUID IID_IImageExtraInfo;
QZ_API extern const GUID IID_IImageExtraInfo2;
QZ_API extern const GUID IID_IMergeOverlay;

/// The kinds of `IsOculonInfoPresent` and `RemoveOculonInfo`.
typedef enum OculonInfoType QZ_BASE_UINT32 {
  QZ_INFO_ALL = 0,  ///< Pattern matching, calibration and overlays.
  QZ_INFO_PATTERN_MATCHING = 1,
  QZ_INFO_CALIBRATION = 2,
  QZ_INFO_OVERLAYS = 3,
} OculonInfoType;

/// Content bits of `GetAllOculonInfoTypes` and `RemoveOculonInfo2`; modules' classes use other bits.
#define QZ_INFO_FLAG_OVERLAYS 0x02u
#define QZ_INFO_FLAG_CUSTOM_DATA 0x20u

/// Stores the entry of `classId`, or null. No reference is taken.
QZ_API int32_t FindExtraInfo(Image* image, const GUID* classId, ImageExtraInfo** entry);

/// Stores the object of `classId` with a reference for the caller, or null.
QZ_API int32_t GetExtraInfo(Image* image, const GUID* classId, IImageExtraInfo** object);

/// Attaches `object` under `classId`, in place of the class's present object, and tells it its image. A new
/// entry stands at the head of the chain; an existing one keeps its marks.
QZ_API int32_t SetExtraInfo(Image* image, const GUID* classId, IImageExtraInfo* object);

/// Marks the entry of `classId`, if there is one, for disposal at the next write; or takes the mark off.
QZ_API void ForceDisposeOnImageWrite(Image* image, const GUID* classId);
QZ_API void SuspendDisposeOnImageWrite(Image* image, const GUID* classId);

/// Marks the information of kind `type` (any of the three for QZ_INFO_ALL) for disposal at the next write,
/// and takes the mark off the other two kinds. A type above 3 is QZ_ERROR_UNSUPPORTED_OCULON_INFO_TYPE.
QZ_API int32_t RemoveOculonInfo(Image* image, uint32_t type);

/// Drops the content of every object whose bit is in `flags`; an object left without content is marked for
/// disposal at the next write, one with content is unmarked.
QZ_API int32_t RemoveOculonInfo2(Image* image, uint32_t flags);

/// Stores 1 if the image has information of kind `type` (any of the three for QZ_INFO_ALL), else 0.
QZ_API int32_t IsOculonInfoPresent(Image* image, int32_t type, int32_t* present);

/// ORs the content bits of every object into `*flags`, which it does not clear first.
QZ_API int32_t GetAllOculonInfoTypes(Image* image, uint32_t* flags);

/// Whether `object`'s newest version is at least `version`, and whether `a` >= `b`; both compare signed.
QZ_API bool IsModeVersionAtLeast(IImageExtraInfo* object, int32_t version);
QZ_API bool IsIntVersionAtLeast(int32_t a, int32_t b);

/// Stores the overlays as a block for `FreeRPCBuffer`: their version as 4 little-endian bytes, then their
/// saved form. An image without overlays gives null and 0. On failure, too, `*data` is null and `*size` 0.
QZ_API int32_t SaveImageOverlay(Image* image, uint8_t** data, uint32_t* size);

/// Blocks of the C heap, which a receiver of saved overlays or remote records frees.
QZ_API void* AllocateRPCBuffer(uint64_t size);
QZ_API void FreeRPCBuffer(void* block);

/// Saves `image` into, measures it for, or loads it from `exchange`: its type, size, border, pixels,
/// attributes, both extra-information blobs and its custom data. Loading reshapes the image; data of a newer
/// version is QZ_ERROR_DATA_TOO_NEW, damaged data QZ_ERROR_DATA_CORRUPTED.
QZ_API int32_t DoImagePropertyExchange(Image* image, QzPropertyExchange* exchange);

/// As `DoImagePropertyExchange`, for the parts whose bytes in `parts` are 1: [0] pixels and attributes,
/// [1] the second blob, [2] the first blob, [3] custom data. Loading needs the selection that saved.
QZ_API int32_t DoImagePropertyExchangeParam(Image* image, const uint8_t* parts, QzPropertyExchange* exchange);

QZ_END_C
