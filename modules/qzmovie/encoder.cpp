// Writing: libavcodec makes the compressed frames; the AVI file around them is the library's own.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "modules/qzmovie/ffmpeg.h"

namespace qz::media {

struct MovieEncoder {
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  AVPixelFormat input = AV_PIX_FMT_NONE;
  uint8_t* staged = nullptr;  // From av_malloc, which aligns it for libswscale's fast paths.
};

namespace {

// The codecs and the pixels they are given, for grey and for colour frames. AV_PIX_FMT_NONE: refused.
struct EncoderChoice {
  uint32_t fourcc;
  AVCodecID codec;
  AVPixelFormat grey;
  AVPixelFormat colour;
};

constexpr uint32_t FourCC(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr EncoderChoice kChoices[] = {
    {FourCC("FFV1"), AV_CODEC_ID_FFV1, AV_PIX_FMT_GRAY8, AV_PIX_FMT_BGR0},
    {FourCC("MJPG"), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P},
    {FourCC("I420"), AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P},
    {FourCC("MPNG"), AV_CODEC_ID_PNG, AV_PIX_FMT_GRAY8, AV_PIX_FMT_RGB24},
    {FourCC("FMP4"), AV_CODEC_ID_MPEG4, AV_PIX_FMT_NONE, AV_PIX_FMT_YUV420P},
};

// The clock of a stream whose header gives no rate.
constexpr AVRational kDefaultTimeBase{1, 25};
// MPEG-4 Part 2 counts time in ticks of 16 bits.
constexpr int kLargestMpeg4Ticks = 65535;
constexpr int kDefaultQuantiser = 3;
// libswscale loads whole vectors, so it reads up to a vector past the last pixel of a row.
constexpr size_t kScaleSlack = 64;

void Release(MovieEncoder* encoder) {
  if (!encoder) return;
  sws_freeContext(encoder->scaler);
  av_free(encoder->staged);
  av_frame_free(&encoder->frame);
  av_packet_free(&encoder->packet);
  avcodec_free_context(&encoder->codec);
  delete encoder;
}

// The time of one frame, `scale` / `rate` seconds, as near as the codec's clock can count it.
AVRational FrameTime(AVCodecID codec, uint32_t rate, uint32_t scale) {
  if (rate == 0 || scale == 0) return kDefaultTimeBase;
  AVRational time{};
  av_reduce(&time.num, &time.den, scale, rate, codec == AV_CODEC_ID_MPEG4 ? kLargestMpeg4Ticks : INT32_MAX);
  return time.num > 0 && time.den > 0 ? time : kDefaultTimeBase;
}

MovieResult Open(MovieEncoder& encoder, const EncoderChoice& choice, int32_t width, int32_t height,
                 MoviePixels format, int32_t quantiser, AVRational frameTime) {
  const AVPixelFormat pixels = format == MoviePixels::kGrey8 ? choice.grey : choice.colour;
  if (pixels == AV_PIX_FMT_NONE) return MovieResult::kNoEncoder;
  const AVCodec* codec = avcodec_find_encoder(choice.codec);
  if (!codec) return MovieResult::kNoEncoder;
  encoder.codec = avcodec_alloc_context3(codec);
  encoder.frame = av_frame_alloc();
  encoder.packet = av_packet_alloc();
  if (!encoder.codec || !encoder.frame || !encoder.packet) return MovieResult::kNoMemory;
  AVCodecContext& context = *encoder.codec;
  context.width = width;
  context.height = height;
  context.pix_fmt = pixels;
  context.time_base = frameTime;
  context.framerate = av_inv_q(frameTime);
  context.gop_size = 0;
  context.max_b_frames = 0;
  context.thread_count = 1;
  context.qmin = 1;
  if (choice.codec == AV_CODEC_ID_MJPEG || choice.codec == AV_CODEC_ID_MPEG4) {
    context.flags |= AV_CODEC_FLAG_QSCALE;
    context.global_quality = FF_QP2LAMBDA * (quantiser > 0 ? quantiser : kDefaultQuantiser);
  }
  if (choice.codec == AV_CODEC_ID_MJPEG) context.color_range = AVCOL_RANGE_JPEG;
  if (avcodec_open2(encoder.codec, codec, nullptr) < 0) return MovieResult::kNoEncoder;

  encoder.frame->format = pixels;
  encoder.frame->width = width;
  encoder.frame->height = height;
  if (av_frame_get_buffer(encoder.frame, 0) < 0) return MovieResult::kNoMemory;
  encoder.input = format == MoviePixels::kGrey8 ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGRA;
  encoder.scaler = sws_getContext(width, height, encoder.input, width, height, pixels, SWS_POINT, nullptr,
                                  nullptr, nullptr);
  return encoder.scaler ? MovieResult::kOk : MovieResult::kNoEncoder;
}

// libswscale reads the pixel pair and the row pair of every chroma sample, and so one pixel past the
// picture's edge at an odd size; and it loads whole vectors, up to one past a row's last pixel. So it is
// given a copy: rows on a vector boundary with a vector of room after them, an odd size made even by
// repeating the last column and row.
const uint8_t* Staged(MovieEncoder& encoder, const uint8_t* pixels, size_t& stride) {
  const auto width = static_cast<size_t>(encoder.codec->width);
  const auto height = static_cast<size_t>(encoder.codec->height);
  const size_t pixelBytes = encoder.input == AV_PIX_FMT_GRAY8 ? 1 : 4;
  const size_t rowBytes = width * pixelBytes;
  const size_t stagedStride = (rowBytes + pixelBytes + 2 * kScaleSlack - 1) / kScaleSlack * kScaleSlack;
  const size_t rows = (height + 1) / 2 * 2;
  if (!encoder.staged) {
    encoder.staged = static_cast<uint8_t*>(av_mallocz(stagedStride * rows));
    if (!encoder.staged) return nullptr;
  }
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* to = encoder.staged + y * stagedStride;
    std::memcpy(to, pixels + std::min(y, height - 1) * stride, rowBytes);
    if (width % 2) std::memcpy(to + rowBytes, to + rowBytes - pixelBytes, pixelBytes);
  }
  stride = stagedStride;
  return encoder.staged;
}

}  // namespace

MovieResult OpenEncoder(uint32_t fourcc, int32_t width, int32_t height, MoviePixels format, int32_t quantiser,
                        uint32_t rate, uint32_t scale, MovieEncoder** result) {
  *result = nullptr;
  const EncoderChoice* choice = nullptr;
  for (const EncoderChoice& candidate : kChoices) {
    if (candidate.fourcc == fourcc) choice = &candidate;
  }
  if (!choice) return MovieResult::kNoEncoder;
  auto* encoder = new (std::nothrow) MovieEncoder;
  if (!encoder) return MovieResult::kNoMemory;
  const MovieResult opened =
      Open(*encoder, *choice, width, height, format, quantiser, FrameTime(choice->codec, rate, scale));
  if (opened != MovieResult::kOk) {
    Release(encoder);
    return opened;
  }
  *result = encoder;
  return MovieResult::kOk;
}

void EncoderExtradata(MovieEncoder* encoder, const uint8_t** data, size_t* size) {
  *data = encoder->codec->extradata;
  *size = encoder->codec->extradata ? static_cast<size_t>(encoder->codec->extradata_size) : 0;
}

MovieResult EncodeFrame(MovieEncoder* encoder, const uint8_t* pixels, size_t stride, const uint8_t** packet,
                        size_t* size) {
  *packet = nullptr;
  *size = 0;
  if (av_frame_make_writable(encoder->frame) < 0) return MovieResult::kNoMemory;
  pixels = Staged(*encoder, pixels, stride);
  if (!pixels) return MovieResult::kNoMemory;
  const uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  sws_scale(encoder->scaler, planes, strides, 0, encoder->codec->height, encoder->frame->data,
            encoder->frame->linesize);
  encoder->frame->pict_type = AV_PICTURE_TYPE_I;
  // A fixed quantiser is taken from each frame; without this every quality gives the same picture.
  encoder->frame->quality = encoder->codec->global_quality;
  av_packet_unref(encoder->packet);
  if (avcodec_send_frame(encoder->codec, encoder->frame) < 0) return MovieResult::kFailed;
  if (avcodec_receive_packet(encoder->codec, encoder->packet) < 0) return MovieResult::kFailed;
  *packet = encoder->packet->data;
  *size = static_cast<size_t>(encoder->packet->size);
  return MovieResult::kOk;
}

void CloseEncoder(MovieEncoder* encoder) { Release(encoder); }

}  // namespace qz::media
