// Reading: libavformat over the caller's descriptor with the AVI demuxer forced, libavcodec for the
// pictures, libswscale for their pixels.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "modules/qzmovie/ffmpeg.h"

namespace qz::media {

struct MovieDecoder {
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;  // The picture numbered `current`.
  AVFrame* next = nullptr;
  SwsContext* scaler = nullptr;
  // The rows that libswscale writes, from av_malloc, which aligns them for its fast paths.
  uint8_t* scaled = nullptr;
  size_t scaledSize = 0;
  int video = -1;
  int64_t firstDts = 0;                   // Of the packet that brought the first picture out.
  int64_t firstSentDts = AV_NOPTS_VALUE;  // Of the first packet: no key frame lies before it.
  int64_t current = -1;                   // -1: no picture is held, or the decoder must be positioned first.
  bool pending = false;                   // `next` holds the picture after `current`, already decoded.
  bool draining = false;
  bool ended = false;
};

namespace {

constexpr int kIoBufferSize = 1 << 16;
// libswscale stores whole vectors, so it writes up to a vector past the last pixel of a row.
constexpr size_t kScaleSlack = 64;

int ReadPacketFromFd(void* opaque, uint8_t* buffer, int size) {
  auto* decoder = static_cast<MovieDecoder*>(opaque);
  for (;;) {
    const ssize_t got = read(decoder->fd, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  auto* decoder = static_cast<MovieDecoder*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat info {};
    return fstat(decoder->fd, &info) == 0 ? info.st_size : AVERROR(errno);
  }
  const off_t position = lseek(decoder->fd, offset, whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : position;
}

// The demuxer may open no other resource: a playlist or a reference inside the file is refused.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void Release(MovieDecoder* decoder) {
  if (!decoder) return;
  sws_freeContext(decoder->scaler);
  av_free(decoder->scaled);
  av_frame_free(&decoder->picture);
  av_frame_free(&decoder->next);
  av_packet_free(&decoder->packet);
  avcodec_free_context(&decoder->codec);
  avformat_close_input(&decoder->format);
  if (decoder->io) av_freep(&decoder->io->buffer);
  avio_context_free(&decoder->io);
  delete decoder;
}

// The number of a picture: the stamp of the packet that brought it out, counted from the first picture's.
// A decoder that reorders pictures gives each one as a later packet arrives, and libavformat stamps a
// packet with its chunk's place among the stream's chunks, so the number of a picture is the place of the
// chunk whose time it is shown at. While the decoder drains its last pictures their stamps repeat, so they
// count on from the one before.
int64_t NumberOf(const MovieDecoder& decoder, const AVFrame& frame, int64_t previous) {
  if (frame.pkt_dts == AV_NOPTS_VALUE || (decoder.draining && previous >= 0)) return previous + 1;
  return frame.pkt_dts - decoder.firstDts;
}

// Decodes the next picture into `decoder.next`. kEndOfStream when there is none.
MovieResult ReceivePicture(MovieDecoder& decoder) {
  for (;;) {
    const int received = avcodec_receive_frame(decoder.codec, decoder.next);
    if (received == 0) return MovieResult::kOk;
    if (received == AVERROR_EOF) return MovieResult::kEndOfStream;
    if (received != AVERROR(EAGAIN)) return MovieResult::kDamaged;
    if (decoder.draining) return MovieResult::kEndOfStream;
    const int read = av_read_frame(decoder.format, decoder.packet);
    if (read < 0) {
      decoder.draining = true;
      avcodec_send_packet(decoder.codec, nullptr);
      continue;
    }
    if (decoder.packet->stream_index == decoder.video) {
      // An empty chunk repeats the picture before it; the decoder is not told of it.
      if (decoder.packet->size == 0 && decoder.current >= 0) {
        av_packet_unref(decoder.packet);
        av_frame_unref(decoder.next);
        if (av_frame_ref(decoder.next, decoder.picture) < 0) return MovieResult::kNoMemory;
        decoder.next->pkt_dts = AV_NOPTS_VALUE;
        return MovieResult::kOk;
      }
      if (decoder.firstSentDts == AV_NOPTS_VALUE) decoder.firstSentDts = decoder.packet->dts;
      const int sent = avcodec_send_packet(decoder.codec, decoder.packet);
      av_packet_unref(decoder.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return MovieResult::kDamaged;
    } else {
      av_packet_unref(decoder.packet);
    }
  }
}

// Makes the next picture the current one.
MovieResult Advance(MovieDecoder& decoder) {
  const MovieResult result =
      std::exchange(decoder.pending, false) ? MovieResult::kOk : ReceivePicture(decoder);
  if (result != MovieResult::kOk) {
    decoder.current = -1;
    return result;
  }
  const int64_t number = NumberOf(decoder, *decoder.next, decoder.current);
  std::swap(decoder.picture, decoder.next);
  av_frame_unref(decoder.next);
  decoder.current = number;
  return MovieResult::kOk;
}

// Seeks back to a key frame at or before the stream position `target` and decodes its first picture.
MovieResult SeekBefore(MovieDecoder& decoder, int64_t target) {
  if (av_seek_frame(decoder.format, decoder.video, target, AVSEEK_FLAG_BACKWARD) < 0)
    return MovieResult::kDamaged;
  avcodec_flush_buffers(decoder.codec);
  decoder.pending = false;
  decoder.draining = false;
  decoder.current = -1;
  av_frame_unref(decoder.picture);
  return Advance(decoder);
}

// Positions the decoder on picture `frame`. A later picture is looked for first in the next one, whose
// number lies further on after empty chunks; any other is reached from a key frame before it. Where that
// key frame's pictures do not reach it (a picture that needs one before the key frame, or one that a
// decoder holding pictures back gives after it), the search starts further back, twice as far each time,
// until it starts at the first packet.
MovieResult Position(MovieDecoder& decoder, int64_t frame) {
  if (decoder.current >= 0 && frame == decoder.current) return MovieResult::kOk;
  if (decoder.current >= 0 && frame > decoder.current) {
    if (Advance(decoder) == MovieResult::kOk && decoder.current == frame) return MovieResult::kOk;
  }
  const int64_t start = decoder.firstSentDts == AV_NOPTS_VALUE
                            ? decoder.firstDts
                            : std::min(decoder.firstSentDts, decoder.firstDts);
  int64_t step = 0;
  for (;;) {
    const int64_t target = std::max<int64_t>(start, decoder.firstDts + frame - step);
    MovieResult result = SeekBefore(decoder, target);
    while (result == MovieResult::kOk && decoder.current < frame) result = Advance(decoder);
    if (result == MovieResult::kOk && decoder.current == frame) return MovieResult::kOk;
    if (target == start) return result == MovieResult::kOk ? MovieResult::kDamaged : result;
    step = step ? step * 2 : 1;
  }
}

uint32_t ChunkOf(int64_t stamp) { return static_cast<uint32_t>(std::clamp<int64_t>(stamp, 0, UINT32_MAX)); }

bool IsGreyRamp(const AVFrame& frame) {
  if (!frame.data[1]) return false;
  const auto* palette = reinterpret_cast<const uint32_t*>(frame.data[1]);
  for (uint32_t i = 0; i < 256; ++i) {
    if ((palette[i] & 0xFFFFFFu) != i * 0x010101u) return false;
  }
  return true;
}

bool IsGrey(const AVFrame& frame) {
  return frame.format == AV_PIX_FMT_GRAY8 || (frame.format == AV_PIX_FMT_PAL8 && IsGreyRamp(frame));
}

MovieResult Open(MovieDecoder& decoder, int32_t videoStream, int32_t* grey, MovieStart* start) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return MovieResult::kNoMemory;
  decoder.io = avio_alloc_context(buffer, kIoBufferSize, 0, &decoder, ReadPacketFromFd, nullptr, SeekFd);
  if (!decoder.io) {
    av_free(buffer);
    return MovieResult::kNoMemory;
  }
  decoder.format = avformat_alloc_context();
  if (!decoder.format) return MovieResult::kNoMemory;
  decoder.format->pb = decoder.io;
  decoder.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  decoder.format->io_open = RefuseOpen;
  const AVInputFormat* avi = av_find_input_format("avi");
  if (!avi) return MovieResult::kFailed;
  if (avformat_open_input(&decoder.format, "", avi, nullptr) < 0) return MovieResult::kDamaged;
  if (videoStream < 0 || static_cast<unsigned>(videoStream) >= decoder.format->nb_streams)
    return MovieResult::kDamaged;
  decoder.video = videoStream;
  for (unsigned i = 0; i < decoder.format->nb_streams; ++i) {
    if (static_cast<int>(i) != decoder.video) decoder.format->streams[i]->discard = AVDISCARD_ALL;
  }

  const AVCodecParameters* parameters = decoder.format->streams[decoder.video]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec || parameters->codec_type != AVMEDIA_TYPE_VIDEO) return MovieResult::kNoDecoder;
  decoder.codec = avcodec_alloc_context3(codec);
  decoder.packet = av_packet_alloc();
  decoder.picture = av_frame_alloc();
  decoder.next = av_frame_alloc();
  if (!decoder.codec || !decoder.packet || !decoder.picture || !decoder.next) return MovieResult::kNoMemory;
  if (avcodec_parameters_to_context(decoder.codec, parameters) < 0) return MovieResult::kNoMemory;
  decoder.codec->thread_count = 1;
  if (avcodec_open2(decoder.codec, codec, nullptr) < 0) return MovieResult::kNoDecoder;

  // The first picture fixes the numbering and shows whether the decoder works at all.
  decoder.firstDts = 0;
  const MovieResult first = ReceivePicture(decoder);
  if (first != MovieResult::kOk) return first == MovieResult::kEndOfStream ? MovieResult::kDamaged : first;
  if (decoder.next->pkt_dts != AV_NOPTS_VALUE) decoder.firstDts = decoder.next->pkt_dts;
  std::swap(decoder.picture, decoder.next);
  decoder.current = 0;
  *grey = IsGrey(*decoder.picture) ? 1 : 0;
  start->firstChunk = ChunkOf(decoder.firstDts);
  start->secondChunk = start->firstChunk + (start->firstChunk < UINT32_MAX ? 1 : 0);
  // The second picture's chunk tells how far apart the pictures' times lie, where the decoder held the first
  // back. It stays decoded for the read that follows; a failure here is one of the frames after the first.
  // A decoder that gives each picture with its own packet holds none back, and the second is not needed.
  if (decoder.firstSentDts != AV_NOPTS_VALUE && decoder.firstDts == decoder.firstSentDts)
    return MovieResult::kOk;
  for (;;) {
    if (ReceivePicture(decoder) != MovieResult::kOk) break;
    // An empty chunk before it brings the first picture again, without a stamp.
    if (decoder.next->pkt_dts == AV_NOPTS_VALUE && !decoder.draining) continue;
    decoder.pending = true;
    if (!decoder.draining) start->secondChunk = ChunkOf(decoder.next->pkt_dts);
    break;
  }
  return MovieResult::kOk;
}

}  // namespace

MovieResult OpenDecoder(int fd, int32_t videoStream, MovieDecoder** result, int32_t* grey,
                        MovieStart* start) {
  *result = nullptr;
  *start = {};
  auto* decoder = new (std::nothrow) MovieDecoder;
  if (!decoder) return MovieResult::kNoMemory;
  decoder->fd = fd;
  if (lseek(fd, 0, SEEK_SET) != 0) {
    Release(decoder);
    return MovieResult::kFailed;
  }
  const MovieResult opened = Open(*decoder, videoStream, grey, start);
  if (opened != MovieResult::kOk) {
    Release(decoder);
    return opened;
  }
  *result = decoder;
  return MovieResult::kOk;
}

MovieResult DecodeFrame(MovieDecoder* decoder, uint32_t frame, MoviePixels format, uint32_t width,
                        uint32_t height, uint8_t* pixels, size_t stride) {
  const MovieResult positioned = Position(*decoder, frame);
  if (positioned != MovieResult::kOk) return positioned;
  const AVFrame& picture = *decoder->picture;
  if (picture.width != static_cast<int>(width) || picture.height != static_cast<int>(height))
    return MovieResult::kDamaged;
  if (format == MoviePixels::kGrey8 && picture.format == AV_PIX_FMT_PAL8) {
    // A grey ramp palette: the indexes are the grey values.
    for (int y = 0; y < picture.height; ++y) {
      std::memcpy(pixels + static_cast<size_t>(y) * stride,
                  picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0],
                  static_cast<size_t>(picture.width));
    }
    return MovieResult::kOk;
  }
  const AVPixelFormat target = format == MoviePixels::kGrey8 ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGRA;
  decoder->scaler = sws_getCachedContext(decoder->scaler, picture.width, picture.height,
                                         static_cast<AVPixelFormat>(picture.format), picture.width,
                                         picture.height, target, SWS_POINT, nullptr, nullptr, nullptr);
  if (!decoder->scaler) return MovieResult::kNoMemory;
  // The pictures are scaled into rows of the decoder's own, each a vector longer than its pixels, and then
  // copied into the caller's rows, which end where its pixels end.
  const size_t rowBytes = static_cast<size_t>(width) * (format == MoviePixels::kGrey8 ? 1 : 4);
  const size_t scaledStride = (rowBytes + 2 * kScaleSlack - 1) / kScaleSlack * kScaleSlack;
  if (decoder->scaledSize != scaledStride * height) {
    av_freep(&decoder->scaled);
    decoder->scaledSize = 0;
    decoder->scaled = static_cast<uint8_t*>(av_malloc(scaledStride * height));
    if (!decoder->scaled) return MovieResult::kNoMemory;
    decoder->scaledSize = scaledStride * height;
  }
  uint8_t* planes[4] = {decoder->scaled, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(scaledStride), 0, 0, 0};
  if (sws_scale(decoder->scaler, picture.data, picture.linesize, 0, picture.height, planes, strides) !=
      picture.height) {
    return MovieResult::kFailed;
  }
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(pixels + y * stride, decoder->scaled + y * scaledStride, rowBytes);
  return MovieResult::kOk;
}

void CloseDecoder(MovieDecoder* decoder) { Release(decoder); }

}  // namespace qz::media
