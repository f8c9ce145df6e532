// Headerless pixel files: the caller's descriptor says how the bytes from an offset lie, and the image being
// read into keeps its size. A fix-up can stretch or clamp the values afterwards.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/image/pixel_view.h"
#include "fileio/format_set.h"
#include "sbk/byte_swap.h"

namespace qz {
namespace {

// Reads headerless pixels row by row. ReadRawFile makes a fresh RawFileIO for each read, and its
// ReadHeader takes the format, offset, byte order and fix-up from the descriptor words indexed
// here, so an enabled descriptor must hold all seven. ReadHeader also works out how many whole
// rows the file can supply, and loads planar files in full. BeginRead then resets the counters and
// ReadRow hands out one row per call, interleaving planes and swapping bytes where asked.
// AfterRead comes last and changes the values of U8 and I16 images.
enum DescriptorWord { kEnabled = 0, kFormatCode, kDataOffset, kValueMode, kLow, kHigh, kByteOrder };

enum ValueMode : uint32_t { kNoFixUp = 0, kStretch = 1, kClamp = 2 };

constexpr uint32_t kBigEndianSamples = 0;
constexpr uint32_t kLittleEndianSamples = 1;

struct RawFormat {
  FileDataFormat format;
  int32_t bitsPerPixel;
};

// By raw format code, 0 to 15.
constexpr RawFormat kRawFormats[] = {
    {FileData1Bit, 1},       {FileData2Bit, 2},        {FileData4Bit, 4},       {FileDataU8, 8},
    {FileDataU16, 16},       {FileDataI16, 16},        {FileDataC16, 16},       {FileDataRGB24, 24},
    {FileDataRGBPlanar, 24}, {FileDataU32, 32},        {FileDataI32, 32},       {FileDataRGB32, 32},
    {FileDataFloat32, 32},   {FileDataComplexU48, 48}, {FileDataComplex64, 64}, {FileDataHSL32, 32},
};

class RawFileIO final : public FileIO {
 public:
  RawFileIO() : FileIO(kFileTypeRaw, kFileIndexRaw) {}

 protected:
  bool ReadHeader(bool, Palette*, const uint32_t* descriptor) override {
    if (!descriptor || descriptor[kEnabled] == 0) return false;
    // The file carries no size of its own, so the image must already have one.
    if (image_->width == 0 || image_->height == 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
    width_ = image_->width;
    height_ = image_->height;
    const uint32_t code = descriptor[kFormatCode];
    if (code >= std::size(kRawFormats)) throw QZ_ERROR_INVALID_FILE_HEADER;
    planar_ = kRawFormats[code].format == FileDataRGBPlanar;
    // ReadRow interleaves the three planes, so the rest of the reader sees a planar file as plain
    // RGB24.
    dataFormat_ = planar_ ? FileDataRGB24 : kRawFormats[code].format;
    bitsPerFilePixel_ = kRawFormats[code].bitsPerPixel;
    valueMode_ = descriptor[kValueMode];
    if (valueMode_ == kClamp) {
      // The limits are floats whose bit patterns travel in integer descriptor words.
      low_ = std::bit_cast<float>(descriptor[kLow]);
      high_ = std::bit_cast<float>(descriptor[kHigh]);
    }
    const uint32_t order = descriptor[kByteOrder];
    // Samples are swapped when the file's order is the opposite of the machine's; an order word
    // other than 0 or 1 means no swap.
    swap_ = std::endian::native == std::endian::little ? order == kBigEndianSamples
                                                       : order == kLittleEndianSamples;

    dataOffset_ = descriptor[kDataOffset];
    const uint64_t fileSize = GetFileSize(file_);
    if (dataOffset_ > fileSize) throw QZ_ERROR_UNABLE_TO_READ_DATA;
    available_ = fileSize - dataOffset_;
    rowBytes_ = static_cast<uint32_t>(
        PackedRowBytes(static_cast<uint32_t>(bitsPerFilePixel_), static_cast<uint64_t>(width_)));
    if (planar_) {
      // The three planes share the bytes equally. With 100 bytes available, 99 are used and each
      // plane gets 33; at a width of 10 a row takes 30 bytes, so three rows can be read.
      available_ -= available_ % 3;
      const uint64_t plane = available_ / 3;
      Seek();
      for (Vector<uint8_t>& block : planes_) {
        block.resize(plane);
        ReadBytes(block.data(), plane);
      }
    }
    // Only whole rows are read; the image's further rows are left alone.
    height_ =
        static_cast<int32_t>(std::min<uint64_t>(static_cast<uint32_t>(height_), available_ / rowBytes_));
    return true;
  }

  void BeginRead() override {
    remaining_ = available_;
    planeCursor_ = 0;
    // The planes were loaded by ReadHeader; other formats are read from the file row by row,
    // starting here.
    if (!planar_) Seek();
  }

  void ReadRow(uint8_t* row) override {
    std::fill(row, row + rowBytes_, uint8_t{0});
    // A row that the data cannot fill stays zero.
    if (remaining_ < rowBytes_) return;
    if (planar_) {
      for (int32_t x = 0; x < width_; ++x) {
        for (int channel = 0; channel < 3; ++channel) row[3 * x + channel] = planes_[channel][planeCursor_];
        ++planeCursor_;
      }
    } else {
      ReadBytes(row, rowBytes_);
    }
    if (swap_) SwapSamples(row);
    remaining_ -= rowBytes_;
  }

  void AfterRead(Image& image) override {
    if (image.pixelType == QZ_IMAGE_U8) FixValues<uint8_t>(image, 0.0f, 255.0f);
    if (image.pixelType == QZ_IMAGE_I16) FixValues<int16_t>(image, -32768.0f, 65535.0f);
  }

 private:
  void Seek() {
    if (fseeko(file_, static_cast<off_t>(dataOffset_), SEEK_SET) != 0) throw QZ_ERROR_UNABLE_TO_READ_DATA;
  }

  void SwapSamples(uint8_t* row) const {
    // Widths without a case, such as 8 and 48 bits, pass through unchanged. For 24 bits a swap
    // exchanges red and blue.
    switch (bitsPerFilePixel_) {
      case 16:
        for (uint32_t i = 0; i + 1 < rowBytes_; i += 2) std::swap(row[i], row[i + 1]);
        break;
      case 24:
        if (dataFormat_ == FileDataRGB24)
          for (uint32_t i = 0; i + 2 < rowBytes_; i += 3) std::swap(row[i], row[i + 2]);
        break;
      case 32:
      case 64:
        // A 64-bit pixel is two 4-byte parts, and each part is reversed on its own.
        for (uint32_t i = 0; i + 3 < rowBytes_; i += 4) {
          std::swap(row[i], row[i + 3]);
          std::swap(row[i + 1], row[i + 2]);
        }
        break;
    }
  }

  template <class Pixel>
  void FixValues(Image& image, float base, float span) const {
    const auto pixels = PixelsOf<Pixel>(image);
    const auto each = [&](auto&& visit) {
      for (int y = 0; y < pixels.height(); ++y)
        for (Pixel& value : pixels.row(y)) visit(value);
    };
    // Drops the fraction and limits the result to the pixel type, so the cast cannot overflow.
    const auto stored = [](float value) {
      return static_cast<Pixel>(std::clamp(std::trunc(value), float{std::numeric_limits<Pixel>::min()},
                                           float{std::numeric_limits<Pixel>::max()}));
    };
    if (valueMode_ == kStretch) {
      float minimum = std::numeric_limits<float>::max();
      float maximum = -std::numeric_limits<float>::max();
      each([&](Pixel value) {
        minimum = std::min(minimum, static_cast<float>(value));
        maximum = std::max(maximum, static_cast<float>(value));
      });
      // A constant image has no range to stretch.
      if (!(maximum > minimum)) return;
      // Maps the minimum to `base` and the maximum to `base + span`. In a U8 image with values
      // from 50 to 150, 100 becomes 50 * 255 / 100 = 127.5 and is stored as 127.
      each([&](Pixel& value) {
        value = stored((static_cast<float>(value) - minimum) * span / (maximum - minimum) + base);
      });
    } else if (valueMode_ == kClamp) {
      // The two limits may come in either order.
      float low = std::min(low_, high_);
      float high = std::max(low_, high_);
      if (!(low >= base && high <= span - base)) return;
      each([&](Pixel& value) {
        // Both tests look at the value as it was before either assignment.
        const float v = static_cast<float>(value);
        if (v < low) value = stored(low);
        if (v > high) value = stored(high);
      });
    }
  }

  uint32_t valueMode_ = kNoFixUp;
  float low_ = 0;
  float high_ = 0;
  bool swap_ = false;
  bool planar_ = false;
  uint64_t dataOffset_ = 0;
  uint64_t available_ = 0;
  uint64_t remaining_ = 0;
  uint64_t planeCursor_ = 0;
  Vector<uint8_t> planes_[3];
};

bool ReadRawFile(const char* path, FILE* file, Image& image, const ReadRequest& request) {
  RawFileIO format;
  return format.ReadFile(path, file, image, request);
}

}  // namespace

RawReader GetRawReader() { return &ReadRawFile; }

}  // namespace qz
