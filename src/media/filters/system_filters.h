// The filters of the platform that graphs are made of, besides the file source and the splitter, and a
// filter over each installed video compressor.
#pragma once

#include <cstdint>
#include <span>

#include "media/graph/base_filter.h"
#include "media/installed_compressors.h"

namespace qz::media {

// "AVI Decompressor": decodes the splitter's compressed frames into 8 bits with the grey ramp for grey
// video, else 32 bits. Pins "XForm In", "XForm Out".
ComPtr<BaseFilter> CreateAviDecompressor();
// "Color Space Converter": 8-bit palette and 24-bit frames to 32 bits; 32-bit frames pass unchanged, alpha
// included. Pins "Input", "XForm Out".
ComPtr<BaseFilter> CreateColourConverter();
// "Video Renderer": a sink that takes only 32-bit frames.
ComPtr<BaseFilter> CreateVideoRenderer();
// A sink for a text stream.
ComPtr<BaseFilter> CreateTextSink();

// The multiplexer with its file writer: pins "Input 01" (video) and "Input 02" (text). It opens `path` when
// the graph runs (a failure fails the run), writes each sample as it arrives, never waiting for the other
// pin, and completes the file when every connected pin has ended. Time runs at 10,000,000 a second, and the
// first sample's duration is the frame time. A failed write is kept, reported to the graph, and refuses
// the samples that follow.
ComPtr<BaseFilter> CreateAviMux(const char* path);

// A one-in, one-out filter over the encoder of `compressor`. Pins "Input", "Output". It answers
// IID_IAMVideoCompression.
ComPtr<BaseFilter> CreateVideoCompressor(const InstalledCompressor& compressor);

// The compression settings of a compressor filter.
struct IAMVideoCompression : IUnknown {
  static constexpr int32_t kCanQuality = 1;
  // The capabilities, kCanQuality among them.
  virtual HRESULT GetInfo(int32_t* capabilities) = 0;
  // Quality 0.0 (coarsest) to 1.0 (finest); E_INVALIDARG outside.
  virtual HRESULT put_Quality(double quality) = 0;

 protected:
  ~IAMVideoCompression() = default;
};

}  // namespace qz::media
