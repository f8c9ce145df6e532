/// Movies: AVI files read frame by frame and written frame by frame, with an optional text stream that
/// carries a block of bytes beside each frame.
///
/// Read sessions have ids 1..31, write sessions 33..63; 31 of each may be open at once. The session tables
/// take no lock: callers serialise opens and closes. File names are plain file names, given to the file
/// system as they stand.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/host.h"
#include "qzocore/image.h"

QZ_BEGIN_C

/// Opens the AVI file `fileName` (at most 511 characters, ending in ".avi" in any case) into a read
/// session, whose id goes to `session`; on failure `session` is 0. Opening a name that a session holds
/// already is QZ_ERROR_FILE_OPEN_FOR_WRITING.
QZ_API int32_t imgDShowMovieOpen(int32_t* session, const char* fileName);

/// The format of a read session's movie. Every output may be null. `imageType` is QZ_IMAGE_U8 for grey
/// movies, else QZ_IMAGE_RGB32. `compressionName` receives "None" for uncompressed video, else "Unknown
/// compression type", in a block from `AllocateMemory` that the caller frees with `DisposeMemory`.
/// `largestTextSize` is 0 without a text stream.
QZ_API int32_t imgDShowGetInfo(int32_t session, uint32_t* width, uint32_t* height, int32_t* imageType,
                               uint32_t* frameCount, uint32_t* framesPerSecond, char** compressionName,
                               int32_t* hasText, uint32_t* largestTextSize);

/// Reads frame `frame` (from 0) into `image`, which is resized to the movie's size and keeps its pixel type,
/// and its text into the byte array `text` when the movie has text and `text` is given. `stopOffset` is
/// accepted for the callers that pass it and changes nothing.
QZ_API int32_t imgDShowGetFrame(int32_t session, uint32_t frame, uint32_t stopOffset, Array1D_struct* text,
                                Image* image);

/// Creates a write session on `fileName` (ending in ".avi"), deleting a file that is there. The file is made
/// at the first frame; a session closed without frames leaves none. `filterName` null, empty or "None"
/// writes uncompressed frames; otherwise it names a compressor that `GetCompressionFilterNames` lists
/// (checked now when `checkFilter` is not 0, else at the first frame: QZ_ERROR_UNKNOWN_CODEC). `quality` is
/// -1 for the compressor's default or 0..1000; `framesPerSecond` 1..99,999. With `hasText`, each frame
/// carries up to `largestTextSize` bytes of text.
QZ_API int32_t imgDShowOutMovieCreate(int32_t* session, const char* fileName, const char* filterName,
                                      int32_t quality, uint32_t framesPerSecond, int32_t hasText,
                                      uint32_t largestTextSize, int32_t checkFilter);

/// Appends a U8 or RGB32 frame and its text. Every frame has the first frame's size and type. A write that
/// failed (QZ_ERROR_DISK_FULL, QZ_ERROR_FILE_IO) fails every later frame and the close.
QZ_API int32_t imgDShowOutMoviePutFrame(uint32_t session, uint32_t ignored, const void* text,
                                        uint32_t textSize, Image* image);

/// Closes a read or a write session; a write session's file is complete once this returns QZ_OK. The
/// session is gone even when the close fails.
QZ_API int32_t imgDShowClose(int32_t session, int32_t ignored);

/// The compressors that a write session can use, as a list of `count` strings from `AllocateMemory`; the
/// caller frees each string and the list with `DisposeMemory`. `count` may be null.
QZ_API int32_t GetCompressionFilterNames(char*** names, int32_t* count);

// The host's doors to the sessions above. Each enters the host environment, does nothing when `error`
// reports a failure already, and reports its status into `error`. Session ids travel by reference. The opens
// and creates register the session for the host's clean-up (the `Priv_` forms when `registerCleanup` is not
// 0), which closes it when the host's program ends.

QZ_API void PX_AviMovieOpen(const char* fileName, uint32_t* session, QzErrorCluster* error);
QZ_API void Priv_AviMovieOpen(const char* fileName, uint32_t* session, int32_t registerCleanup,
                              QzErrorCluster* error);
/// Creates with the compressor's default quality; a named compressor must be usable.
QZ_API void PX_AviMovieCreate(const char* fileName, const char* filterName, uint32_t framesPerSecond,
                              uint32_t* session, int32_t hasText, uint32_t largestTextSize,
                              QzErrorCluster* error);
QZ_API void PX_AviMovieCreate2(const char* fileName, const char* filterName, int32_t quality,
                               uint32_t framesPerSecond, uint32_t* session, int32_t hasText,
                               uint32_t largestTextSize, QzErrorCluster* error);
QZ_API void Priv_AviMovieCreate(const char* fileName, const char* filterName, int32_t quality,
                                uint32_t framesPerSecond, uint32_t* session, int32_t hasText,
                                uint32_t largestTextSize, int32_t registerCleanup, QzErrorCluster* error);
/// Reads a frame into the host image, locked exclusively, and its text into the host byte array `text`.
QZ_API void PX_AviMovieGetFrame2(const uint32_t* session, uint32_t frame, uint32_t stopOffset,
                                 QzHostImage* image, QzHostHandle text, QzErrorCluster* error);
QZ_API void PX_AviMovieGetFrame(const uint32_t* session, uint32_t frame, QzHostImage* image,
                                QzHostHandle text, QzErrorCluster* error);
/// The format, with the compression name in the host string `filterName`.
QZ_API void PX_AviMovieInfo(const uint32_t* session, uint32_t* width, uint32_t* height, uint32_t* imageType,
                            uint32_t* frameCount, uint32_t* framesPerSecond, QzHostHandle* filterName,
                            int32_t* hasText, QzErrorCluster* error);
/// Appends the host image, locked shared, with the bytes of the host string `text`.
QZ_API void PX_AviMoviePutFrame(const uint32_t* session, uint32_t ignored, QzHostHandle text,
                                QzHostImage* image, QzErrorCluster* error);
/// Closes the session even when `error` reports a failure already; only then is the outcome not reported.
QZ_API void PX_AviMovieClose(const uint32_t* session, QzErrorCluster* error);
/// Fills the host array of strings with the names that `GetCompressionFilterNames` gives.
QZ_API void PX_AviMovieGetFilterNames(QzHostHandle names, QzErrorCluster* error);

QZ_END_C
