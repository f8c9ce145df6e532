/*
 * Connects a source that numbers its samples to a renderer that records the numbers, and checks
 * how FilterGraph settles the media type, runs, seeks and reports errors. A sample carries only
 * its number, so lost, repeated or late samples show up in the recorded list. The source fills
 * samples on its streaming thread while the test waits, so its counters are atomic and the
 * recorded numbers are kept behind a mutex. The streaming tests connect the pins first, then run,
 * wait for completion and compare with Range.
 */
#include "media/graph/filter_graph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/graph/base_renderer.h"
#include "media/graph/source.h"

namespace qz::media {
namespace {

constexpr GUID kTestClass = {0x6A0D3B21, 0x11C4, 0x4F0E, {0xA1, 0x7B, 0x00, 0x3E, 0x52, 0x19, 0x88, 0x01}};

// The image is 4 x 2 pixels: 24 bytes at 24 bits and 32 at 32 bits, either enough for the 8 bytes
// of a number.
BitmapHeader Bitmap(uint16_t bitCount) {
  BitmapHeader bitmap{};
  bitmap.size = sizeof bitmap;
  bitmap.width = 4;
  bitmap.height = 2;
  bitmap.planes = 1;
  bitmap.bitCount = bitCount;
  bitmap.imageSize = 4 * 2 * bitCount / 8;
  return bitmap;
}

// A source of numbered samples that can start at any of its frames. It offers 24 bits, then 32.
class NumberSource : public CSource, public SeekableSource {
 public:
  explicit NumberSource(int64_t frames, bool paced = false)
      : CSource(kTestClass), stream_(*this), frames_(frames), last_(frames - 1), paced_(paced) {
    AddStream(stream_);
  }
  // The thread calls into this class and uses its fields, so it has to end before they are
  // destroyed.
  ~NumberSource() override { StopStreaming(); }

  // `following` counts the frames after the first: 70000 and 9 give 70000 to 70009, cut off at the
  // last frame. A new start takes effect when a streaming thread begins, in OnThreadCreate.
  HRESULT SetPositions(int64_t first, int64_t following) override {
    first_ = first;
    last_ = std::min(frames_ - 1, first + following);
    return S_OK;
  }
  int64_t FrameCount() const override { return frames_; }
  Pin& output() { return stream_; }
  bool threadCreated() const { return created_; }
  int64_t filled() const { return filled_; }

 private:
  class Stream : public CSourceStream {
   public:
    explicit Stream(NumberSource& source) : CSourceStream(source, "Output"), source_(source) {}
    HRESULT GetMediaType(int32_t position, MediaType& type) override {
      if (position > 1) return VFW_S_NO_MORE_ITEMS;
      type = VideoType(position == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32,
                       Bitmap(position == 0 ? 24 : 32), 0);
      return S_OK;
    }
    HRESULT CheckMediaType(const MediaType& type) override {
      return type.majorType == MEDIATYPE_Video ? S_OK : E_INVALIDARG;
    }

   protected:
    HRESULT OnThreadCreate() override {
      next_ = source_.first_;
      source_.created_ = true;
      return S_OK;
    }
    HRESULT FillBuffer(MediaSample& sample) override {
      if (next_ > source_.last_) return S_FALSE;
      // At 200 microseconds or more for a sample, 100000 samples take at least 20 seconds, so a
      // seek falls in the middle of the stream.
      if (source_.paced_) std::this_thread::sleep_for(std::chrono::microseconds(200));
      const int64_t number = next_++;
      std::memcpy(sample.GetPointer(), &number, sizeof number);
      sample.SetActualDataLength(sizeof number);
      ++source_.filled_;
      return S_OK;
    }

   private:
    NumberSource& source_;
    int64_t next_ = 0;
  };

  // Built before the fields below, so its constructor may keep the reference to the source but not
  // read them.
  Stream stream_;
  const int64_t frames_;
  int64_t first_ = 0;
  int64_t last_;
  const bool paced_;
  std::atomic<bool> created_{false};
  std::atomic<int64_t> filled_{0};
};

// Records the numbers that reach it; takes only 32 bits. It can fail chosen frames with chosen results.
class RecordingRenderer : public CBaseRenderer {
 public:
  RecordingRenderer() : CBaseRenderer(kTestClass) {}

  HRESULT CheckMediaType(const MediaType& type) override {
    return type.subtype == MEDIASUBTYPE_RGB32 ? S_OK : E_FAIL;
  }
  HRESULT CompleteConnect(Pin& receivePin) override {
    connectedTo = &receivePin;
    return S_OK;
  }
  HRESULT BreakConnect() override {
    connectedTo = nullptr;
    return S_OK;
  }
  HRESULT DoRenderSample(MediaSample& sample) override {
    int64_t number = 0;
    std::memcpy(&number, sample.data(), sizeof number);
    const std::scoped_lock lock(mutex);
    // Recorded before the failures are looked up, so a frame that fails is in the list too.
    numbers.push_back(number);
    for (const auto& [frame, result] : failures) {
      if (frame == number) return result;
    }
    return S_OK;
  }
  // A copy made under the lock, so the caller can go through it while samples still arrive.
  std::vector<int64_t> Numbers() {
    const std::scoped_lock lock(mutex);
    return numbers;
  }

  Pin* connectedTo = nullptr;
  std::vector<std::pair<int64_t, HRESULT>> failures;

 private:
  std::mutex mutex;
  std::vector<int64_t> numbers;
};

struct TestGraph {
  explicit TestGraph(int64_t frames, bool paced = false)
      : sourceRef(MakeFilter<NumberSource>(&source, frames, paced)),
        rendererRef(MakeFilter<RecordingRenderer>(&renderer)) {
    graph.AddFilter(source, "Numbers");
    graph.AddFilter(renderer, "Recorder");
  }
  FilterGraph graph;
  // These two have to stand before the references: MakeFilter sets them while the references are
  // built, and their own nullptr would overwrite that if it came later. The references keep the
  // filters alive for these pointers, also after RemoveFilter.
  NumberSource* source = nullptr;
  RecordingRenderer* renderer = nullptr;
  ComPtr<BaseFilter> sourceRef;
  ComPtr<BaseFilter> rendererRef;
};

std::vector<int64_t> Range(int64_t first, int64_t last) {
  std::vector<int64_t> numbers;
  for (int64_t n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

TEST(FilterGraph, ConnectTakesTheFirstTypeThatBothEndsAccept) {
  TestGraph test(3);
  Pin& in = test.renderer->inputPin();
  ASSERT_EQ(test.graph.Connect(test.source->output(), in), S_OK);
  EXPECT_EQ(in.mediaType().subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(test.renderer->connectedTo, &test.source->output());
  EXPECT_EQ(static_cast<OutputPin&>(test.source->output()).allocator().sample().GetSize(), 32u)
      << "one sample of the type's size";
  EXPECT_EQ(test.graph.Connect(test.source->output(), in), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(test.graph.FindFilterByName("Recorder"), test.renderer);

  // Giving one pin is enough to break both ends; a second call finds nothing to do and returns
  // S_FALSE.
  EXPECT_EQ(test.graph.Disconnect(in), S_OK);
  EXPECT_EQ(test.source->output().ConnectedTo(), nullptr);
  EXPECT_EQ(test.renderer->connectedTo, nullptr);
  EXPECT_EQ(test.graph.Disconnect(in), S_FALSE);
  MediaType type;
  EXPECT_EQ(in.ConnectionMediaType(type), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(test.graph.RemoveFilter(test.renderer), S_OK);
  EXPECT_EQ(test.graph.RemoveFilter(test.renderer), VFW_E_NOT_FOUND);
}

TEST(FilterGraph, RunDeliversEveryFrameAndCompletesWhenTheStreamEnds) {
  TestGraph test(20);
  ASSERT_EQ(test.graph.Connect(test.source->output(), test.renderer->inputPin()), S_OK);
  int64_t frames = 0;
  ASSERT_EQ(test.graph.Duration(frames), S_OK);
  EXPECT_EQ(frames, 20);
  ASSERT_EQ(test.graph.Run(), S_OK);
  EXPECT_TRUE(test.source->threadCreated()) << "Run returns after the streaming thread has started";
  EXPECT_EQ(test.graph.State(), FilterState::kRunning);
  EXPECT_EQ(test.graph.WaitForCompletion(5000), S_OK);
  EXPECT_EQ(test.renderer->Numbers(), Range(0, 19));
  EXPECT_EQ(test.graph.Stop(), S_OK);
  EXPECT_EQ(test.graph.State(), FilterState::kStopped);
  EXPECT_EQ(test.graph.FirstError(), S_OK);
}

TEST(FilterGraph, ASeekReturnsOnlyWhenNoEarlierSampleCanArrive) {
  for (int round = 0; round < 20; ++round) {
    TestGraph test(100000, true);
    ASSERT_EQ(test.graph.Connect(test.source->output(), test.renderer->inputPin()), S_OK);
    ASSERT_EQ(test.graph.Run(), S_OK);
    // From 0 to 9.5 milliseconds, so that the seek meets the stream at different points.
    std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
    ASSERT_EQ(test.graph.SetPositions(70000, 9), S_OK);
    ASSERT_EQ(test.graph.WaitForCompletion(5000), S_OK);
    const std::vector<int64_t> numbers = test.renderer->Numbers();
    const auto seek = std::find(numbers.begin(), numbers.end(), 70000);
    ASSERT_NE(seek, numbers.end());
    // A sample from before the seek that came late would stand after 70000 and break this run of
    // ten.
    EXPECT_EQ(std::vector<int64_t>(seek, numbers.end()), Range(70000, 70009)) << "round " << round;
    // Up to the seek the numbers run from 0 without a gap; if 70000 is the first number recorded,
    // both sides are empty.
    EXPECT_EQ(std::vector<int64_t>(numbers.begin(), seek), Range(0, seek - numbers.begin() - 1));
  }
}

TEST(FilterGraph, TheFirstErrorIsKeptAndTheStreamGoesOnToItsEnd) {
  TestGraph test(10);
  // Frame 4 has another result, which would show if it still reached the renderer and replaced the
  // first error.
  test.renderer->failures = {{3, QZ_ERROR_DISK_FULL}, {4, QZ_ERROR_FILE_IO}};
  ASSERT_EQ(test.graph.Connect(test.source->output(), test.renderer->inputPin()), S_OK);
  ASSERT_EQ(test.graph.Run(), S_OK);
  ASSERT_EQ(test.graph.WaitForCompletion(5000), S_OK) << "the end of the stream still arrives";
  EXPECT_EQ(test.graph.FirstError(), QZ_ERROR_DISK_FULL);
  EXPECT_EQ(test.source->filled(), 10) << "the source is emptied after the failure";
  EXPECT_EQ(test.renderer->Numbers(), Range(0, 3)) << "nothing is delivered after the failure";
}

}  // namespace
}  // namespace qz::media
