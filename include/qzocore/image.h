/// Images: the record, its life, its size and its attributes.
///
/// An image is of one of three kinds. A public image can be found by any module, and comes to its creator
/// held exclusively. A private image is a working image, which starts unlocked. An unlockable image is not
/// registered at all. Functions that make an image store null on failure.
///
/// Every line starts on a 64-byte boundary. An image takes at most 2,147,483,647 bytes; more is
/// QZ_ERROR_CONTAINER_LIMIT_INT32. New pixels are not initialised.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// The pixel types. <qzocore/pixel_types.hpp> has their layouts.
typedef enum ImageType QZ_BASE_UINT32 {
  QZ_IMAGE_U8 = 0,
  QZ_IMAGE_I16 = 1,
  QZ_IMAGE_SGL = 2,      ///< A float.
  QZ_IMAGE_COMPLEX = 3,  ///< Floats: real, imaginary.
  QZ_IMAGE_RGB32 = 4,    ///< Bytes: blue, green, red, alpha.
  QZ_IMAGE_HSL32 = 5,    ///< Bytes: luminance, saturation, hue, spare.
  QZ_IMAGE_RGBU64 = 6,   ///< 16-bit words: blue, green, red, alpha.
  QZ_IMAGE_U16 = 7,
} ImageType;

/// The `capacity` of an image whose buffer may shrink.
#define QZ_IMAGE_NOT_GREEDY UINT32_MAX

/// The bit of `molestationFlags` that `FakeImage` sets.
#define QZ_IMAGE_FLAG_FAKE 1u

/// The `memoryKind` of a buffer in physical memory.
#define QZ_MEMORY_KIND_PHYSICAL 2u

/// Told that an image may have changed: at every exclusive unlock, and when the image is destroyed.
typedef void (*CanvasCallback)(uint64_t canvas);
typedef void (*ExternalCanvasCallback)(Image* image);

typedef struct ImageAttributes {
  uint32_t bitDepth;        ///< Significant bits; 0 if not set.
  uint64_t callersBuffer;   ///< 1 if the buffer was never the library's.
  uint32_t hasCleanupProc;  ///< 1 if the host will dispose of the image when its program ends.
  uint32_t memoryKind;      ///< QZ_MEMORY_KIND_PHYSICAL, or 0.
  uint32_t physicalFlag;
  ExternalCanvasCallback canvasCallback;
} ImageAttributes;

/// Callers may read the fields; they change them only through the functions below.
struct Image {
  uint32_t infoWord;  ///< The unit of the simple calibration.
  float infoFactorX;  ///< The size of a pixel in that unit.
  float infoFactorY;
  ImageType pixelType;
  int32_t width;
  int32_t height;
  int32_t offsetX;  ///< Where the image lies over another when it serves as a mask.
  int32_t offsetY;
  int32_t border;     ///< Extra pixels on every side.
  int32_t lineWidth;  ///< Pixels from the start of one line to the start of the next.
  void* buffer;
  struct ImageExtraInfo* extraInfo;  ///< The chain of extra information.
  void* pixels;                      ///< Pixel (0, 0); null only after a resize has failed.
  char* name;                        ///< Null for an unnamed image.
  int32_t writeHolds;                ///< Exclusive holds.
  uint32_t capacity;                 ///< QZ_IMAGE_NOT_GREEDY, or the size below which the buffer never falls.
  uint32_t molestationFlags;
  int32_t externalBufferCount;  ///< Above 0 while somebody else relies on the buffer's address.
  struct QzCanvasList* canvases;
  uint64_t hostCookie;
  ImageAttributes* attributes;
};

/// One element of the array that `GetAllImageInfo` fills.
typedef struct QzImageInfo {
  char name[80];
  ImageType pixelType;
  uint32_t width;
  uint32_t height;
  uint32_t space;  ///< As `GetImageSpace` gives it.
} QzImageInfo;

static_assert(sizeof(ImageAttributes) == 40 && sizeof(QzImageInfo) == 96, "shared layout");
static_assert(sizeof(Image) == 112 && offsetof(Image, buffer) == 40 && offsetof(Image, pixels) == 56 &&
                  offsetof(Image, writeHolds) == 72 && offsetof(Image, canvases) == 88,
              "shared layout");

// Making and disposing

/// Makes a private image. A width or height below 1 gives a 0 x 0 image; a negative border counts as 0.
QZ_API int32_t NewImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border);

/// As `NewImage`, for an image whose buffer never shrinks.
QZ_API int32_t NewGreedyImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border);

/// Makes a private image over the caller's `buffer`, which it never resizes or frees. Lines are padded to 64
/// bytes. If `align` is 0, the first border line starts at `buffer`, and both that address and the border's
/// bytes must be multiples of 4. Otherwise pixel (0, 0) is put on a 64-byte boundary, for which the buffer
/// needs 128 more bytes.
QZ_API int32_t NewExternalImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border,
                                void* buffer, int32_t align);

/// Makes a public image, which the calling thread holds exclusively until it calls `UnlockImage`.
QZ_API int32_t NewPublicImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border);

/// Makes an image that can be neither found nor locked, to be released with `DisposeUnlockableImage`.
QZ_API int32_t NewUnlockableImage(Image** image, ImageType type, int32_t width, int32_t height,
                                  int32_t border);

/// Makes a private, or an unlockable, image with the type, size, border and attributes of `model`.
QZ_API int32_t NewImageFromModel(Image** image, const Image* model);
QZ_API int32_t NewUnlockableImageFromModel(Image** image, const Image* model);

/// Reconstructs the public image called `name`, or makes one. The calling thread holds it exclusively.
QZ_API int32_t NewNamedImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border,
                             const char* name, uint32_t greedy);

/// The same among private images. An image that was found is held exclusively and a new one is not; it is
/// safe to unlock either.
QZ_API int32_t NewPrivateNamedImage(Image** image, ImageType type, int32_t width, int32_t height,
                                    int32_t border, const char* name, uint32_t greedy);

/// Makes the caller's `record` describe packed `pixels` without owning them. Such a record is not disposed,
/// resized or given attributes or extra information.
QZ_API int32_t FakeImage(Image* record, void* pixels, ImageType type, uint32_t width, uint32_t height,
                         uint32_t flags);

/// Waits until no other thread holds `image`, in any mode, then destroys it; a lock that another thread
/// waits for fails with QZ_ERROR_NOT_AN_IMAGE. Null and unknown pointers are ignored.
QZ_API int32_t DisposeImage(Image* image);

/// Destroys an unlockable image. Null is ignored.
QZ_API int32_t DisposeUnlockableImage(Image* image);

/// Destroys every public image.
QZ_API int32_t DisposeAllImages(void);

// Finding. What is found is not locked.

/// The first public, or private, image called `name` without regard to case, or null.
QZ_API Image* FindPublicImageByName(const char* name);
QZ_API Image* FindPrivateImageByName(const char* name);

/// Finds the public image whose pixel (0, 0) is at `address`; none is QZ_ERROR_NOT_AN_IMAGE.
QZ_API int32_t GetImageByBuffer(const void* address, Image** image);

/// 1 if `pointer` is a public or private image, else 0.
QZ_API int32_t IsImage(const void* pointer);

/// Fills `array` with a QzImageInfo for each public image.
QZ_API int32_t GetAllImageInfo(Array1D_struct* array);

// Resizing. An image whose buffer is somebody else's gives QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER.

/// Resizes `image`; its pixels are lost unless the size stays. Lack of memory leaves it without pixels.
QZ_API int32_t ResizeImage(Image* image, int32_t width, int32_t height);

/// As `ResizeImage`, but keeps the remaining lines if the width stays.
QZ_API int32_t ResizeImagePreserveData(Image* image, int32_t width, int32_t height);

/// As `ResizeImage`, and marks calibration and overlays for disposal at the next write.
QZ_API int32_t SetImageSize(Image* image, int32_t width, int32_t height);

/// As `SetImageSize`, with a new pixel type.
QZ_API int32_t ResizeAndCastImage(Image* image, int32_t width, int32_t height, ImageType type);

/// Changes the border and keeps the pixels inside it.
QZ_API int32_t ResizeBorder(Image* image, int32_t border);

/// Makes `image` as new: attributes are reset and extra information is deleted. A failure leaves it without
/// pixels.
QZ_API int32_t ReconstructImage(Image* image, ImageType type, int32_t width, int32_t height, int32_t border,
                                int32_t greedy);

// Copying

/// Makes `destination` a copy of `source`, with its attributes and extra information.
QZ_API int32_t DuplicateImage(const Image* source, Image* destination);

/// Copies calibration, offsets and bit depth, and replaces the extra information by a copy of the source's.
QZ_API int32_t CopyAttributes(const Image* source, Image* destination);

/// Exchanges the contents of two images; names, bit depths, cookies and canvases stay. If a buffer is
/// somebody else's, the two must agree in all but their pixels, else
/// QZ_ERROR_UNSUPPORTED_FOR_ACQUISITION_BUFFER. A null image is QZ_ERROR_NOT_AN_IMAGE.
QZ_API int32_t SwapImages(Image* a, Image* b);

// Attributes

/// Stores the type, size and simple calibration. Any output may be null.
QZ_API int32_t GetImageInfo(const Image* image, ImageType* type, uint32_t* width, uint32_t* height,
                            uint32_t* infoWord, float* factorX, float* factorY);

/// Stores the size. Either output may be null.
QZ_API int32_t GetImageSize(const Image* image, uint32_t* width, uint32_t* height);

/// Stores the image's own name, not a copy; null if it has none.
QZ_API int32_t GetImageName(const Image* image, const char** name);

/// Stores the pixels of border on each side.
QZ_API int32_t GetBorderSize(const Image* image, uint32_t* border);

/// Stores the size of one pixel.
QZ_API int32_t ImageBytesPerPixel(const Image* image, uint32_t* bytes);

/// Stores the bytes that the pixels take, with border and padding.
QZ_API int32_t GetImageSpace(const Image* image, uint32_t* bytes);

/// Stores the significant bits, 0 if not set. Only I16, U16, SGL and RGBU64 images have them; for others it
/// stores 0 and returns QZ_ERROR_INVALID_IMAGE_TYPE.
QZ_API int32_t GetBitDepth(const Image* image, uint32_t* depth);

/// Sets the significant bits: 0, or from 8 up to 15 (I16), 16 (U16, RGBU64) or 128 (SGL). Cancels pending
/// disposals of extra information, even if it then fails.
QZ_API int32_t SetBitDepth(Image* image, uint32_t depth);

/// Places the image for use as a mask. Cancels pending disposals of extra information.
QZ_API int32_t SetOffset(Image* image, int32_t x, int32_t y);

/// Keeps all extra information from being disposed of at the next write.
QZ_API int32_t SuspendDisposalOfAllExtraInfo(Image* image);

/// Stores `molestationFlags`.
QZ_API int32_t GetImageMolestationFlags(const Image* image, uint32_t* flags);

/// Sets the host's cookie. An image with a cookie ends its host session when it is destroyed.
QZ_API int32_t SetImageCookies(Image* image, const uint64_t* cookie);

/// Whether the host has a clean-up procedure for the image, which is removed when the image is destroyed.
QZ_API int32_t GetHaveRegisteredCleanupProc(const Image* image, uint32_t* flag);
QZ_API int32_t SetHaveRegisteredCleanupProc(Image* image);

// Canvases

/// Adds `canvas` to those that hear of changes, unless it is listed already.
QZ_API int32_t ListCanvas(Image* image, uint64_t canvas, CanvasCallback callback);

/// Removes `canvas`, if it is listed.
QZ_API int32_t DelistCanvas(Image* image, uint64_t canvas);

/// Sets, or removes, the one callback that hears of changes after the canvases.
QZ_API int32_t SetExternalCanvasCallback(Image* image, ExternalCanvasCallback callback);
QZ_API int32_t RemoveExternalCanvasCallback(Image* image);

QZ_END_C
