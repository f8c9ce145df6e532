/*
 * Runs the text and video filters inside small in-memory filter graphs, without a movie file.
 * CDataOutput feeds CDataInput, CImport feeds CExport, and FixedSource stands in where a test
 * needs a stream that the real sources would not produce. A test sets sizes and formats, connects
 * the pins and runs the graph. Then, for each item, it arms the renderer with Stop, puts the item
 * in at one end and fetches it at the other. The arming must come before the put, because one
 * arming keeps one item.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avi/filters/data_input.h"
#include "avi/filters/data_output.h"
#include "avi/filters/export_filter.h"
#include "avi/filters/import_filter.h"
#include "media/graph/filter_graph.h"
#include "qzocore/qzocore.h"
#include "support/images.h"

namespace qz::avi {
namespace {

using media::FilterGraph;
using media::MediaSample;
using media::MediaType;

constexpr GUID kTestClass = {0x6A0D3B21, 0x11C4, 0x4F0E, {0xA1, 0x7B, 0x00, 0x3E, 0x52, 0x19, 0x88, 0x02}};

// GoogleTest's ASSERT macros need a function that returns void, so a failed query is recorded with
// EXPECT and the pointer is returned all the same.
template <class Interface, class Filter>
ComPtr<Interface> Query(Filter* filter, const GUID& id) {
  ComPtr<Interface> result;
  EXPECT_EQ(static_cast<media::BaseFilter*>(filter)->QueryInterface(id, result.OutVoid()), S_OK);
  return result;
}

// A filter with one output that offers one fixed type and delivers what the test hands it.
class FixedSource : public media::BaseFilter {
 public:
  explicit FixedSource(MediaType type) : media::BaseFilter(kTestClass), pin_(*this, std::move(type)) {
    AddPin(pin_);
  }
  media::OutputPin& output() { return pin_; }

 private:
  class Pin : public media::OutputPin {
   public:
    Pin(BaseFilter& filter, MediaType type) : OutputPin(filter, "Output"), type_(std::move(type)) {}
    // Position 0 is the one type on offer; later positions end the enumeration, so a connection
    // cannot fall back on another type.
    HRESULT GetMediaType(int32_t position, MediaType& type) override {
      if (position > 0) return media::VFW_S_NO_MORE_ITEMS;
      type = type_;
      return S_OK;
    }
    // The source agrees to everything, so a refused connection in these tests comes from the input
    // pin's own check.
    HRESULT CheckMediaType(const MediaType&) override { return S_OK; }

   private:
    const MediaType type_;
  };
  Pin pin_;
};

MediaType TextType(std::vector<uint8_t> format) {
  MediaType type;
  type.majorType = media::MEDIATYPE_Text;
  type.format = std::move(format);
  return type;
}

// Builds the 12-byte format block of a text stream: the version in bytes 0 to 3, the largest
// sample size in bytes 4 to 7, and zeros in the rest. Block(0x00070100, 6) is stored on a
// little-endian machine as 00 01 07 00, 06 00 00 00, 00 00 00 00.
std::vector<uint8_t> Block(uint32_t version, uint32_t size) {
  std::vector<uint8_t> block(12, 0);
  std::memcpy(block.data(), &version, 4);
  std::memcpy(block.data() + 4, &size, 4);
  return block;
}

// Owns the array that GetData fills and frees it at the end of the scope, also when an ASSERT
// leaves the test early. str() goes by the count, so a zero byte inside a text would not cut it
// short.
struct Text {
  Array1D_struct array{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
  ~Text() { DisposeArray1DBytes(&array); }
  std::string str() const { return std::string(static_cast<const char*>(array.data), array.count); }
};

TEST(TextFilters, TheFormatBlockDecidesVersionAndLargestText) {
  struct Case {
    std::vector<uint8_t> block;
    HRESULT connected;
    uint32_t largest;
  };
  // The size in the block counts the two-byte head, so 6 means texts of up to 4 bytes. Sizes 1 and
  // 0 must give 0; a plain unsigned subtraction would turn them into almost 4 GiB. A block of only
  // four bytes has a version but no size and still connects, while version 0x00070101 is refused.
  for (const Case& c : {Case{Block(0x00070100, 6), S_OK, 4}, Case{{0x00, 0x00, 0x07, 0x00}, S_OK, 0},
                        Case{Block(0x00070100, 1), S_OK, 0}, Case{Block(0x00070100, 0), S_OK, 0},
                        Case{Block(0x00070101, 6), E_FAIL, 0}}) {
    FilterGraph graph;
    FixedSource* source = nullptr;
    CDataInput* input = nullptr;
    const auto sourceRef = media::MakeFilter<FixedSource>(&source, TextType(c.block));
    const auto inputRef = media::MakeFilter<CDataInput>(&input);
    graph.AddFilter(source, "Text");
    graph.AddFilter(input, "In");
    EXPECT_EQ(graph.Connect(source->output(), *input->FindPin("In")), c.connected) << c.block.size();
    if (c.connected != S_OK) continue;
    // Starts at a value that no row expects, so an answer of 0 must really have been written.
    uint32_t largest = 99;
    EXPECT_EQ(Query<IDataInput>(input, IID_IDataInput)->GetDataSize(&largest), S_OK);
    EXPECT_EQ(largest, c.largest) << "no size wraps below the two bytes of the head";
  }
}

TEST(TextFilters, TextsComeBackExactlyWhateverCameBefore) {
  struct Case {
    std::string text;
    uint8_t flag;
  };
  // The order matters: 40 characters come first, so leftovers would show up behind "ab" or in the
  // empty text, and a flagged text comes before an unflagged one, so a flag that stuck would show
  // too.
  const std::vector<Case> cases = {{std::string(40, 'x'), 0}, {"ab", 0}, {"", 0}, {"flagged", 1}, {"abc", 0}};
  FilterGraph graph;
  CDataOutput* output = nullptr;
  CDataInput* input = nullptr;
  const auto outputRef = media::MakeFilter<CDataOutput>(&output);
  const auto inputRef = media::MakeFilter<CDataInput>(&input);
  const auto put = Query<IDataOutput>(output, IID_IDataOutput);
  const auto get = Query<IDataInput>(input, IID_IDataInput);
  // Both settings come before Connect, because the format block is agreed on there: 40 bytes of
  // text plus the head give the 42 checked below.
  put->SetFrameRate(25);
  put->SetMaxDataSize(40);
  graph.AddFilter(output, "");
  graph.AddFilter(input, "");
  ASSERT_EQ(graph.Connect(*output->FindPin("Output"), *input->FindPin("In")), S_OK);
  EXPECT_EQ(input->inputPin().mediaType().format, Block(0x00070100, 42));
  ASSERT_EQ(graph.Run(), S_OK);
  for (const Case& c : cases) {
    get->Stop();
    ASSERT_EQ(put->PutData(c.text.data(), static_cast<uint32_t>(c.text.size()), c.flag), S_OK);
    Text text;
    uint32_t flag = 99;
    ASSERT_EQ(get->GetData(&text.array, &flag), S_OK) << c.text;
    EXPECT_EQ(text.str(), c.text) << "not followed by what an earlier, longer text left";
    EXPECT_EQ(flag, c.flag);
  }
  // A kept text that nobody fetched is forgotten when the renderer is armed again.
  get->Stop();
  for (const char* text : {"old", "xxx", "yyy"}) put->PutData(text, 3, 0);
  // Waiting for the end of the stream makes sure that all three texts have gone through before the
  // graph stops, so "old" is certainly the kept one when the renderer is armed again.
  put->EndOfStream();
  ASSERT_EQ(graph.WaitForCompletion(5000), S_OK);
  graph.Stop();
  get->Stop();
  ASSERT_EQ(graph.Run(), S_OK);
  put->PutData("new", 3, 0);
  Text text;
  ASSERT_EQ(get->GetData(&text.array, nullptr), S_OK);
  EXPECT_EQ(text.str(), "new");
  put->EndOfStream();
  EXPECT_EQ(graph.WaitForCompletion(5000), S_OK);
  EXPECT_EQ(graph.FirstError(), S_OK);
}

TEST(TextFilters, SamplesFromTwoGibibytesOnCannotConnect) {
  // The two-byte head takes each sample to 2 GiB or past it. 0x7FFFFFFE + 2 is 0x80000000, one
  // more than a signed 32-bit length can hold; in 32 bits the other two sums wrap to 0 and 1 and
  // would look like tiny samples.
  for (uint32_t largest : {0x7FFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    FilterGraph graph;
    CDataOutput* output = nullptr;
    CDataInput* input = nullptr;
    const auto outputRef = media::MakeFilter<CDataOutput>(&output);
    const auto inputRef = media::MakeFilter<CDataInput>(&input);
    output->SetMaxDataSize(largest);
    graph.AddFilter(output, "");
    graph.AddFilter(input, "");
    // Failure codes are negative HRESULTs, so any refusal will do here.
    EXPECT_LT(graph.Connect(*output->FindPin("Output"), *input->FindPin("In")), 0) << largest;
  }
}

TEST(TextFilters, ASampleShorterThanItsHeadIsAnEmptyText) {
  FilterGraph graph;
  FixedSource* source = nullptr;
  CDataInput* input = nullptr;
  const auto sourceRef = media::MakeFilter<FixedSource>(&source, TextType(Block(0x00070100, 6)));
  const auto inputRef = media::MakeFilter<CDataInput>(&input);
  graph.AddFilter(source, "");
  graph.AddFilter(input, "");
  ASSERT_EQ(graph.Connect(source->output(), *input->FindPin("In")), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  // Writes straight into the allocator's sample, since CDataOutput would put a head in front of
  // each text. The allocator is used only after the pins are connected.
  MediaSample& sample = source->output().allocator().sample();
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0x43}, std::vector<uint8_t>{}}) {
    input->Stop();
    // The buffer has room for 6 bytes while the actual length is 1 or 0. The renderer must go by
    // the length, not by the room.
    sample.Reserve(6);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(sample.GetPointer(), bytes.data(), bytes.size());
    sample.SetActualDataLength(bytes.size());
    ASSERT_EQ(source->output().Deliver(sample), S_OK);
    Text text;
    uint32_t flag = 99;
    ASSERT_EQ(input->GetData(&text.array, &flag), S_OK) << bytes.size();
    EXPECT_EQ(text.array.count, 0u);
    EXPECT_EQ(flag, 0u);
  }
}

// The video source's stream, straight into the renderer.
struct VideoGraph {
  // The format is set before the pins are connected, since the source's pin offers its type from
  // it. The result of the connection is kept in a member so that the test itself can stop on it; a
  // constructor cannot use ASSERT.
  VideoGraph(ImageType type, uint32_t width, uint32_t height) {
    importRef = media::MakeFilter<CImport>(&import);
    exportRef = media::MakeFilter<CExport>(&exporter);
    EXPECT_EQ(import->SetFormat(width, height, type, 20, 0), S_OK);
    graph.AddFilter(import, "");
    graph.AddFilter(exporter, "");
    connected = graph.Connect(*import->FindPin("Output"), *exporter->FindPin("In"));
  }
  FilterGraph graph;
  CImport* import = nullptr;
  CExport* exporter = nullptr;
  ComPtr<media::BaseFilter> importRef;
  ComPtr<media::BaseFilter> exportRef;
  HRESULT connected = E_FAIL;
};

// PutFrame takes the row length in bytes, while lineWidth counts pixels. Only one-byte and
// four-byte pixels are told apart here, so other image types must not be passed.
void PutImage(CImport& import, const test::TestImage& image) {
  import.PutFrame(static_cast<const uint8_t*>(image->pixels),
                  static_cast<uint32_t>(image->lineWidth * (image->pixelType == QZ_IMAGE_U8 ? 1 : 4)));
}

TEST(VideoFilters, TheSourceOffersItsFramesAsTheirPixelsAre) {
  struct Case {
    ImageType type;
    uint32_t width;
    uint8_t compressed;
    GUID subtype;
    uint32_t lineWidth;
  };
  // Grey rows are filled up to a multiple of four bytes, so 641 pixels take 644. Four-byte pixels
  // need no filling and keep 641. For a compressed movie the subtype changes from ARGB32 to RGB32
  // and the type is marked as temporally compressed.
  for (const Case& c : {Case{QZ_IMAGE_U8, 640, 0, media::MEDIASUBTYPE_RGB8, 640},
                        Case{QZ_IMAGE_U8, 641, 0, media::MEDIASUBTYPE_RGB8, 644},
                        Case{QZ_IMAGE_RGB32, 641, 0, media::MEDIASUBTYPE_ARGB32, 641},
                        Case{QZ_IMAGE_RGB32, 641, 1, media::MEDIASUBTYPE_RGB32, 641}}) {
    CImport* import = nullptr;
    const auto ref = media::MakeFilter<CImport>(&import);
    ASSERT_EQ(import->SetFormat(c.width, 480, c.type, 20, c.compressed), S_OK);
    MediaType type;
    ASSERT_EQ(import->stream().GetMediaType(0, type), S_OK);
    EXPECT_EQ(type.subtype, c.subtype) << c.width;
    EXPECT_EQ(type.temporalCompression, c.compressed != 0);
    EXPECT_EQ(import->stream().lineWidth(), c.lineWidth);
    EXPECT_EQ(import->stream().GetMediaType(1, type), media::VFW_S_NO_MORE_ITEMS);
  }
}

TEST(VideoFilters, FramesArriveTimedAndConvertedIntoAnyImageType) {
  VideoGraph video(QZ_IMAGE_U8, 5, 3);
  ASSERT_EQ(video.connected, S_OK);
  const auto exporter = Query<IExport>(video.exporter, IID_IExport);
  uint32_t width = 0, height = 0, bytes = 0, rate = 0;
  int32_t type = -1;
  exporter->GetFormat(&width, &height, &bytes, &rate, &type);
  EXPECT_EQ(std::vector<uint32_t>({width, height, bytes, rate, uint32_t(type)}),
            std::vector<uint32_t>({5, 3, 1, 0, 0}));
  // The buffer must match the connected format exactly; one pixel more in width is refused.
  EXPECT_EQ(exporter->AllocateFrameBuffer(6, 3, 1), media::E_INVALIDARG);
  ASSERT_EQ(exporter->AllocateFrameBuffer(5, 3, 1), S_OK);
  ASSERT_EQ(video.graph.Run(), S_OK);
  media::CBaseReferenceClock* clock = nullptr;
  ASSERT_EQ(video.import->GetClock(&clock), S_OK);

  const test::TestImage first(QZ_IMAGE_U8, 5, 3, 0, 4), second(QZ_IMAGE_U8, 5, 3, 0, 5);
  // The stream stays grey while the caller's image type changes. The expected pixels come from the
  // library's own Convert, so a read must give the same result as converting the source image
  // directly.
  for (ImageType into : {QZ_IMAGE_U8, QZ_IMAGE_U16, QZ_IMAGE_RGB32}) {
    exporter->Stop();
    PutImage(*video.import, first);
    const test::TestImage image(into, 5, 3);
    ASSERT_EQ(exporter->GetFrame(image), S_OK);
    const test::TestImage expected(into, 5, 3);
    ASSERT_EQ(Convert(first, expected), QZ_OK);
    EXPECT_TRUE(test::SamePixels(image, expected)) << into;
  }
  // One arming keeps one frame.
  exporter->Stop();
  // Two frames follow one arming. The second image goes in first and must be the one kept; the
  // frame after it has to pass without replacing it, even though GetFrame is called only after the
  // stream has ended.
  PutImage(*video.import, second);
  PutImage(*video.import, first);
  Query<IImport>(video.import, IID_IImport)->EndOfStream();
  EXPECT_EQ(video.graph.WaitForCompletion(5000), S_OK);
  const test::TestImage image(QZ_IMAGE_U8, 5, 3);
  ASSERT_EQ(exporter->GetFrame(image), S_OK);
  EXPECT_TRUE(test::SamePixels(image, second));
  // Five frames at 20 a second have passed.
  int64_t time = 0;
  ASSERT_EQ(clock->GetTime(&time), S_OK);
  // Three frames in the loop and two after it make five. At 20 frames a second each lasts 500,000
  // units of 100 ns, so the clock stands at 2,500,000.
  EXPECT_EQ(time, 5 * 500'000);
}

TEST(VideoFilters, FormatsAreSafeToChangeAndABufferThatCannotBeHadDropsTheFrames) {
  CImport* import = nullptr;
  const auto ref = media::MakeFilter<CImport>(&import);
  const test::TestImage frame(QZ_IMAGE_U8, 4, 4);
  PutImage(*import, frame);  // no format yet: dropped at once instead of waiting
  ASSERT_EQ(import->SetFormat(4, 4, QZ_IMAGE_U8, 20, 0), S_OK);
  ASSERT_EQ(import->SetFormat(8, 4, QZ_IMAGE_U8, 20, 0), S_OK) << "the old buffer leaves the queue first";
  PutImage(*import, frame);  // the one buffer is now queued for the stream
  // A format change would replace a buffer that the stream still holds, so it is refused until the
  // stream lets go.
  EXPECT_EQ(import->SetFormat(4, 4, QZ_IMAGE_U8, 20, 0), media::VFW_E_WRONG_STATE);
  import->stream().Inactive();

  CImport* huge = nullptr;
  const auto hugeRef = media::MakeFilter<CImport>(&huge);
  // These sides ask for about 2^66 bytes, more than a 64-bit size can express, so the size
  // calculation has to notice the overflow as well as a failed allocation.
  EXPECT_EQ(huge->SetFormat(0xFFFFFFF0u, 0xFFFFFFF0u, QZ_IMAGE_RGB32, 20, 0), E_OUTOFMEMORY);
  PutImage(*huge, frame);  // returns: nothing to wait for
}

TEST(VideoFilters, TheRendererTakesOnlyEightOrThirtyTwoBitVideo) {
  media::BitmapHeader bitmap{};
  bitmap.size = sizeof bitmap;
  bitmap.width = 4;
  // A negative height marks a bitmap whose rows run from top to bottom.
  bitmap.height = -2;
  bitmap.bitCount = 24;
  MediaType rgb24 = media::VideoType(media::MEDIASUBTYPE_RGB24, bitmap, 0);
  MediaType other = rgb24;
  other.formatType = media::FORMAT_None;
  CExport* exporter = nullptr;
  const auto ref = media::MakeFilter<CExport>(&exporter);
  EXPECT_EQ(exporter->CheckMediaType(rgb24), E_FAIL);
  // A wrong format type and an unsupported pixel format are told apart by their statuses.
  EXPECT_EQ(exporter->CheckMediaType(other), media::E_INVALIDARG);
  bitmap.bitCount = 8;
  EXPECT_EQ(exporter->CheckMediaType(media::VideoType(media::MEDIASUBTYPE_RGB8, bitmap, 0)), S_OK);
  // The subtype must agree with the bit count: the header still says 8 bits, so calling it RGB32
  // is refused.
  EXPECT_EQ(exporter->CheckMediaType(media::VideoType(media::MEDIASUBTYPE_RGB32, bitmap, 0)), E_FAIL);
}

}  // namespace
}  // namespace qz::avi
