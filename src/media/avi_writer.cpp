#include "media/avi_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "sbk/checked.h"

namespace qz::media {
namespace {

constexpr uint32_t kTextStreamBufferSize = 0;
// A RIFF list counts its bytes in 32 bits; past this the sizes and index offsets would wrap.
constexpr uint64_t kLargestFile = UINT32_MAX - 1;

struct HeaderLayout {
  // The fixed part of the headers, written once and patched at the end.
  uint32_t riff, riffSize, avi;
  uint32_t hdrl, hdrlSize, hdrlType;
  uint32_t avih, avihSize;
  MainHeader main;
};
static_assert(sizeof(HeaderLayout) == 32 + sizeof(MainHeader));

template <class T>
std::span<const uint8_t> BytesOf(const T& value) {
  return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

template <class T>
void Append(std::vector<uint8_t>& bytes, const T& value) {
  for (uint8_t byte : BytesOf(value)) bytes.push_back(byte);
}

}  // namespace

KPLIBError_enum WriteErrorStatus(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? QZ_ERROR_DISK_FULL : QZ_ERROR_FILE_IO;
}

AviWriter::AviWriter(int fd, AviVideoStream video, bool hasText, uint32_t textSampleSize)
    : fd_(fd), video_(std::move(video)), hasText_(hasText), textSampleSize_(textSampleSize) {
  WriteHeaders();
}

void AviWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size) {
    const ssize_t written = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw WriteErrorStatus(written < 0 ? errno : ENOSPC);
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
}

void AviWriter::WriteHeaders() {
  const bool compressed = video_.compression != 0;
  std::vector<uint8_t> streams;
  auto appendChunk = [&](uint32_t id, std::span<const uint8_t> data) {
    Append(streams, ChunkHeader{id, static_cast<uint32_t>(data.size())});
    for (uint8_t byte : data) streams.push_back(byte);
    if (data.size() & 1) streams.push_back(0);
  };

  const uint32_t rowBytes = (video_.width * video_.bitCount / 8 + 3) & ~3u;
  BitmapHeader bitmap{sizeof(BitmapHeader),
                      static_cast<int32_t>(video_.width),
                      static_cast<int32_t>(video_.height),
                      1,
                      video_.bitCount,
                      video_.compression,
                      compressed ? video_.width * video_.height * 3 : rowBytes * video_.height,
                      0,
                      0,
                      video_.bitCount == 8 && !compressed ? 256u : 0u,
                      0};
  std::vector<uint8_t> format;
  Append(format, bitmap);
  format.insert(format.end(), video_.formatTail.begin(), video_.formatTail.end());
  StreamHeader videoHeader{kVideoType,
                           video_.handler,
                           0,
                           0,
                           0,
                           0,
                           video_.scale,
                           video_.rate,
                           0,
                           0,
                           0,
                           UINT32_MAX,
                           0,
                           {0, 0, static_cast<int16_t>(video_.width), static_cast<int16_t>(video_.height)}};
  const size_t videoList = streams.size();
  Append(streams, ChunkHeader{kList, 0});
  Append(streams, kStreamList);
  appendChunk(kStreamHeader, BytesOf(videoHeader));
  appendChunk(kStreamFormat, format);
  const uint32_t videoListSize = static_cast<uint32_t>(streams.size() - videoList - 8);
  std::memcpy(streams.data() + videoList + 4, &videoListSize, 4);

  if (hasText_) {
    StreamHeader textHeader{
        kTextType,  0, 0,           0, 0, 0, video_.scale, video_.rate, 0, 0, kTextStreamBufferSize,
        UINT32_MAX, 0, {0, 0, 0, 0}};
    const TextFormat text{kTextVersion, textSampleSize_, 0};
    const size_t textList = streams.size();
    Append(streams, ChunkHeader{kList, 0});
    Append(streams, kStreamList);
    appendChunk(kStreamHeader, BytesOf(textHeader));
    appendChunk(kStreamFormat, BytesOf(text));
    const uint32_t textListSize = static_cast<uint32_t>(streams.size() - textList - 8);
    std::memcpy(streams.data() + textList + 4, &textListSize, 4);
  }

  HeaderLayout header{};
  header.riff = kRiff;
  header.avi = kAvi;
  header.hdrl = kList;
  header.hdrlSize = static_cast<uint32_t>(4 + 8 + sizeof(MainHeader) + streams.size());
  header.hdrlType = kHeaderList;
  header.avih = kMainHeader;
  header.avihSize = sizeof(MainHeader);
  header.main.microSecondsPerFrame = static_cast<uint32_t>(uint64_t{1000000} * video_.scale / video_.rate);
  header.main.flags = kHasIndex;
  header.main.streams = hasText_ ? 2 : 1;
  header.main.width = video_.width;
  header.main.height = video_.height;
  WriteAt(0, &header, sizeof header);
  WriteAt(sizeof header, streams.data(), streams.size());
  const uint32_t movi[3] = {kList, 4, kMovieList};
  moviStart_ = sizeof header + streams.size() + 8;
  WriteAt(moviStart_ - 8, movi, sizeof movi);
  end_ = moviStart_ + 4;
}

void AviWriter::WriteChunk(uint32_t id, std::span<const uint8_t> data, uint32_t flags) {
  const uint64_t padded = data.size() + (data.size() & 1);
  const uint64_t next = end_ + 8 + padded;
  if (next + (index_.size() + 1) * sizeof(IndexEntry) + 8 > kLargestFile) throw QZ_ERROR_AVI_FILE_TOO_LARGE;
  const ChunkHeader chunk{id, static_cast<uint32_t>(data.size())};
  WriteAt(end_, &chunk, sizeof chunk);
  WriteAt(end_ + 8, data.data(), data.size());
  if (data.size() & 1) WriteAt(end_ + 8 + data.size(), "", 1);
  index_.push_back({id, flags, static_cast<uint32_t>(end_ - moviStart_), chunk.size});
  end_ = next;
  largestChunk_ = std::max(largestChunk_, chunk.size);
}

void AviWriter::WriteVideo(std::span<const uint8_t> frame) {
  WriteChunk(video_.compression ? kCompressedChunk : kUncompressedChunk, frame, kKeyFrameFlag);
  ++frames_;
}

void AviWriter::WriteText(std::span<const uint8_t> sample) {
  WriteChunk(kTextChunk, sample, kKeyFrameFlag);
  ++texts_;
}

void AviWriter::Finish() {
  const auto indexBytes = index_.size() * sizeof(IndexEntry);
  const ChunkHeader indexChunk{kIndex, static_cast<uint32_t>(indexBytes)};
  WriteAt(end_, &indexChunk, sizeof indexChunk);
  WriteAt(end_ + 8, index_.data(), indexBytes);
  const uint64_t fileEnd = end_ + 8 + indexBytes;

  const auto riffSize = static_cast<uint32_t>(fileEnd - 8);
  WriteAt(4, &riffSize, 4);
  const auto moviSize = static_cast<uint32_t>(end_ - moviStart_);
  WriteAt(moviStart_ - 4, &moviSize, 4);
  const uint32_t totalFrames = frames_;
  WriteAt(offsetof(HeaderLayout, main) + offsetof(MainHeader, totalFrames), &totalFrames, 4);
  WriteAt(offsetof(HeaderLayout, main) + offsetof(MainHeader, suggestedBufferSize), &largestChunk_, 4);
  // The stream headers follow the main header: "LIST" size "strl" "strh" size, then the header.
  const uint64_t videoStreamHeader = sizeof(HeaderLayout) + 12 + 8;
  WriteAt(videoStreamHeader + offsetof(StreamHeader, length), &frames_, 4);
  WriteAt(videoStreamHeader + offsetof(StreamHeader, suggestedBufferSize), &largestChunk_, 4);
  if (hasText_) {
    const uint64_t videoListEnd = videoStreamHeader + sizeof(StreamHeader) + 8 + sizeof(BitmapHeader) +
                                  video_.formatTail.size() + (video_.formatTail.size() & 1);
    const uint64_t textStreamHeader = videoListEnd + 12 + 8;
    WriteAt(textStreamHeader + offsetof(StreamHeader, length), &texts_, 4);
  }
  if (fsync(fd_) != 0 && errno != EINVAL) throw WriteErrorStatus(errno);
}

}  // namespace qz::media
