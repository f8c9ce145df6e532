/*
 * Turns an opened movie into timed samples, pushed downstream by a thread of its own. Connecting
 * the input hands over the file source's reader, and Open then creates the output pins from its
 * headers, so they do not exist before that. A run sends the frames from first_ to last_, both
 * included, the text of a frame before its video, and then the end of stream. The thread reads the
 * range and the reader without a lock, so the range changes only while the filter is stopped, and
 * the thread is joined before a new start, on stop and on destruction.
 */
#include "media/filters/avi_splitter.h"

#include <algorithm>
#include <cstring>

#include "media/filters/file_source.h"

namespace qz::media {
namespace {

constexpr GUID kSplitterClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x02}};

// The type of the video pin: compressed frames as the file names them, uncompressed ones as the reader
// decodes them (8 bits with the grey ramp, 32 bits, or else 24 bits), rows top first.
MediaType VideoPinType(const MovieReader& reader, int64_t frameTime, uint16_t& bitCount) {
  const AviHeaders& headers = reader.headers();
  BitmapHeader bitmap{};
  bitmap.size = sizeof bitmap;
  bitmap.width = static_cast<int32_t>(headers.width);
  bitmap.planes = 1;
  if (headers.compression != 0) {
    bitmap.height = static_cast<int32_t>(headers.height);
    bitmap.bitCount = headers.bitCount;
    bitmap.compression = headers.compression;
    // A sample of compressed video is just the frame number, so the image size is its 8 bytes and
    // not that of a picture.
    bitmap.imageSize = sizeof(AviSplitter::FrameNumber);
    bitCount = 0;
    return VideoType(FourCCType(headers.compression), bitmap, frameTime);
  }
  // Depths other than 32 leave as 24 bits unless the video is grey: a 16-bit movie gives a 24-bit
  // pin.
  bitCount = reader.grey() ? 8 : headers.bitCount == 32 ? 32 : 24;
  // A negative height marks a bitmap whose top row comes first.
  bitmap.height = -static_cast<int32_t>(headers.height);
  bitmap.bitCount = bitCount;
  bitmap.imageSize = static_cast<uint32_t>(DibRowBytes(headers.width, bitCount) * headers.height);
  if (bitCount != 8) return VideoType(SubtypeOf(bitCount, 0), bitmap, frameTime);
  bitmap.coloursUsed = kPaletteEntries;
  return VideoType(MEDIASUBTYPE_RGB8, bitmap, frameTime, GreyPalette());
}

MediaType TextPinType(const AviHeaders& headers) {
  MediaType type;
  type.majorType = MEDIATYPE_Text;
  type.formatType = FORMAT_None;
  const TextFormat format{headers.textVersion, headers.textSampleSize, 0};
  type.format.resize(sizeof format);
  std::memcpy(type.format.data(), &format, sizeof format);
  return type;
}

}  // namespace

AviSplitter::AviSplitter() : BaseFilter(kSplitterClass), input_(*this) { AddPin(input_); }

// The thread uses the members of this object, and destroying a std::thread that is still joinable
// would terminate the process.
AviSplitter::~AviSplitter() { JoinThread(); }

HRESULT AviSplitter::Input::CheckMediaType(const MediaType& type) {
  return type.majorType == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_Avi ? S_OK : E_INVALIDARG;
}

// The movie passes as a shared reader object and not as samples, so the other end must be a
// FileSource, and one that has loaded its file.
HRESULT AviSplitter::Input::CompleteConnect(Pin& receivePin) {
  auto* source = dynamic_cast<FileSource*>(&receivePin.filter());
  if (!source || !source->reader()) return VFW_E_INVALID_FILE_FORMAT;
  return splitter_.Open(source->reader());
}

HRESULT AviSplitter::Output::GetMediaType(int32_t position, MediaType& type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type = offered_;
  return S_OK;
}

// Only the major type and the subtype are compared; a different format block does not refuse the
// connection.
HRESULT AviSplitter::Output::CheckMediaType(const MediaType& type) {
  return type.majorType == offered_.majorType && type.subtype == offered_.subtype ? S_OK : E_INVALIDARG;
}

HRESULT AviSplitter::Open(const std::shared_ptr<MovieReader>& reader) {
  // Connecting again with the same reader keeps the pins that exist. Another reader is refused,
  // since those pins describe the first movie.
  if (reader_) return reader_ == reader ? S_OK : VFW_E_ALREADY_CONNECTED;
  const AviHeaders& headers = reader->headers();
  // Truncated: rounding would make 60 frames a second read as 59.
  frameTime_ = kUnitsPerSecond * headers.scale / headers.rate;
  compressed_ = headers.compression != 0;
  // This call also sets bitCount_, which DeliverVideo uses for its row size, and it needs
  // frameTime_ to be set already.
  video_.emplace(*this, "Stream 00", VideoPinType(*reader, frameTime_, bitCount_));
  AddPin(*video_);
  if (headers.textStream >= 0) {
    text_.emplace(*this, "Stream 01", TextPinType(headers));
    AddPin(*text_);
  }
  // Other methods take a non-null reader_ as the sign of an open movie, so it is set once the pins
  // exist, but before FrameCount below, which reads it.
  reader_ = reader;
  first_ = 0;
  last_ = std::max<int64_t>(0, FrameCount() - 1);
  return S_OK;
}

int64_t AviSplitter::FrameCount() const { return reader_ ? reader_->headers().frameCount : 0; }

// The range includes both ends: in a movie of 100 frames, first 10 and following 5 give frames 10
// to 15, while first 90 and following 20 stop at 99.
HRESULT AviSplitter::SetPositions(int64_t first, int64_t following) {
  if (!reader_) return VFW_E_NOT_CONNECTED;
  if (state() != FilterState::kStopped) return VFW_E_WRONG_STATE;
  const int64_t count = FrameCount();
  if (first < 0 || first >= count || following < 0) return E_INVALIDARG;
  first_ = first;
  last_ = std::min(count - 1, first + following);
  return S_OK;
}

HRESULT AviSplitter::StartStreaming() {
  if (!reader_) return VFW_E_NOT_CONNECTED;
  // A thread that has run to its end is still joinable, and assigning over it would terminate the
  // process. The flag is cleared after the join because JoinThread sets it.
  JoinThread();
  stop_ = false;
  BaseFilter::StartStreaming();
  try {
    thread_ = std::thread([this] { ThreadProc(); });
  } catch (const std::exception&) {
    BaseFilter::StopStreaming();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The thread looks at the flag only between frames, so this waits until a delivery in progress has
// returned. The base stops after that, with no sample on its way from here.
HRESULT AviSplitter::StopStreaming() {
  JoinThread();
  return BaseFilter::StopStreaming();
}

// Does nothing when no thread is left to join, so it may be called repeatedly. It must not run on
// the splitter's own thread, which cannot join itself.
void AviSplitter::JoinThread() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
}

// An exception that left a thread's function would terminate the process, so errors are turned
// into reports to the graph here. The end of stream follows in every case, also after a stop or a
// failure.
void AviSplitter::ThreadProc() {
  try {
    // A frame that does not get through ends the stream, so that a renderer that waits for it hears of the
    // end instead of taking the frame after it.
    for (int64_t frame = first_; frame <= last_ && !stop_; ++frame) {
      if (text_ && text_->ConnectedTo() && DeliverText(frame) < 0) break;
      if (video_->ConnectedTo() && DeliverVideo(frame) < 0) break;
    }
  } catch (KPLIBError_enum status) {
    ReportError(status);
  } catch (const std::exception&) {
    ReportError(E_OUTOFMEMORY);
  }
  if (text_ && text_->ConnectedTo()) text_->DeliverEndOfStream();
  if (video_->ConnectedTo()) video_->DeliverEndOfStream();
}

HRESULT AviSplitter::DeliverText(int64_t frame) {
  const std::span<const uint8_t> text = reader_->Text(static_cast<uint32_t>(frame));
  MediaSample& sample = text_->allocator().sample();
  if (const HRESULT reserved = sample.Reserve(text.size()); reserved < 0) throw QZ_ERROR_OUT_OF_MEMORY;
  // A frame without text still sends a sample, of length 0, so the text pin gets one for each
  // frame.
  if (!text.empty()) std::memcpy(sample.GetPointer(), text.data(), text.size());
  sample.SetActualDataLength(text.size());
  // Times count from the start of the movie, not of the range: with a frame time of 333,333, frame
  // 30 runs from 9,999,990 to 10,333,323.
  sample.SetTime(frame * frameTime_, (frame + 1) * frameTime_);
  sample.SetSyncPoint(true);
  const HRESULT delivered = text_->Deliver(sample);
  if (delivered < 0) ReportError(delivered);
  return delivered;
}

// Compressed frames send their number, frames of 8 and 32 bits are decoded straight into the
// sample, and those of 24 bits go through decoded_. A failed reservation throws to ThreadProc,
// while a failed delivery is reported here and returned.
HRESULT AviSplitter::DeliverVideo(int64_t frame) {
  MediaSample& sample = video_->allocator().sample();
  const AviHeaders& headers = reader_->headers();
  if (compressed_) {
    if (sample.Reserve(sizeof(FrameNumber)) < 0) throw QZ_ERROR_OUT_OF_MEMORY;
    const FrameNumber number = frame;
    std::memcpy(sample.GetPointer(), &number, sizeof number);
    sample.SetActualDataLength(sizeof number);
  } else {
    const size_t stride = DibRowBytes(headers.width, bitCount_);
    const size_t bytes = stride * headers.height;
    if (sample.Reserve(bytes) < 0) throw QZ_ERROR_OUT_OF_MEMORY;
    if (bitCount_ != 24) {
      reader_->ReadFrame(static_cast<uint32_t>(frame), sample.GetPointer(), stride);
    } else {
      // The reader gives four bytes a pixel; the rows of the stream have three.
      const size_t decodedStride = size_t{headers.width} * 4;
      decoded_.resize(decodedStride * headers.height);
      reader_->ReadFrame(static_cast<uint32_t>(frame), decoded_.data(), decodedStride);
      for (uint32_t y = 0; y < headers.height; ++y) {
        const uint8_t* from = decoded_.data() + y * decodedStride;
        uint8_t* to = sample.GetPointer() + y * stride;
        // The fourth byte of each pixel is dropped: pixel 2 moves from bytes 8 to 10 of its row to
        // bytes 6 to 8.
        for (uint32_t x = 0; x < headers.width; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
      }
    }
    sample.SetActualDataLength(bytes);
  }
  sample.SetTime(frame * frameTime_, (frame + 1) * frameTime_);
  sample.SetSyncPoint(true);
  const HRESULT delivered = video_->Deliver(sample);
  if (delivered < 0) ReportError(delivered);
  return delivered;
}

}  // namespace qz::media
