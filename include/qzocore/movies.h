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
/// how many frames after `frame` the movie is streamed on, for callers that read ahead; the frame that
/// arrives is always `frame`. Frame n is the n-th chunk of the video in the file's index; a chunk that the
/// file stores empty (a dropped frame) shows the picture before it, or black before the first picture.
/// Where the codec stores pictures out of the order shown (B-frames), the frames are the pictures in the
/// order shown, each empty chunk still a frame that repeats the one before.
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

// The later generations: one AVI file in a session that the host holds as a refnum of its type "QUORAVI",
// passed by reference. A refnum stays valid until `PX_AviMovieClose2`, or until the host's program ends and
// the host calls `PX_AviClose`; a refnum already closed is QZ_ERROR_INVALID_AVI_SESSION. One session is
// used by one thread at a time: each call but the close holds it exclusively. File names end in ".avi" in
// any case (else QZ_ERROR_AVI_EXTENSION_REQUIRED) and are given to the file system as they stand; a null
// name is QZ_ERROR_NULL_FILE_NAME. Each export enters the host environment, does nothing when `error`
// reports a failure already (the close excepted), and reports its status into `error`.

/// Opens `fileName` for reading into a new session and fills `*refnum`. `backEnd` 0 tries the system's
/// decoders, then the codec library; 1 the system's; 2 the codec library's (above 2:
/// QZ_ERROR_INVALID_CODEC_SOURCE). Uncompressed files, and files that the system cannot read, are read
/// through the codec library. The status is that of reading frame 0: QZ_ERROR_FILE_NOT_FOUND,
/// QZ_ERROR_FILE_ACCESS_DENIED while a writer holds the file, QZ_ERROR_OPENING_AVI_FILE without a decoder.
/// A failed open still fills `*refnum`, which must be closed.
QZ_API void PX_AviMovieOpen2(uint64_t* refnum, const char* fileName, int32_t backEnd, QzErrorCluster* error);

/// Creates `fileName` for writing into a new session and fills `*refnum`; a failed create still fills it.
/// A `codecName` that contains "QZ Oculon" is one of the library's own codecs, which
/// `PX_AviMovieGetFilterNames2` lists; any other names an installed compressor, and null or empty writes
/// uncompressed frames. An unknown name is QZ_ERROR_UNKNOWN_CODEC and leaves an existing file untouched;
/// otherwise the file is emptied now and held until the first frame. `framesPerSecond` 1..99,999; `quality`
/// -1 for the codec's default, or 0..1000.
QZ_API void PX_AviMovieCreate3(uint64_t* refnum, const char* fileName, uint32_t framesPerSecond,
                               const char* codecName, int32_t quality, QzErrorCluster* error);

/// Appends the host image, held shared, as the next frame. The first frame fixes the size; U8, I16, U16,
/// RGB32, HSL32 and RGBU64 images are taken, 16-bit ones reduced to bytes by their bit depth (none:
/// QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC). A frame that would take the file near 2 GiB is
/// QZ_ERROR_AVI_FILE_TOO_LARGE and is not written. A session whose create failed is
/// QZ_ERROR_AVI_SESSION_NOT_OPEN.
QZ_API void PX_AviMovieWriteFrame(const uint64_t* refnum, QzHostImage* image, QzErrorCluster* error);

/// Reads frame `frame` (from 0) into the host image, held exclusively, which keeps its pixel type (Complex:
/// QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE) and loses its extra information. Frames count as
/// `imgDShowGetFrame` counts them.
QZ_API void PX_AviMovieGetFrame3(const uint64_t* refnum, QzHostImage* image, uint32_t frame,
                                 QzErrorCluster* error);

/// The session's size, image type, frame count and rate; every output but `codecName` may be null. A write
/// session gives the first frame's size and type (0 before it), the frames written and its create's codec
/// name; a read session the name of the file's codec, empty when unknown.
QZ_API void PX_AviMovieInfo2(const uint64_t* refnum, uint32_t* width, uint32_t* height, uint32_t* imageType,
                             uint32_t* frameCount, uint32_t* framesPerSecond, QzHostHandle* codecName,
                             QzErrorCluster* error);

/// Completes a write session's file and closes the session, even when `error` reports a failure already
/// (then the outcome is not reported). QZ_ERROR_WRITING_AVI_FRAME when the file could not be completed; the
/// session is gone in any case.
QZ_API void PX_AviMovieClose2(const uint64_t* refnum, QzErrorCluster* error);

/// The codec names for writing the host image (null, or one without pixels: a 640 x 480 U8 image), held
/// shared while it is read. `backEnd` 0 gives the installed compressors' names, then the own codecs'; 1 the
/// compressors' alone; 2 the own codecs' names, appended to what the host array of strings `names` holds.
QZ_API void PX_AviMovieGetFilterNames2(QzHostImage* image, uint32_t backEnd, QzHostHandle names,
                                       QzErrorCluster* error);

/// The host's clean-up of a session that its program left open: the session is closed. Any value that is no
/// session is ignored.
QZ_API int32_t PX_AviClose(uint64_t session);

QZ_END_C
