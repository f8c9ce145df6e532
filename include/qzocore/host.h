/// The host data-flow environment's side of the library, and the C environment's helpers.
///
/// The host passes its own data: handles of its memory manager, counted strings, error clusters and image
/// values that name sessions. The functions marked "dual" look at the calling thread's thread core
/// (<qzocore/environment.h>): the host helpers return QZ_ERROR_SYSTEM on a thread in the C environment, the
/// `TXR_` helpers on a thread in the host environment, and neither then changes anything.
///
/// The library finds the host's run-time module while it runs: the module given for the calling thread's slot
/// (`SetPXRTTLSIndex`), else the one given by `SetPXRTModule`, else the program itself if it exports
/// "gPXRTVersion" or "AZNewHandle", else an already loaded libpxrt.so, then libpxffrt.so. Until the first
/// `PX_SetThreadCore` of the process, an operation that needs a host without finding one returns
/// QZ_ERROR_NOT_INITIALIZED. After it, a missing host or host function ends the process with exit code 1
/// and a message on standard error.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/device_context.h"
#include "qzocore/image_files.h"

QZ_BEGIN_C

/// A handle of the host's memory manager: the address of its pointer to a block that the host may move.
typedef uint8_t** QzHostHandle;

/// The block of a host string: its length, then that many bytes without a terminator.
typedef struct QzHostString {
  int32_t length;
  uint8_t bytes[];
} QzHostString;

/// The record in which the host carries the first failure of a chain of calls. The host owns it.
typedef struct QzErrorCluster {
  uint8_t status;       ///< 1 once a failure is reported.
  int32_t code;         ///< The status of that failure.
  QzHostHandle source;  ///< A host string: the operation that failed, a line feed and two blanks.
} QzErrorCluster;

/// The host's value of an image. With a host that keeps sessions, `cookie` is the session's cookie (0 for
/// none); with an older host it is the QzHostHandle of a string that holds the image's name. `image` is
/// relied on only with an older host.
typedef struct QzHostImage {
  uint64_t cookie;
  Image* image;
} QzHostImage;

/// An image and its name, as the host's conversions exchange them.
typedef struct QzNamedImage {
  QzHostHandle name;
  Image* image;
} QzNamedImage;

static_assert(sizeof(QzErrorCluster) == 16 && offsetof(QzErrorCluster, source) == 8, "host layout");
static_assert(sizeof(QzHostImage) == 16 && sizeof(QzNamedImage) == 16, "host layout");

/// A procedure that the host runs when its program ends, with the argument it was registered with.
typedef int32_t (*QzCleanupProc)(void* argument);

// The environment switch

/// Enters the host environment: as `SetThreadCore`. The first call of the process also prepares the
/// library's side of the host, and leaves the calling thread with thread core 1 whatever `core` is.
QZ_API int32_t PX_SetThreadCore(uint32_t core);

/// 1 once the first `PX_SetThreadCore` of the process has prepared the host, else 0.
QZ_API uint32_t IsWirefold(void);

/// Dual. Turns corners {x1, y1, x2, y2} in either order into a rectangle {top, left, height, width}.
QZ_API int32_t TXR_CoordToRect_v2(int32_t* values);
/// Dual. Turns a rectangle {top, left, height, width} into corners {left, top, right, bottom}.
QZ_API int32_t TXR_RectToCoord_v2(int32_t* values);

/// Dual. The C environment keeps its own error bookkeeping: these return QZ_OK there and do nothing.
QZ_API int32_t TXR_GetLastError(void);
QZ_API int32_t TXR_SetErrorMode(void);
QZ_API int32_t TXR_GetErrorMode(void);
QZ_API int32_t TXR_GetLastErrorFunc(void);
QZ_API int32_t TXR_GetErrorText_v2(void);
/// Dual. Returns `code` in the C environment. `functionId` is not used.
QZ_API int32_t TXR_ProcessError(int32_t code, uint32_t functionId);

/// Dual. Makes the caller's `array` hold `data`: owned (freed and resized by the array) when `owned` is
/// non-zero, else a fixed buffer of `count` elements. Null data gives an empty array; a count of UINT32_MAX
/// with data is QZ_ERROR_MEMORY.
QZ_API int32_t TXR_PtrToArray1D_v2(Array1D_struct* array, void* data, uint32_t count, int32_t owned);
QZ_API int32_t TXR_PtrToArray2D_v2(Array2D_struct* array, void* data, uint32_t rows, uint32_t columns,
                                   int32_t owned);

/// Dual. Replaces the data pointer in `*slot` by a new record around it, as `TXR_PtrToArray1D_v2` makes it,
/// to be released with `DisposeArray1D` or `DisposeArray2D`.
QZ_API int32_t TXR_ChangeToInternalForm1D(void** slot, int32_t count, int32_t owned);
QZ_API int32_t TXR_ChangeToInternalForm2D(void** slot, int32_t rows, uint32_t columns, int32_t owned);

/// Stores 0 in the token.
QZ_API int32_t EnterAsyncCallback(uint64_t* token);
QZ_API int32_t LeaveAsyncCallback(void);

/// Dual. In the host environment they prepare and restore the host for a dialog of the caller's, if the
/// host offers that; in the C environment they do nothing. Both return QZ_OK.
QZ_API int32_t EnterModalDialog(void);
QZ_API int32_t LeaveModalDialog(void);

/// Dual. In the host environment they register (or remove) a procedure that the host runs with `argument`
/// when its program ends, if the host offers that; in the C environment they do nothing. Both return QZ_OK.
QZ_API int32_t SetCleanupProc(QzCleanupProc procedure, uint64_t argument);
QZ_API int32_t RemoveCleanupProc(QzCleanupProc procedure, uint64_t argument);

// The host's run-time module

/// Names the host's run-time module (a handle of `dlopen`, which the caller keeps open), or null for none.
/// Also performs the settings' one-time initialisation.
QZ_API int32_t SetPXRTModule(void* module);
QZ_API int32_t SetQZOcorePXRTModule(void* module);

/// Names a slot (a `pthread_key_t`) in which each thread may keep its own host module; UINT32_MAX for none.
/// Also performs the settings' one-time initialisation.
QZ_API int32_t SetPXRTTLSIndex(uint32_t key);
QZ_API int32_t SetQZOcorePXRTTLSIndex(uint32_t key);

/// Dual. Stores the address of the host's function `name`, or null and QZ_ERROR_NOT_INITIALIZED.
QZ_API int32_t PX_GetFunction_v2(const char* name, void** function);

// Error clusters

/// Dual. Records `code` as the last one. A failure goes into the cluster with the display name of
/// `functionId` (none for 0), and shows a message in error mode 0. Returns `code`.
QZ_API int32_t PX_ProcessError_v2(int32_t code, QzErrorCluster* cluster, uint32_t functionId);

/// Dual. As `PX_ProcessError_v2` with the caller's `name` (may be null), without recording anything.
QZ_API int32_t PX_ProcessErrorWithPBName(int32_t code, QzErrorCluster* cluster, const char* name);

/// Dual. With `set` non-zero: sets the error mode (0 shows a message for every failure, 1 and 2 none; more
/// is 2), and empties `flag` and `text`. With `set` 0: stores the low 16 bits of the last code in `flag`,
/// and the display name of the last failing function in `text` (empty after a success).
QZ_API int32_t PX_SetErrorMode(uint32_t mode, int32_t set, uint16_t* flag, QzHostHandle* text);

/// Enters the host environment and reports `code` under `name`, unless the cluster reports a failure
/// already.
QZ_API void PX_CreateErrorCluster(int32_t code, const char* name, QzErrorCluster* cluster);

// Host strings and arrays. All are dual.

/// Copies the host string `source` into `*destination`, which is made if null. A null source does nothing.
QZ_API int32_t PX_StringCopy_v2(QzHostHandle* destination, QzHostHandle source);
/// Makes `*destination` hold `length` bytes.
QZ_API int32_t PX_SetString_v2(QzHostHandle* destination, const void* bytes, uint32_t length);
/// Disposes of a host string; null is ignored.
QZ_API int32_t PX_DisposeString(QzHostHandle string);
/// Gives a null `*handle` a new, empty host block.
QZ_API int32_t PX_InitHandle(QzHostHandle* handle);

/// Stores the handle of a host-form record; a record without one is QZ_ERROR_MEMORY.
QZ_API int32_t PX_GetArray1DHandle(const Array1D_struct* array, QzHostHandle* handle);
QZ_API int32_t PX_GetArray2DHandle(const Array2D_struct* array, QzHostHandle* handle);

/// Makes `array` a host-form record that owns `handle`.
QZ_API int32_t PX_HandleToArray1D(Array1D_struct* array, QzHostHandle handle);
QZ_API int32_t PX_HandleToArray2D(Array2D_struct* array, QzHostHandle handle);

/// Makes `array` a host-form record that writes into the host's block `handle`, which stays the host's and
/// keeps its size.
QZ_API int32_t PX_HandleToBoundedArray1D(Array1D_struct* array, QzHostHandle handle);
QZ_API int32_t PX_HandleToBoundedArray2D(Array2D_struct* array, QzHostHandle handle);

/// Replaces the handle in `*slot` (may be null) by a new record that owns it.
QZ_API int32_t PX_ChangeToInternalForm1D(void** slot);
QZ_API int32_t PX_ChangeToInternalForm2D(void** slot);
/// Replaces the handle in `*slot` by a new bounded record around it.
QZ_API int32_t PX_ChangeToBoundedInternalForm1D(void** slot);
QZ_API int32_t PX_ChangeToBoundedInternalForm2D(void** slot);
/// As the two above, bounded when the model (which may be null) is bounded.
QZ_API int32_t PX_ChangeHandleToArray1DUsing1DModel(void** slot, const Array1D_struct* model);
QZ_API int32_t PX_ChangeHandleToArray1DUsing2DModel(void** slot, const Array2D_struct* model);
QZ_API int32_t PX_ChangeHandleToArray2DUsing1DModel(void** slot, const Array1D_struct* model);
QZ_API int32_t PX_ChangeHandleToArray2DUsing2DModel(void** slot, const Array2D_struct* model);

// Host image values and sessions

/// Dual. The image of a host value: the session's image; null for cookie 0; for the cookie of a recently
/// disposed image a marker that no lock accepts; for any other cookie the value's `image` field and
/// QZ_ERROR_NOT_AN_IMAGE. A host without sessions gives the `image` field and QZ_ERROR_NOT_INITIALIZED.
QZ_API int32_t PX_PXDTToKPImage(const QzHostImage* value, Image** image);

/// Dual. Registers `image` as a host session under the host string `name`; the value receives the cookie,
/// which the image keeps, so that disposing of it ends the session.
QZ_API int32_t PX_RegisterPXImage(QzHostImage* value, QzHostHandle name, Image* image);

/// Dual. Ends the session of the cookie at `cookie` (reads 8 bytes: a value or an image's cookie field).
QZ_API int32_t PX_UnregisterPXImage(uint64_t* cookie);

/// Dual. Stores in `*image` the image of the session `cookie`, if the host still has it under a name that
/// `name` begins with (or under any name, for a null `name`). Returns QZ_OK.
QZ_API int32_t SetUnflattenedImageDest(uint64_t cookie, const char* name, Image** image);

/// The image of a host value, and its name.
QZ_API int32_t PX_PXDTToImage(QzNamedImage* named, QzHostImage* value);
/// A host value for an image: a new session under its name, or with an older host the name and pointer.
QZ_API int32_t PX_ImageToPXDT(QzNamedImage* named, QzHostImage* value);

/// The callbacks of the host's image data type.
QZ_API int32_t PX_ImageDTOpen(uint64_t session, uint32_t* result);
QZ_API int32_t PX_ImageDTClose(uint64_t session);
QZ_API int32_t PX_ImageDTDuplicate(uint64_t session, uint64_t* copy);
QZ_API int32_t PX_ImageDTClassInfo(uint32_t method, QzHostHandle* name);

/// The host asks for a flattened image twice: with `*size` 0 for the byte count, which it receives in
/// `*size`, then with its byte string `*bytes` sized to it for the bytes, which go after the string's length.
/// The image is flattened with the flatten settings. A pointer that is no image is answered with nothing.
/// Both return QZ_OK: a fetch that fails writes the word 0x10000 at the start of the bytes.
QZ_API int32_t PX_ImageDTFlatten(Image* image, uint32_t* size, QzHostHandle* bytes);
/// As `PX_ImageDTFlatten`. Flags 0x1000 or 0x2000 flatten with the remote settings. With `start` and `end`
/// both non-zero, the control object of the keys (`start`, `end` - `start`) may name another image to
/// flatten (<qzocore/flatten.h>), and the call goes on for any `image`.
QZ_API int32_t PX_ImageDTFlatten2(Image* image, uint32_t* size, QzHostHandle* bytes, uint32_t flags,
                                  int32_t start, int32_t end);
/// Rebuilds `*image` from the flattened bytes in the host string `*bytes`. When that fails, `*image`
/// receives a new empty private U8 image instead. Returns QZ_OK.
QZ_API int32_t PX_ImageDTUnFlatten(Image** image, QzHostHandle* bytes);

// Image exports. Each leaves a cluster that reports a failure alone and does nothing else, locks the images
// that it works on for the whole call, and reports its outcome into the cluster.

/// Stores width and height.
QZ_API void PX_GetImageSize(QzHostImage* value, uint32_t* width, uint32_t* height, QzErrorCluster* error);
/// As `SetImageSize`.
QZ_API void PX_SetImageSize(QzHostImage* value, uint32_t width, uint32_t height, QzErrorCluster* error);
/// As `GetImageInfo`.
QZ_API void PX_GetImageInfo(QzHostImage* value, uint32_t* type, uint32_t* width, uint32_t* height,
                            uint32_t* infoWord, float* factorX, float* factorY, QzErrorCluster* error);
/// As `PX_GetImageInfo`, and the name (empty for none) into the host string `name`.
QZ_API void PX_GetImageInfo2(QzHostImage* value, uint32_t* type, uint32_t* width, uint32_t* height,
                             uint32_t* infoWord, float* factorX, float* factorY, QzHostHandle* name,
                             QzErrorCluster* error);
/// Stores the layout of the image, and unless `informationOnly` the address of pixel (x, y), which must lie
/// in the image (negative coordinates may reach into the border). `byteCount` is the bytes from that pixel
/// to the end of the buffer's last line. The address outlives the call's hold on the image.
QZ_API void PX_GetImagePixelPtr_v2(QzHostImage* value, void** address, int32_t x, int32_t y,
                                   uint16_t informationOnly, uint32_t* border, uint32_t* lineWidth,
                                   uint32_t* bytesPerPixel, int32_t* byteCount, QzErrorCluster* error);
/// Sets the bit depth to `*depth` when `set` is non-zero, else stores it there.
QZ_API void PX_ImageBitDepth2(QzHostImage* value, uint32_t set, uint32_t* depth, QzErrorCluster* error);
/// As `ReconstructImage`.
QZ_API void PX_ReconstructImage(QzHostImage* value, uint32_t type, uint32_t width, uint32_t height,
                                uint32_t border, uint32_t greedy, QzErrorCluster* error);
/// Makes the public image called `name`, or reuses it; an empty name makes an unnamed image that the host
/// disposes of when its program ends. Negative sizes count as 0. `value` receives the image.
QZ_API void PX_Create(QzHostHandle name, int32_t border, uint32_t type, int32_t width, int32_t height,
                      uint32_t greedy, QzHostImage* value, QzErrorCluster* error);
/// Disposes of the image, or of every public image when `all` is non-zero. Runs even when the cluster
/// reports a failure already, and then reports nothing.
QZ_API void PX_Dispose(QzHostImage* value, int32_t all, QzErrorCluster* error);
/// As `ConvertToArray` into the host array for the image's type (U8, I16, SGL; `_v2`: U8, U16, I16, SGL).
/// `rect` is a host array of up to four i32 {left, top, right, bottom}; what it lacks means the whole image.
QZ_API void PX_ImageToArray(QzHostImage* value, QzHostHandle rect, QzHostHandle u8, QzHostHandle i16,
                            QzHostHandle sgl, QzErrorCluster* error);
QZ_API void PX_ImageToArray_v2(QzHostImage* value, QzHostHandle rect, QzHostHandle u8, QzHostHandle u16,
                               QzHostHandle i16, QzHostHandle sgl, QzErrorCluster* error);
/// As `ColorImageToArray` into the host array: RGB32 and HSL32 images only (`_v2`: those into `colors32`,
/// RGBU64 into `colors64`).
QZ_API void PX_ColorImageToArray(QzHostImage* value, QzHostHandle rect, QzHostHandle colors,
                                 QzErrorCluster* error);
QZ_API void PX_ColorImageToArray_v2(QzHostImage* value, QzHostHandle rect, QzHostHandle colors32,
                                    QzHostHandle colors64, QzErrorCluster* error);
/// Time-bounded execution is no longer offered: these report QZ_ERROR_TIME_BOUNDED_EXECUTION_UNSUPPORTED.
QZ_API void PX_ImageToArray_Bounded(QzHostImage* value, QzHostHandle rect, QzHostHandle u8, QzHostHandle i16,
                                    QzHostHandle sgl, QzErrorCluster* error);
QZ_API void PX_ImageToArray_Bounded_v2(QzHostImage* value, QzHostHandle rect, QzHostHandle u8,
                                       QzHostHandle u16, QzHostHandle i16, QzHostHandle sgl,
                                       QzErrorCluster* error);
QZ_API void PX_ColorImageToArray_Bounded(QzHostImage* value, QzHostHandle rect, QzHostHandle colors,
                                         QzErrorCluster* error);
QZ_API void PX_ColorImageToArray_Bounded_v2(QzHostImage* value, QzHostHandle rect, QzHostHandle colors32,
                                            QzHostHandle colors64, QzErrorCluster* error);

/// As `CommonBayerDecode` from the image of `source` into that of `destination`, both locked for the call.
/// A destination that does not resolve is reported as such (QZ_ERROR_NOT_INITIALIZED with a host that keeps
/// no sessions); a source that does not resolve fails at its lock.
QZ_API void PX_BayerToRGB(QzHostImage* source, QzHostImage* destination, uint32_t pattern, uint32_t algorithm,
                          double blueGain, double greenGain, double redGain, QzErrorCluster* error);

/// As `ReadCustomData`, into the host string `bytes`, and the value's length into `size`.
QZ_API void PX_ReadCustomData(QzHostImage* value, const char* key, QzHostHandle bytes, uint32_t* size,
                              QzErrorCluster* error);
/// As `WriteCustomData` and `RemoveCustomData`, on a public image. The custom data is kept at the next write
/// of the pixels.
QZ_API void PX_WriteCustomData(QzHostImage* value, const char* key, const void* bytes, uint32_t size,
                               QzErrorCluster* error);
QZ_API void PX_RemoveCustomData(QzHostImage* value, const char* key, QzErrorCluster* error);
/// Writes the keys of a public image into the host array of strings `keys`, and their number.
QZ_API void PX_EnumerateCustomKeys(QzHostImage* value, QzHostHandle keys, uint32_t* count,
                                   QzErrorCluster* error);

// Image files, by the host

/// As `ReadImageAndOculonInfo` into a public image, with the palette into the host array `palette`. It may be
/// null only when `paletteWanted` is 0; a palette wanted into a null handle is QZ_ERROR_MEMORY.
/// The host arrays of the file exports below are required alike: an empty array means no palette.
QZ_API void PX_ReadImageAndOculonInfo(QzHostImage* value, const char* path, uint32_t paletteWanted,
                                      QzHostHandle palette, QzErrorCluster* error);
/// As `Common_WriteImageAndOculonInfo`, with the palette from the host array `palette`.
QZ_API void PX_WriteImageAndOculonInfo(QzHostImage* value, const char* path, QzHostHandle palette,
                                       QzErrorCluster* error);
/// The same file's bytes, into the host string `bytes`.
QZ_API void PX_WriteImageAndOculonInfoString(QzHostImage* value, QzHostHandle bytes, QzHostHandle palette,
                                             QzErrorCluster* error);
/// As `WriteImage`, with the palette from the host array `palette`, which is looked at before the image.
QZ_API void PX_WriteFile2(QzHostImage* value, const char* path, const char* typeName, QzHostHandle palette,
                          const uint32_t* options, QzErrorCluster* error);
/// Decodes the JPEG stream in the host string `bytes` into the image, as `Priv_ReadJPEGString_C` does.
QZ_API void Priv_ReadJPEGString(QzHostImage* value, QzHostHandle bytes, QzErrorCluster* error);
/// As `ReadImageString` into a public image, with the file's bytes in the host string `bytes` and the type
/// name into the host array `typeName` (may be null).
QZ_API void Priv_PX_ReadFileString(QzHostImage* value, QzHostHandle bytes, QzHostHandle typeName,
                                   QzErrorCluster* error);
/// As `GetFileStringInfo` on the bytes of the host string `bytes`.
QZ_API void Priv_PX_ReadFileStringInfo(QzHostHandle bytes, QzHostHandle typeName, uint32_t* dataFormat,
                                       uint32_t* imageType, uint32_t* width, uint32_t* height,
                                       QzFileCalibration* calibration, QzErrorCluster* error);
/// Registers the public image whose name the host string `name` holds as a session of `value`. A name of
/// no image is no failure, and leaves `value` alone.
QZ_API void Priv_PX_GetImageFromName(QzHostHandle name, QzHostImage* value, QzErrorCluster* error);

// Compression settings, by the host

/// As `FlattenImageCompression`; `_2` also gets or sets the unique-name option (`FlattenImageUniqifyName`)
/// when that succeeded.
QZ_API void PX_FlattenImageCompression(uint32_t* type, uint32_t* quality, uint32_t* flattenType, uint32_t set,
                                       QzErrorCluster* error);
QZ_API void PX_FlattenImageCompression2(uint32_t* type, uint32_t* quality, uint32_t* flattenType,
                                        uint32_t* uniqueName, uint32_t set, QzErrorCluster* error);
/// As `rpcImageCompression` and `RpcImageCompression2`.
QZ_API void PX_RPCImageCompression2(int32_t* type, void* parameters, uint32_t set, QzErrorCluster* error);
QZ_API void PX_RPCImageCompression3(int32_t* type, uint32_t* quality, uint32_t set, QzErrorCluster* error);

/// Hands the pixels of the image (within `rect`, with the border when `includeBorder` is non-zero, every
/// `steps[0]`-th column of every `steps[1]`-th row) to the host in place, as an external data reference that
/// the host makes in `*reference`. The high 16 bits of `format` are the element kind, the low 16 bits the
/// dimension count (1 to 3). `layout` receives {row length, lead, count, lead, trail}. While the reference
/// lives, the image's buffer is marked external; releasing it calls `PX_HBKTReleaseCallback`.
QZ_API void PX_ImageToHBKT(QzHostImage* value, QzHostHandle rect, int32_t includeBorder,
                           const uint32_t* steps, uint32_t format, uint32_t* reference, uint32_t* layout,
                           QzErrorCluster* error);
/// The host's call when it drops a reference: `field` holds what `PX_ImageToHBKT` stored at the start of the
/// host's record. The image loses the mark; the buffer of an image that is gone is freed with the last one.
QZ_API void PX_HBKTReleaseCallback(void* field);

/// The attributes of `PX_GetImageAttr` and `PX_SetImageAttr`.
typedef enum QzImageAttribute QZ_BASE_UINT32 {
  QZ_IMAGE_ATTRIBUTE_POINTER = 1,  ///< The image pointer itself (u64); get only.
  QZ_IMAGE_ATTRIBUTE_BORDER = 2,   ///< u32.
  QZ_IMAGE_ATTRIBUTE_SIZE = 3,     ///< Width and height (two i32, or two u32 to set).
  QZ_IMAGE_ATTRIBUTE_NAME = 4,     ///< Into the host string that the output designates; get only.
  QZ_IMAGE_ATTRIBUTE_TYPE = 5,     ///< u32; get only.
} QzImageAttribute;

/// Without a cluster: return the status, and on failure empty the host string `errorText`.
QZ_API int32_t PX_GetImageAttr(Image* image, uint32_t attribute, void* output, QzHostHandle* errorText);
QZ_API int32_t PX_SetImageAttr(Image* image, uint32_t attribute, const uint32_t* values,
                               QzHostHandle* errorText);

// Helpers for sibling modules, in either environment. A `Gen_` export with a host value enters the host
// environment, one with `TXR` the C environment, and the thread stays there.

/// The display text of a pixel type: "8 bits", "16 bits", "Float", "Complex", "RGB", "HSL", "RGB (U64)",
/// "16 bits (U16)", or "Unknown".
QZ_API const char* Gen_ImageTypeToText(int32_t type);

/// With `mark` non-zero: marks the image's buffer as relied on from outside and stores its address in
/// `*address`; an image that cannot be locked is refused. With `mark` 0: removes one mark from a registered
/// image. For an image that is gone, pass in `*address` the address that marking stored: the buffer waits
/// for its last mark and is then freed. The image is found by the registry alone, never read unless it is
/// registered, so `Gen_MarkExternalBufferTXR` may be given the pointer of a disposed image or any record.
QZ_API int32_t Gen_MarkExternalBuffer(QzHostImage* value, uint32_t mark, uint64_t* address);
QZ_API int32_t Gen_MarkExternalBufferTXR(Image* image, uint32_t mark, uint64_t* address);

/// Stores the number of marks of the image's buffer.
QZ_API int32_t Gen_GetExternalCount(QzHostImage* value, uint32_t* count);

/// Reconstructs the image (a negative border keeps its border; not while its buffer is marked), marks its
/// buffer, sets the bit depth, and stores the address of pixel (0, 0) and the line width in pixels.
QZ_API int32_t Gen_ReconstructImageAndMarkAsExternal(QzHostImage* value, uint32_t type, uint32_t width,
                                                     uint32_t height, int32_t border, uint32_t greedy,
                                                     uint32_t bitDepth, uint64_t* pixelAddress,
                                                     uint32_t* lineWidth);
QZ_API int32_t Gen_ReconstructImageAndMarkAsExternal2(QzHostImage* value, uint32_t type, uint32_t width,
                                                      uint32_t height, int32_t border, uint32_t greedy,
                                                      uint32_t bitDepth, uint32_t physicalMemory,
                                                      uint64_t* pixelAddress, uint32_t* lineWidth);
QZ_API int32_t Gen_ReconstructImageAndMarkAsExternal2TXR(Image* image, uint32_t type, uint32_t width,
                                                         uint32_t height, int32_t border, uint32_t greedy,
                                                         uint32_t bitDepth, uint32_t physicalMemory,
                                                         uint64_t* pixelAddress, uint32_t* lineWidth);

/// For debugging: resizes the image to a random size of at most `*width` x `*height` (unless `keepSize`), a
/// negative border to a random one below 100, and fills it with random pixels. The sizes used are written
/// back.
QZ_API void D273(QzHostImage* value, int32_t* width, int32_t* height, int32_t* border, int32_t keepSize,
                 QzErrorCluster* error);

/// The outcomes of `Gen_SaveBuffer` and the plotting calls, which have no texts.
typedef enum QzBufferStatus QZ_BASE_INT32 {
  QZ_BUFFER_OUT_OF_MEMORY = (int32_t)0xBFF60003,  ///< Also a plotted buffer too large to describe.
  QZ_BUFFER_NO_PATH = (int32_t)0xBFF60005,        ///< Also no device context to plot into.
  QZ_BUFFER_NO_PIXELS = (int32_t)0xBFF60006,
  QZ_BUFFER_UNSUPPORTED_DEPTH = (int32_t)0xBFF60046,  ///< Also a pixel type that the format cannot write.
  QZ_BUFFER_UNKNOWN_EXTENSION = (int32_t)0xBFF60047,
  QZ_BUFFER_UNKNOWN_FORMAT = (int32_t)0xBFF6004E,  ///< A plot format that is not listed.
  QZ_BUFFER_WRITE_FAILED = (int32_t)0xBFF60050,
} QzBufferStatus;

/// Writes the caller's packed pixels, `width` x `height` without padding, to `path` in the format of its
/// extension (BMP, TIF or TIFF, PNG, JPG or JPEG, in any case). The colour format and bits per pixel say
/// what the pixels are: 0 with 32 bits, 4 with any depth, and 17 with more than 16 bits are 4-byte colours;
/// 24 bits (formats 4, 13 and 17) are 3-byte colours blue, green, red; 17 with 8 bits is U8, with 9 to 16
/// I16, with more than 32 RGBU64. Other combinations are QZ_BUFFER_UNSUPPORTED_DEPTH. Puts the calling
/// thread into the C environment.
QZ_API int32_t Gen_SaveBuffer(const char* path, const void* pixels, uint32_t bitsPerPixel,
                              int32_t colorFormat, uint32_t width, uint32_t height);

/// Draws the caller's packed pixels into the device context, the buffer's pixel (`xOffset`, `yOffset`) at
/// logical (`x`, `y`), `width` x `height` of them unscaled. The buffer holds rows of `xOffset` + `width`
/// pixels without padding, `yOffset` + `height` of them. The format without its lowest bit says what the
/// pixels are: 0 U8 (a grey ramp), 2 3-byte colours blue, green, red, 4 4-byte colours, 8, 16, 32 and 64
/// unsigned 16-bit values shown shifted right by 2, 4, 6 and 8; any other format is
/// QZ_BUFFER_UNKNOWN_FORMAT. The lowest bit changes nothing. A null context is QZ_BUFFER_NO_PATH. Puts the
/// calling thread into the C environment.
QZ_API int32_t Gen_PlotImageToDC(QzDC* context, const void* pixels, uint32_t width, uint32_t height,
                                 uint32_t xOffset, uint32_t yOffset, int32_t x, int32_t y, uint32_t format);

/// As `Gen_PlotImageToDC` into the window's device context, which is given back afterwards. A window
/// without one is QZ_BUFFER_NO_PATH.
QZ_API int32_t Gen_PlotImage(const QzWindow* window, const void* pixels, uint32_t width, uint32_t height,
                             uint32_t xOffset, uint32_t yOffset, int32_t x, int32_t y, uint32_t format);

/// Flattens the image of `value` with the flatten settings (compression 2 counts as 0) for a caller that
/// asks twice: with `bytes` null it stores the byte count in `*size` and keeps the bytes for this value's
/// address; with `bytes` it copies the kept bytes there (or flattens afresh) and forgets them. `size` may be
/// null; a value whose first field is 0 has 0 bytes. Does not change the thread's environment.
QZ_API int32_t Priv_FlattenImage(QzHostImage* value, uint8_t* bytes, uint32_t* size);

/// Rebuilds the image of `value` (or a new one) from `length` flattened bytes, and registers it as a host
/// session under its name. A length of 0 does nothing; UINT32_MAX is QZ_ERROR_MEMORY. Does not change the
/// thread's environment.
QZ_API int32_t Priv_UnflattenImage(QzHostImage* value, const uint8_t* bytes, uint32_t length);

/// Profiling is not offered: both return QZ_OK.
QZ_API int32_t Priv_PX_GetProfileReport(void);
QZ_API int32_t Priv_PX_InitializeProfiler(void);

// Results of an inspection

/// An ordered map from names (the bytes of host strings, compared byte by byte) to u32 values. Managers have
/// no lock: one thread uses a manager at a time.
typedef struct QzResultsManager QzResultsManager;

/// What `Priv_HMLXGetResult` stores for a name that the manager does not hold.
#define QZ_RESULT_MISSING UINT32_MAX

/// A new, empty manager, or null without memory.
QZ_API QzResultsManager* Priv_HMLXCreateResultsManager(void);
/// Sets the value of `name`. Without memory nothing changes.
QZ_API void Priv_HMLXAddResult(QzResultsManager* manager, QzHostHandle name, uint32_t value);
/// Stores the value of `name`, or QZ_RESULT_MISSING.
QZ_API void Priv_HMLXGetResult(QzResultsManager* manager, QzHostHandle name, uint32_t* value);
/// Removes `name`; a name that is missing is no error.
QZ_API void Priv_HMLXRemoveResult(QzResultsManager* manager, QzHostHandle name);
/// Removes every name.
QZ_API void Priv_HMLXResetManager(QzResultsManager* manager);
/// Frees the manager; null is ignored.
QZ_API void Priv_HMLXDisposeManager(QzResultsManager* manager);

QZ_END_C
