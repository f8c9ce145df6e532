// JPEG files, baseline or progressive, grey or colour, read from a file or from a caller's bytes and written
// baseline with 2 x 2 chroma subsampling.
#include <cmath>
#include <cstring>
#include <memory>

#include "core/byte_reader.h"
#include "fileio/calibration_units.h"
#include "fileio/format_set.h"
#include "serial/jpeg_codec.h"

namespace qz {
namespace {

constexpr uint8_t kSignature[3] = {0xFF, 0xD8, 0xFF};
constexpr uint32_t kWriteOptionQuality = 1;
constexpr int kDefaultQuality = 75;
constexpr int32_t kLargestSide = 65500;
constexpr int32_t kLargestDensity = 65535;

// Appends the compressed stream to a growing vector, a chunk at a time.
struct VectorDestination : jpeg_destination_mgr {
  static constexpr size_t kChunk = 1 << 16;

  // The codec sees only the base struct through `info->dest`, and `Of` casts back to this type.
  // The vector is borrowed and must outlive the compression.
  explicit VectorDestination(Vector<uint8_t>& target) : out(target) {
    init_destination = Start;
    empty_output_buffer = Empty;
    term_destination = Finish;
  }

  static VectorDestination& Of(j_compress_ptr info) { return *static_cast<VectorDestination*>(info->dest); }
  static void Start(j_compress_ptr info) {
    VectorDestination& self = Of(info);
    self.next_output_byte = self.chunk.get();
    self.free_in_buffer = kChunk;
  }
  // The codec calls this when the chunk is full and expects all of it to be taken, whatever
  // `free_in_buffer` says. TRUE tells it to carry on without suspending.
  static boolean Empty(j_compress_ptr info) {
    VectorDestination& self = Of(info);
    self.out.insert(self.out.end(), self.chunk.get(), self.chunk.get() + kChunk);
    Start(info);
    return TRUE;
  }
  // Only the used part of the last chunk is appended: with 65000 of 65536 bytes free, that is 536
  // bytes.
  static void Finish(j_compress_ptr info) {
    VectorDestination& self = Of(info);
    self.out.insert(self.out.end(), self.chunk.get(), self.chunk.get() + (kChunk - self.free_in_buffer));
  }

  Vector<uint8_t>& out;
  Block<uint8_t> chunk = AllocateBlock<uint8_t>(kChunk);
};

// `info` points to `errors` in the same object, so the object must not move; it is kept behind a
// unique_ptr. `copy` lives here because the codec reads from it until decoding ends.
struct Decompressor {
  JpegErrorHandler errors{QZ_ERROR_UNABLE_TO_READ_DATA, true, true};
  jpeg_decompress_struct info{};
  Vector<uint8_t> copy;  // a stream that is not plain bytes, taken whole

  Decompressor() {
    // Set before the create call, which can already report an error through it.
    info.err = &errors;
    jpeg_create_decompress(&info);
  }
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// The destructor body destroys the codec state first, and only then do the members go, so
// `info.dest` stays valid until the codec is done.
struct Compressor {
  JpegErrorHandler errors{QZ_ERROR_UNABLE_TO_WRITE_DATA};
  jpeg_compress_struct info{};
  std::unique_ptr<VectorDestination> destination;

  Compressor() {
    info.err = &errors;
    jpeg_create_compress(&info);
  }
  ~Compressor() { jpeg_destroy_compress(&info); }
};

class IntelJPEGFileIO final : public FileIO {
 public:
  IntelJPEGFileIO() : FileIO(kFileTypeJpeg, kFileIndexJpeg) { canReadFromStream_ = true; }

 protected:
  bool ReadHeader(bool, Palette*, const uint32_t*) override {
    uint8_t start[3];
    if (readingFromStream_) {
      stream_->SetPosition(0);
      stream_->Read(start, 3);
    } else if (file_) {
      std::rewind(file_);
      // A file of fewer than 3 bytes ends in this error, not in a false result.
      ReadBytes(start, 3, QZ_ERROR_FILE_IO);
    } else {
      return false;
    }
    // The decoder is built only after this test, so data of another format leaves the members as
    // they were.
    if (std::memcmp(start, kSignature, 3) != 0) return false;

    decoder_ = std::make_unique<Decompressor>();
    jpeg_decompress_struct& info = decoder_->info;
    if (readingFromStream_) {
      // A stream over plain bytes is decoded in place, so those bytes must stay put until
      // `EndRead`. Other streams are copied whole first, since the codec's memory source needs one
      // contiguous block.
      const auto* bytes = dynamic_cast<const Oculon::ReadCharStream*>(stream_);
      const uint8_t* data = bytes ? bytes->data() : nullptr;
      if (!bytes) {
        decoder_->copy.resize(stream_->GetSize());
        stream_->SetPosition(0);
        stream_->Read(decoder_->copy.data(), decoder_->copy.size());
        data = decoder_->copy.data();
      }
      jpeg_mem_src(&info, data, static_cast<unsigned long>(stream_->GetSize()));
    } else {
      // The signature test took 3 bytes, and the codec must see the file from its start.
      std::rewind(file_);
      jpeg_stdio_src(&info, file_);
    }
    // TRUE demands an image: a stream that holds only tables is an error.
    jpeg_read_header(&info, TRUE);
    // Rows are handed out as grey or as RGB, so four-component colour is refused.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
      throw QZ_ERROR_UNABLE_TO_READ_DATA;
    // Zero densities mean that the file states none, and `GetCalibration` then returns its
    // default. They are cleared first because the object may hold values of an earlier use.
    densityUnit_ = kCalibrationUnitNone;
    xDensity_ = yDensity_ = 0;
    if (info.saw_JFIF_marker) {
      xDensity_ = info.X_density;
      yDensity_ = info.Y_density;
      densityUnit_ = info.density_unit == 1   ? kCalibrationUnitInch
                     : info.density_unit == 2 ? kCalibrationUnitCentimetre
                                              : kCalibrationUnitNone;
    }
    width_ = static_cast<int32_t>(info.image_width);
    height_ = static_cast<int32_t>(info.image_height);
    grey_ = info.num_components == 1;
    dataFormat_ = grey_ ? FileDataU8 : FileDataRGB24;
    bitsPerFilePixel_ = grey_ ? 8 : 24;
    // Rows are packed without padding: a width of 101 gives 101 bytes in grey and 303 in colour.
    rowBytes_ = static_cast<uint32_t>(bitsPerFilePixel_ / 8 * width_);
    return true;
  }

  void BeginRead() override {
    jpeg_decompress_struct& info = decoder_->info;
    // Colour goes straight into an RGB32 image, without a converter.
    direct_ = !grey_ && imageType_ == QZ_IMAGE_RGB32;
    // The output colour space has to be chosen before decompression starts.
    info.out_color_space = grey_ ? JCS_GRAYSCALE : direct_ ? JCS_EXT_BGRX : JCS_RGB;
    // Follows the wider layout: 101 pixels now take 404 bytes, not 303. `dataFormat_` stays as it
    // was, because it is what the caller is told; `RowDataFormat` gives the layout of the rows.
    if (direct_) rowBytes_ = 4 * static_cast<uint32_t>(width_);
    jpeg_start_decompress(&info);
  }

  uint32_t RowDataFormat() const override { return direct_ ? FileDataRGB32 : dataFormat_; }

  // The codec hands out rows strictly from top to bottom, so this must be called once for each
  // row, in order.
  void ReadRow(uint8_t* row) override {
    jpeg_decompress_struct& info = decoder_->info;
    jpeg_read_scanlines(&info, &row, 1);
    // The codec fills the fourth byte; a file has no alpha, which reads as 0.
    if (direct_)
      for (int32_t x = 0; x < width_; ++x) row[4 * x + 3] = 0;
    // Finishing is allowed only after the last row. A read that stops earlier skips it, and
    // `EndRead` destroys the decoder as it stands.
    if (info.output_scanline == info.output_height) jpeg_finish_decompress(&info);
  }

  void EndRead() noexcept override {
    // The decoder may point into the caller's stream or file, so it must not outlive the read.
    decoder_.reset();
    direct_ = false;
  }

  void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) override {
    // Set before the base `WriteHeader`, which creates the vector only in memory mode;
    // `memoryOutput()` below needs that vector.
    memoryMode_ = true;
    if (imageType_ != QZ_IMAGE_U8 && imageType_ != QZ_IMAGE_RGB32) throw QZ_ERROR_INVALID_IMAGE_TYPE;
    if (width_ == 0 || height_ == 0) throw QZ_ERROR_IMAGE_TOO_SMALL;
    if (width_ > kLargestSide || height_ > kLargestSide) throw QZ_ERROR_UNABLE_TO_WRITE_DATA;
    FileIO::WriteHeader(options, palette);
    const bool grey = imageType_ == QZ_IMAGE_U8;
    // Colour rows go to the codec as the image holds them, blue first, the fourth byte unread.
    dataFormat_ = grey ? FileDataU8 : FileDataRGB32;
    bitsPerFilePixel_ = grey ? 8 : 32;
    rowBytes_ = static_cast<uint32_t>(bitsPerFilePixel_ / 8 * width_);

    encoder_ = std::make_unique<Compressor>();
    jpeg_compress_struct& info = encoder_->info;
    encoder_->destination = std::make_unique<VectorDestination>(memoryOutput());
    info.dest = encoder_->destination.get();
    info.image_width = static_cast<JDIMENSION>(width_);
    info.image_height = static_cast<JDIMENSION>(height_);
    info.input_components = grey ? 1 : 4;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    // The defaults depend on the input colour space, so that is set above. They also overwrite
    // quality, DCT method and density, so these are set below.
    jpeg_set_defaults(&info);
    uint32_t quality = kDefaultQuality;
    GetWriteOption(options, kWriteOptionQuality, quality);
    // A quality of 0 is raised to 1. TRUE keeps the quantization values within the 8 bits that
    // baseline allows.
    jpeg_set_quality(&info, static_cast<int>(std::max(quality, 1u)), TRUE);
    info.dct_method = JDCT_ISLOW;
    // A density that the 16-bit fields cannot hold is written as none.
    const bool densities =
        xDensity_ > 0 && yDensity_ > 0 && xDensity_ <= kLargestDensity && yDensity_ <= kLargestDensity;
    info.density_unit = !densities                                   ? 0
                        : densityUnit_ == kCalibrationUnitInch       ? 1
                        : densityUnit_ == kCalibrationUnitCentimetre ? 2
                                                                     : 0;
    // Without densities, 1 to 1 with unit 0 states only that pixels are square.
    info.X_density = densities ? static_cast<UINT16>(xDensity_) : 1;
    info.Y_density = densities ? static_cast<UINT16>(yDensity_) : 1;
    jpeg_start_compress(&info, TRUE);
  }

  // Nothing goes through `WriteBytes` here: the codec puts its compressed bytes into the memory
  // output through `VectorDestination`.
  void WriteRow(const uint8_t* row) override {
    // The codec takes rows as writable, but only reads them.
    auto* samples = const_cast<JSAMPROW>(row);
    jpeg_write_scanlines(&encoder_->info, &samples, 1);
  }

  void EndWrite() override {
    // Flushes the last partial chunk into the memory output, so it must come before the base class
    // delivers that output.
    jpeg_finish_compress(&encoder_->info);
    FileIO::EndWrite();
  }

  void Close() noexcept override {
    // The destination refers to the memory output, so the encoder goes before the base class drops
    // the vector.
    encoder_.reset();
    FileIO::Close();
  }

  Calibration GetCalibration() const override {
    if (xDensity_ == 0 || yDensity_ == 0 || densityUnit_ == kCalibrationUnitNone) return {};
    // A density is pixels per unit and a step is units per pixel, so one is the inverse of the
    // other: 200 per inch becomes a step of 0.005.
    return {densityUnit_, 1.0f / static_cast<float>(xDensity_), 1.0f / static_cast<float>(yDensity_)};
  }

  void SetCalibration(const Calibration& calibration) override {
    densityUnit_ = kCalibrationUnitNone;
    xDensity_ = yDensity_ = 0;
    if (calibration.stepX == 0.0f || calibration.stepY == 0.0f) return;
    if (calibration.unit >= std::size(kDensityUnits)) return;
    const double factor = kDensityUnits[calibration.unit].perStep;
    // Fractions are dropped: with a `perStep` of 1, a step of 0.3 gives 3. A step of 2 gives 0,
    // which the header writer treats as no density.
    const double x = std::trunc(factor / static_cast<double>(calibration.stepX));
    const double y = std::trunc(factor / static_cast<double>(calibration.stepY));
    // Keeps the casts below within int32_t. NaN fails both comparisons, so such a step leaves the
    // image without a density.
    const auto fits = [](double value) { return value >= 0.0 && value <= 2147483647.0; };
    if (!fits(x) || !fits(y)) return;
    densityUnit_ = static_cast<uint16_t>(kDensityUnits[calibration.unit].per);
    xDensity_ = static_cast<int32_t>(x);
    yDensity_ = static_cast<int32_t>(y);
  }

  void GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const override {
    if (id != kWriteOptionQuality) return;
    if (!options) {
      value = kDefaultQuality;
    } else {
      const uint32_t word = options[1];
      // The word is in tenths: 755 gives 75, and anything above 1000 gives 100. Words 1 to 9 give
      // 0, which `WriteHeader` raises to 1.
      value = word == 0 ? 1 : word > 1000 ? 100 : word / 10;
    }
  }

 private:
  std::unique_ptr<Decompressor> decoder_;
  std::unique_ptr<Compressor> encoder_;
  bool grey_ = false;
  bool direct_ = false;  // colour rows are decoded straight into RGB32 rows
  uint16_t densityUnit_ = kCalibrationUnitNone;
  int32_t xDensity_ = 0;
  int32_t yDensity_ = 0;
};

}  // namespace

std::unique_ptr<FileIO> MakeJpegFileIO() { return std::make_unique<IntelJPEGFileIO>(); }

}  // namespace qz
