// Both writer back ends write through our own AVI writer, uncompressed or over an encoder of the codec
// library. They differ in the file size they report, the rate they put in the header and the codecs they
// take: the system back end only uncompressed frames and the installed compressors.
#include <cmath>
#include <cstring>
#include <optional>

#include "avi/video_layer/video_layer.h"
#include "media/avi_writer.h"
#include "media/movie_module.h"
#include "media/shared_file.h"

namespace qz::avi {
namespace {

using media::FourCC;
using media::MovieEncoder;
using media::MoviePixels;
using media::MovieResult;

constexpr int32_t kAskTheUser = -1;
constexpr int32_t kCoarsestQuantiser = 31;
constexpr int32_t kBestSystemQuality = 10000;

struct WriterSettings {
  uint32_t fourcc = 0;
  double framesPerSecond = 0;
  int32_t quantiser = 0;  // 0: the codec's default.
  bool system = false;
};

constexpr uint32_t kGreyRows = FourCC("Y800");  // Grey bytes, top row first, rows not padded.

bool Uncompressed(uint32_t fourcc) { return fourcc == 0 || fourcc == media::kUncompressedHandler; }

class MovieWriter final : public VideoWriter {
 public:
  MovieWriter(const char* fileName, WriterSettings settings)
      : settings_(settings), file_(media::SharedFile::CreateForWriting(fileName)) {}

  ~MovieWriter() override {
    try {
      Finish();
    } catch (KPLIBError_enum) {
    }
  }

  // Completes the file; throws when the index or headers cannot be written.
  void Finish() {
    if (writer_) {
      std::optional<media::AviWriter> writer = std::move(writer_);
      writer_.reset();
      writer->Finish();
    }
    if (encoder_) {
      media::MovieModule(QZ_ERROR_DLL_NOT_FOUND).closeEncoder(encoder_);
      encoder_ = nullptr;
    }
  }

  void CreateStreams(int32_t width, int32_t height, bool colour) {
    media::AviVideoStream stream;
    stream.width = static_cast<uint32_t>(width);
    stream.height = static_cast<uint32_t>(height);
    if (settings_.system) {
      const double scale = std::trunc(2147483647.0 / settings_.framesPerSecond);
      stream.scale = static_cast<uint32_t>(scale);
      stream.rate = static_cast<uint32_t>(std::lround(settings_.framesPerSecond * scale));
    } else {
      stream.scale = 1000;
      stream.rate = static_cast<uint32_t>(std::lround(settings_.framesPerSecond * 1000.0));
    }
    if (settings_.fourcc == kGreyRows) {
      if (colour) throw QZ_ERROR_WRITING_AVI_FRAME;
      stream.bitCount = 8;
      stream.compression = kGreyRows;
      stream.handler = kGreyRows;
      topFirst_ = true;
    } else if (Uncompressed(settings_.fourcc)) {
      stream.bitCount = colour ? 24 : 8;
      if (!colour) {
        for (uint32_t i = 0; i < 256; ++i) {
          const auto level = static_cast<uint8_t>(i);
          stream.formatTail.insert(stream.formatTail.end(), {level, level, level, 0});
        }
      }
    } else {
      const media::MovieModuleTable& module = media::MovieModule(QZ_ERROR_DLL_NOT_FOUND);
      if (module.openEncoder(settings_.fourcc, width, height,
                             colour ? MoviePixels::kBgra32 : MoviePixels::kGrey8, settings_.quantiser,
                             stream.rate, stream.scale, &encoder_) != MovieResult::kOk) {
        encoder_ = nullptr;
        throw QZ_ERROR_WRITING_AVI_FRAME;
      }
      const uint8_t* extradata = nullptr;
      size_t extradataSize = 0;
      module.encoderExtradata(encoder_, &extradata, &extradataSize);
      stream.formatTail.assign(extradata, extradata + extradataSize);
      stream.bitCount = colour ? 24 : 8;
      stream.compression = settings_.fourcc;
      stream.handler = settings_.fourcc;
    }
    writer_.emplace(file_.fd(), std::move(stream), false, 0);
    width_ = width;
    height_ = height;
    colour_ = colour;
  }

  bool WriteFrame(const VideoFrame* frame) override {
    if (!frame || frame->depth != kFrameDepth8 || !frame->data) return false;
    try {
      if (!writer_) CreateStreams(frame->width, frame->height, frame->channels > 1);
      if (frame->width != width_ || frame->height != height_) return false;
      const std::span<const uint8_t> bytes = FrameBytes(*frame);
      writer_->WriteVideo(bytes);
      written_ += static_cast<int64_t>(bytes.size());
      return true;
    } catch (KPLIBError_enum) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  int64_t FileSize() override {
    if (settings_.system) return written_;
    return writer_ ? static_cast<int64_t>(writer_->size()) : 0;
  }

 private:
  // The frame in the stream's layout: rows bottom first and padded to 4 bytes when uncompressed, else top
  // first for the encoder (four bytes a pixel for colour), then the encoder's packet.
  std::span<const uint8_t> FrameBytes(const VideoFrame& frame) {
    const bool compressed = encoder_ != nullptr || topFirst_;
    const int32_t outChannels = colour_ ? (compressed ? 4 : 3) : 1;
    const size_t rowBytes = static_cast<size_t>(width_) * outChannels;
    // The encoder copies the rows it is given, so rows already in its layout go to it as they lie.
    if (encoder_ && frame.channels == outChannels && !frame.origin)
      return Encoded(frame.data, frame.rowPitch);
    const size_t stride = compressed ? rowBytes : (rowBytes + 3) & ~size_t{3};
    // Every row is written whole below; the padding of uncompressed rows stays as the first frame zeroed it.
    if (bytes_.size() != stride * static_cast<size_t>(height_))
      bytes_.assign(stride * static_cast<size_t>(height_), 0);
    for (int32_t y = 0; y < height_; ++y) {
      const int32_t sourceRow = frame.origin ? height_ - 1 - y : y;
      const uint8_t* from = frame.data + static_cast<ptrdiff_t>(sourceRow) * frame.rowPitch;
      const int32_t row = compressed ? y : height_ - 1 - y;
      uint8_t* to = bytes_.data() + static_cast<size_t>(row) * stride;
      if (frame.channels == outChannels) {
        std::memcpy(to, from, rowBytes);
        continue;
      }
      if (frame.channels >= 3 && outChannels >= 3) {
        // Blue, green and red move; a spare byte that the stream has stays as the first frame zeroed it.
        const int32_t in = frame.channels;
        for (int32_t x = 0; x < width_; ++x) std::memcpy(to + outChannels * x, from + in * x, 3);
        continue;
      }
      for (int32_t x = 0; x < width_; ++x) {
        // A frame of other channels than the stream's is converted: grey to colour by copying, colour to
        // grey by the mean.
        const uint8_t* pixel = from + static_cast<ptrdiff_t>(x) * frame.channels;
        if (outChannels == 1) {
          to[x] = frame.channels == 1 ? pixel[0] : static_cast<uint8_t>((pixel[0] + pixel[1] + pixel[2]) / 3);
        } else {
          for (int32_t c = 0; c < 3; ++c) to[x * outChannels + c] = pixel[frame.channels == 1 ? 0 : c];
        }
      }
    }
    if (!encoder_) return bytes_;
    return Encoded(bytes_.data(), stride);
  }

  // The encoder's packet of the rows at `pixels`.
  std::span<const uint8_t> Encoded(const uint8_t* pixels, size_t stride) {
    const uint8_t* packet = nullptr;
    size_t size = 0;
    if (media::MovieModule(QZ_ERROR_DLL_NOT_FOUND).encodeFrame(encoder_, pixels, stride, &packet, &size) !=
        MovieResult::kOk) {
      throw QZ_ERROR_WRITING_AVI_FRAME;
    }
    return {packet, size};
  }

  WriterSettings settings_;
  media::SharedFile file_;
  std::optional<media::AviWriter> writer_;
  MovieEncoder* encoder_ = nullptr;
  std::vector<uint8_t> bytes_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool colour_ = false;
  bool topFirst_ = false;  // Rows go top first and unpadded, without an encoder.
  int64_t written_ = 0;
};

std::unique_ptr<VideoWriter> OpenWriter(const char* fileName, WriterSettings settings, int32_t width,
                                        int32_t height, int32_t colour) {
  if (!fileName || !(settings.framesPerSecond > 0)) return nullptr;
  try {
    auto writer = std::make_unique<MovieWriter>(fileName, settings);
    if (width > 0 && height > 0) writer->CreateStreams(width, height, colour != 0);
    return writer;
  } catch (KPLIBError_enum) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool FinishVideoWriter(VideoWriter& writer) {
  auto* movie = dynamic_cast<MovieWriter*>(&writer);
  if (!movie) return true;
  try {
    movie->Finish();
    return true;
  } catch (KPLIBError_enum) {
    return false;
  }
}

std::unique_ptr<VideoWriter> CreateSystemWriter(const char* fileName, int32_t fourcc, double framesPerSecond,
                                                int32_t width, int32_t height, int32_t colour,
                                                int32_t quality) {
  // The compression dialog has no place here: asking the user acts as a cancel.
  if (fourcc == kAskTheUser) return nullptr;
  const auto code = static_cast<uint32_t>(fourcc);
  if (!Uncompressed(code) && code != FourCC("FMP4") && code != FourCC("MPNG")) return nullptr;
  WriterSettings settings{code, framesPerSecond, 0, true};
  if (quality >= 0) {
    const int32_t bounded = quality > kBestSystemQuality ? kBestSystemQuality : quality;
    settings.quantiser = kCoarsestQuantiser - bounded * 30 / kBestSystemQuality;
  }
  return OpenWriter(fileName, settings, width, height, colour);
}

std::unique_ptr<VideoWriter> CreateCodecLibraryWriter(const char* fileName, int32_t fourcc,
                                                      double framesPerSecond, int32_t width, int32_t height,
                                                      int32_t colour, int32_t quantiser) {
  if (!InitCodecLibrary()) return nullptr;
  const int32_t usable = quantiser < 1 ? 0 : quantiser > kCoarsestQuantiser ? kCoarsestQuantiser : quantiser;
  return OpenWriter(fileName, {static_cast<uint32_t>(fourcc), framesPerSecond, usable, false}, width, height,
                    colour);
}

}  // namespace qz::avi
