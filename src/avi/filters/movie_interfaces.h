// The interfaces of the first generation's own filters, by which the sessions drive them.
#pragma once

#include <cstdint>

#include "media/graph/reference_clock.h"
#include "qzocore/arrays.h"
#include "qzocore/image.h"

namespace qz::avi {

inline constexpr GUID IID_IExport = {
    0xEEBF7374, 0x8C70, 0x4FA0, {0x82, 0x35, 0x03, 0x2F, 0xFE, 0xD9, 0x69, 0x3B}};
inline constexpr GUID IID_IImport = {
    0xD5FC91AA, 0x25BA, 0x4A5E, {0x89, 0x06, 0xE1, 0x23, 0x14, 0x8B, 0xB2, 0xFE}};
inline constexpr GUID IID_IDataOutput = {
    0x582B1CDB, 0xFBC2, 0x48F2, {0x90, 0xF5, 0x9A, 0xC2, 0x5A, 0xAE, 0x72, 0x81}};
inline constexpr GUID IID_IDataInput = {
    0x32AABC49, 0x0DDA, 0x4BE8, {0xB2, 0xB2, 0x79, 0xD8, 0xC4, 0xA5, 0x7D, 0x98}};

// The video renderer's side: one frame kept on request, copied into an image.
struct IExport : IUnknown {
  // Arms the renderer: it keeps the next frame delivered, and forgets one kept before. It does not stop the
  // graph.
  virtual HRESULT Stop() = 0;
  // Waits at most 5000 ms for the kept frame, less when the stream ends without one, and copies it into
  // `image`, which already has the frame's size, converting into the image's type. E_FAIL when no frame
  // came, E_POINTER without an image or a buffer.
  virtual HRESULT GetFrame(Image* image) = 0;
  // The connected format; each output may be null. The image type is 0 (U8) for 1 byte a pixel, else 4.
  virtual HRESULT GetFormat(uint32_t* width, uint32_t* height, uint32_t* bytesPerPixel,
                            uint32_t* framesPerSecond, int32_t* imageType) = 0;
  // Makes the frame buffer; E_INVALIDARG unless the three values are those of the connection.
  virtual HRESULT AllocateFrameBuffer(uint32_t width, uint32_t height, uint32_t bytesPerPixel) = 0;
  // The movie's file name, for finding its frame rate when the stream does not tell it.
  virtual HRESULT SetFileName(const char* name) = 0;

 protected:
  ~IExport() = default;
};

// The video source's side: frames handed over one at a time.
struct IImport : IUnknown {
  // Queues one frame whose rows lie `sourceStride` bytes apart, top row first. Waits until the one frame
  // buffer is free; a frame put before the format is dropped at once.
  virtual HRESULT PutFrame(const uint8_t* firstPixel, uint32_t sourceStride) = 0;
  // Fixes the stream's format and makes its frame buffer: E_OUTOFMEMORY when the buffer cannot be had,
  // VFW_E_WRONG_STATE while the old buffer is on its way through the stream.
  virtual HRESULT SetFormat(uint32_t width, uint32_t height, int32_t imageType, uint32_t framesPerSecond,
                            uint8_t compressed) = 0;
  // The stream ends after the frames queued so far.
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT SetFlag(uint8_t compressed) = 0;
  // The stream's clock, which reports the time of the frames delivered so far; no reference is added.
  virtual HRESULT GetClock(media::CBaseReferenceClock** clock) = 0;

 protected:
  ~IImport() = default;
};

// The text source's side: one text a frame.
struct IDataOutput : IUnknown {
  // Queues the text with its flag; waits until the one text buffer is free. E_OUTOFMEMORY when the buffer
  // cannot grow to the text; nothing is queued then.
  virtual HRESULT PutData(const void* text, uint32_t size, uint8_t flag) = 0;
  // Samples hold the largest text and the two bytes before it.
  virtual HRESULT SetMaxDataSize(uint32_t largestTextSize) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT SetFrameRate(int32_t framesPerSecond) = 0;

 protected:
  ~IDataOutput() = default;
};

// The text renderer's side: one text kept on request.
struct IDataInput : IUnknown {
  // Arms the renderer: it keeps the next text delivered, and forgets one kept before.
  virtual HRESULT Stop() = 0;
  // Waits at most 5000 ms for the kept text, less when the stream ends without one, and gives it with its
  // flag. E_FAIL when none came, E_OUTOFMEMORY when the array cannot be sized, E_POINTER without an array.
  virtual HRESULT GetData(Array1D_struct* text, uint32_t* flag) = 0;
  // The largest text that the stream's format allows.
  virtual HRESULT GetDataSize(uint32_t* size) = 0;

 protected:
  ~IDataInput() = default;
};

}  // namespace qz::avi
