// "AVI Splitter": takes the movie from the file source and delivers, on one thread, the text and the video
// of the frames that the graph seeks to. Compressed video leaves as frame numbers, which the decompressor
// decodes through the same reader; uncompressed video leaves decoded, top row first.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "media/graph/filter_graph.h"
#include "media/movie_reader.h"

namespace qz::media {

class AviSplitter : public BaseFilter, public SeekableSource {
 public:
  AviSplitter();
  ~AviSplitter() override;

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT SetPositions(int64_t first, int64_t following) override;
  int64_t FrameCount() const override;

  // The reader of the connected file; null before the input connects.
  MovieReader* reader() const { return reader_.get(); }
  // A compressed video pin carries the frame number of each sample in this type.
  using FrameNumber = int64_t;

 private:
  class Input : public InputPin {
   public:
    explicit Input(AviSplitter& splitter) : InputPin(splitter, "Input"), splitter_(splitter) {}
    HRESULT CheckMediaType(const MediaType& type) override;
    HRESULT CompleteConnect(Pin& receivePin) override;
    HRESULT Receive(MediaSample&) override { return E_UNEXPECTED; }

   private:
    AviSplitter& splitter_;
  };

  class Output : public OutputPin {
   public:
    Output(BaseFilter& filter, std::string name, MediaType type)
        : OutputPin(filter, std::move(name)), offered_(std::move(type)) {}
    HRESULT GetMediaType(int32_t position, MediaType& type) override;
    HRESULT CheckMediaType(const MediaType& type) override;

   private:
    const MediaType offered_;
  };

  HRESULT Open(const std::shared_ptr<MovieReader>& reader);
  void ThreadProc();
  // Each gives the result of the delivery, which is also reported to the graph when it fails.
  HRESULT DeliverText(int64_t frame);
  HRESULT DeliverVideo(int64_t frame);
  void JoinThread();

  Input input_;
  std::optional<Output> video_;
  std::optional<Output> text_;
  std::shared_ptr<MovieReader> reader_;
  bool compressed_ = false;
  uint16_t bitCount_ = 0;  // of the uncompressed frames that the video pin delivers
  int64_t frameTime_ = 0;
  int64_t first_ = 0;
  int64_t last_ = 0;
  std::vector<uint8_t> decoded_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace qz::media
