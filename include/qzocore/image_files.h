/// Image files: reading any supported file by its content, writing by type name or index, and files that
/// carry an image's extra information.
///
/// A read resizes the image to the file's size and keeps its pixel type: the file's pixels are converted
/// into it. Values are never scaled between depths, except that 16-bit samples reach 8 bits through the
/// file's significant bits. A read that fails before it resized the image leaves the image as it was; one
/// that fails later leaves it 0 x 0.
///
/// A write that fails, or that is refused, leaves the file that was at the path unchanged, and makes no new
/// one: the file is written beside its target and renamed over it when it is complete, with the old file's
/// mode, owner and group. Where that cannot be done (the target is not a regular file or has other hard
/// links, its folder allows no new file, or the new file may not take the old one's owner or its place, as
/// in a sticky folder), the target is overwritten in place once the whole new file exists; a file that the
/// process's file-size limit would cut is then refused before the target is touched.
///
/// Type names are "BMP", "ZIDE", "TIFF", "JPEG", "PNG" and "JPEG2000", compared without case after leading
/// blanks, padded with blanks to 8 characters, of which only those 8 count: "PNG " is PNG. Type indexes are
/// 0 BMP, 1 ZIDE, 2 TIFF, 3 JPEG, 4 PNG, 6 JPEG2000.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/image.h"

QZ_BEGIN_C

/// The simple calibration that the file-information functions report.
typedef struct QzFileCalibration {
  float stepX;  ///< The size of a pixel in the unit.
  float stepY;
  uint32_t unit;  ///< 0 none, 1 angstrom, 2 micrometre, 3 millimetre, 4 centimetre, 5 metre, ...
} QzFileCalibration;

static_assert(sizeof(QzFileCalibration) == 12, "shared layout");

/// The eight words that describe a headerless raw file. Word 0 not 0 makes a read a raw read; with word 0
/// equal to 0, or no descriptor, the file's content decides its format.
typedef uint32_t QzRawFileDescriptor[8];

// Reading

/// Reads the file at `path` into `image`. `typeName`, if given, receives the format's name without a
/// terminator ("xxx" when no format claims the file), `dataFormat` the layout of the file's rows, and
/// `palette`, when `paletteWanted` is not 0, the file's colour table as 3-byte entries red, green, blue
/// (empty for a file without one). Any output may be null. A file that no format claims is
/// QZ_ERROR_UNSUPPORTED_FILE_TYPE; a missing or empty path QZ_ERROR_UNABLE_TO_READ_DATA.
QZ_API int32_t ReadImage(Image* image, const char* path, const uint32_t* rawDescriptor, int32_t paletteWanted,
                         Array1D_struct* typeName, uint32_t* dataFormat, Array1D_struct* palette);

/// Reads a file held in memory. Only JPEG data can be read this way; other data is
/// QZ_ERROR_UNSUPPORTED_FILE_TYPE.
QZ_API int32_t ReadImageString(Image* image, const void* data, uint32_t size, Array1D_struct* typeName);

/// As `ReadImageString`, with every option of `ReadImage`. A raw descriptor is
/// QZ_ERROR_UNSUPPORTED_FILE_TYPE: raw data is read from files only.
QZ_API int32_t ReadImageStringEx(Image* image, const void* data, uint32_t size, const uint32_t* rawDescriptor,
                                 int32_t paletteWanted, Array1D_struct* typeName, uint32_t* dataFormat,
                                 Array1D_struct* palette);

/// Identifies the file and reads only its header. `imageType` is the pixel type that holds the file's data
/// without loss. Any output may be null.
QZ_API int32_t qzocore_GetFileInfo(const char* path, Array1D_struct* typeName, uint32_t* dataFormat,
                                   uint32_t* imageType, uint32_t* width, uint32_t* height,
                                   QzFileCalibration* calibration);

/// The same for a file held in memory.
QZ_API int32_t GetFileStringInfo(const void* data, uint32_t size, Array1D_struct* typeName,
                                 uint32_t* dataFormat, uint32_t* imageType, uint32_t* width, uint32_t* height,
                                 QzFileCalibration* calibration);

// Writing. `palette`, where a function takes one, is null or an array of 3-byte entries red, green, blue;
// an array without entries means no palette.

/// Writes `image` to `path` in the format named `typeName`. When `options` is given and its word 0 is not
/// 0, words 1 to 3 are the format's options; otherwise every format uses its defaults. A missing or empty
/// path is QZ_ERROR_INVALID_PARAMETER; a name of no format, "RAW" included, QZ_ERROR_UNSUPPORTED_FILE_TYPE.
/// "JPEG2000" takes its words 1 to 3 from here and is always lossless, with no quantisation step.
QZ_API int32_t WriteImage(const Image* image, const char* path, const uint32_t* options, const char* typeName,
                          Array1D_struct* palette);

/// Writes in the format of `typeIndex`. `options`, or null, are the format's option words as they stand: a
/// format reads at most words 0 to 6. For PNG, word 0 / 10 is the quality (0 to 100; more than 1000 gives
/// 100), and word 1 not 0 stores the image's bit depth.
/// For JPEG 2000 (U8, I16, U16, RGB32 and RGBU64 images), words 1 to 6 and their defaults without
/// `options`: 1 the colour transform of colour images, 0 for none (1); 2 the wavelet, 0 integer or 1
/// floating point (0); 3 the most decomposition levels, 0 to 255 (5); 4 lossless when not 0 (1); 5 the
/// compression ratio of lossy coding, a float of at least 1, truncated (50); 6 the quantisation step, a
/// float, 0 for none (0). A record whose word 0 is 20, as `WriteImage` builds, has only words 1 to 3.
QZ_API int32_t WriteImageEx(const Image* image, const char* path, const uint32_t* options, uint32_t typeIndex,
                            Array1D_struct* palette);

/// As `WriteImageEx`, into the byte array `destination`. Formats that write as they go (ZIDE, JPEG 2000)
/// cannot, and give QZ_ERROR_FILE_IO.
QZ_API int32_t WriteImageStringEx(const Image* image, Array1D_struct* destination, const uint32_t* options,
                                  uint32_t typeIndex, Array1D_struct* palette);

// Files with the image's extra information. They are PNG files: calibration, overlays and the other
// extra information travel in private chunks, custom data in text chunks. HSL32 images are refused with
// QZ_ERROR_INVALID_IMAGE_TYPE: `Common_WriteImageAndOculonInfo` converts them to RGB32 first.
//
// The readers below that return the information fail with QZ_ERROR_OUT_OF_MEMORY when there is no memory
// to inflate it, rather than lose it. A read that does not return it, such as `ReadImage`, never fails
// for it.

/// Reads a PNG file with its extra information and custom data; a file that is not PNG is
/// QZ_ERROR_UNABLE_TO_READ_DATA. After any failure the image is 0 x 0, of its own pixel type.
QZ_API int32_t ReadImageAndOculonInfo(Image* image, const char* path, int32_t paletteWanted,
                                      Array1D_struct* palette);

QZ_API int32_t WriteImageAndOculonInfo(const Image* image, const char* path, Array1D_struct* palette);

/// The same file's bytes, into the byte array `destination`.
QZ_API int32_t WriteImageAndOculonInfoString(const Image* image, Array1D_struct* destination,
                                             Array1D_struct* palette);

/// As `WriteImageAndOculonInfo`, and its string form, but an HSL32 image is written as RGB32.
QZ_API int32_t Common_WriteImageAndOculonInfo(const Image* image, const char* path, Array1D_struct* palette);
QZ_API int32_t Common_WriteImageAndOculonInfoString(const Image* image, Array1D_struct* destination,
                                                    Array1D_struct* palette);

/// Reads a PNG file and hands over its descriptor block, which the caller frees with `DisposeMemory`. The
/// block is null and the size 0 unless the image is U8 and the file has one.
QZ_API int32_t ReadImageAndDescriptorInfo(const char* path, Image* image, uint8_t** descriptor,
                                          uint32_t* size);

/// Writes a PNG file with `size` bytes of `descriptor` beside the pixels (none when `size` is 0).
QZ_API int32_t WriteImageAndDescriptorInfo(const char* path, const Image* image, const uint8_t* descriptor,
                                           uint32_t size);

// For the library's own modules.

/// Decodes file bytes straight into a caller's pixel buffer: `origin` is pixel (0, 0) of lines of
/// `lineBytes` bytes with `border` pixels around them in `buffer`.
QZ_API int32_t Priv_C_ReadFileString(void* buffer, void* origin, uint32_t lineBytes, ImageType type,
                                     int32_t width, int32_t height, int32_t border, const void* data,
                                     uint32_t size);

/// `GetFileStringInfo` without the type name.
QZ_API int32_t Priv_C_ReadFileStringInfo(const void* data, uint32_t size, uint32_t* dataFormat,
                                         uint32_t* imageType, uint32_t* width, uint32_t* height,
                                         QzFileCalibration* calibration);

QZ_END_C
