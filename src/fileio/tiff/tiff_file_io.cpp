// TIFF files through libtiff: grey and palette files of 1 to 16 bits and RGB files of 8 and 16 bits are read
// row by row; tiled, planar and other colour files through libtiff's RGBA decoder, at 8 bits.
//
// The Software tag marks our own files: its trailing blanks say how 16-bit samples were stored.
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "core/errors/file_errors.h"
#include "fileio/calibration_units.h"
#include "fileio/format_set.h"
#include "fileio/rgb_rows.h"

namespace qz {
namespace {

// Software values; only the number of trailing blanks differs.
constexpr std::string_view kSoftwareOffsetI16 = "Qzentra QUOR ";
constexpr std::string_view kSoftwarePlain = "Qzentra QUOR  ";
constexpr std::string_view kSoftwareU16 = "Qzentra QUOR   ";

// The bit of the image's flags word that says its I16 samples are unsigned.
constexpr uint32_t kMolestationUnsignedI16 = 0x2;
// The largest int32_t. Sizes up to it survive the casts to the signed width_ and height_, and it
// also caps the memory blocks used here.
constexpr uint32_t kLargestBlock = 0x7FFFFFFF;

// Indices into the caller's array of option words; GetWriteOption gives the defaults when there is
// no array.
enum WriteOption : uint32_t { kRowsPerStrip = 1, kZeroIsBlack = 2, kByteOrder = 3, kCompression = 4 };

// How ReadRow gets its pixels. kScanlines is for files with one sample per pixel, kColourScanlines
// for contiguous RGB strips with three samples or more than four, and kRgba for the rest, which
// libtiff decodes as a whole image.
enum class ReadMethod { kScanlines, kColourScanlines, kRgba };

// One object serves one libtiff handle at a time. A read runs ReadHeader, BeginRead, ReadRow for
// each row from the top, then EndRead. A write runs WriteHeader, WriteRow for each row, then
// EndWrite, and builds the whole file in memoryOutput(). The resolution fields are shared by both
// directions: ReadHeader fills them for GetCalibration, and SetCalibration fills them for
// WriteHeader, so it has to come first.
class TIFFFileIO final : public FileIO {
 public:
  TIFFFileIO() : FileIO(kFileTypeTiff, kFileIndexTiff) {}
  // Closing can call back into this object, so it happens here while the members still exist.
  ~TIFFFileIO() override { CloseHandle(); }

 protected:
  bool ReadHeader(bool readPixels, Palette* palette, const uint32_t*) override;
  void BeginRead() override;
  void ReadRow(uint8_t* row) override;
  void EndRead() noexcept override;
  uint32_t RowDataFormat() const override { return rowFormat_; }
  void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) override;
  void WriteRow(const uint8_t* row) override;
  void EndWrite() override;
  void Close() noexcept override;
  Calibration GetCalibration() const override;
  void SetCalibration(const Calibration& calibration) override;
  void GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const override;

 private:
  // libtiff's client procedures. They never throw; the handle is this object.
  static TIFFFileIO& Of(thandle_t handle) { return *static_cast<TIFFFileIO*>(handle); }
  static tmsize_t ReadFromFile(thandle_t handle, void* data, tmsize_t size);
  // A handle opened on the file is for reading, and one opened on memory is for writing; the
  // opposite direction reports failure.
  static tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t SeekFile(thandle_t handle, toff_t offset, int whence);
  static toff_t FileSize(thandle_t handle);
  static tmsize_t RefuseRead(thandle_t, void*, tmsize_t) { return -1; }
  static tmsize_t WriteToMemory(thandle_t handle, void* data, tmsize_t size);
  static toff_t SeekMemory(thandle_t handle, toff_t offset, int whence);
  static toff_t MemorySize(thandle_t handle) { return Of(handle).memoryOutput().size(); }
  // TIFFClose calls this, and file_ stays open for its owner.
  static int CloseNothing(thandle_t) { return 0; }
  // Returning 0 says that no map is available, so libtiff falls back to the read procedure.
  static int MapNothing(thandle_t, void**, toff_t*) { return 0; }
  static int MapCopy(thandle_t handle, void** base, toff_t* size);
  static void UnmapNothing(thandle_t, void*, toff_t) {}
  // A nonzero result keeps libtiff from passing the message on to its global handler. Errors are
  // noticed through the return values of the calls instead.
  static int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }
  static int NoteWarning(TIFF*, void* self, const char*, const char* format, va_list);

  void Open(const char* mode, bool toMemory, bool mapped = false);
  void CloseHandle() noexcept;
  void CheckReadWarnings() const;
  void BuildPalette(Palette& palette, uint32_t count);
  void Prepare16BitSamples();

  TIFF* tiff_ = nullptr;
  bool damaged_ = false;  // libtiff warned that data ended early
  // Where libtiff's next write into memoryOutput() lands. SeekMemory grows the buffer to reach it,
  // so it does not lie past the end.
  uint64_t memoryPosition_ = 0;

  // The next row to read or write, counted from the top.
  uint32_t rowIndex_ = 0;
  ReadMethod method_ = ReadMethod::kScanlines;
  // The layout of the rows that ReadRow delivers. It starts equal to dataFormat_, but differs when
  // rows are expanded to RGB32 or go unsigned into a U16 image.
  uint32_t rowFormat_ = kNoFileDataFormat;
  uint16_t bitsPerSample_ = 1;
  uint16_t samplesPerPixel_ = 1;
  uint16_t photometric_ = PHOTOMETRIC_MINISBLACK;
  uint16_t sampleFormat_ = SAMPLEFORMAT_UINT;
  uint16_t resolutionUnit_ = RESUNIT_NONE;
  float xResolution_ = 0;
  float yResolution_ = 0;
  // The 16-bit samples in the file are signed values with the top bit flipped, so that they count
  // up from 0 as unsigned numbers.
  bool offsetBinary_ = false;
  // A 16-bit file whose Software tag is none of the three above. A file without the tag is not
  // marked.
  bool foreign_ = false;
  bool expandRows_ = false;   // 8-bit colour rows are read straight into RGB32 rows
  Vector<uint8_t> samples_;   // 16-bit samples, the RGBA raster, or one row
  Vector<uint8_t> fileCopy_;  // a tiled file, whole
};

tmsize_t TIFFFileIO::ReadFromFile(thandle_t handle, void* data, tmsize_t size) {
  return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(size), Of(handle).file_));
}

toff_t TIFFFileIO::SeekFile(thandle_t handle, toff_t offset, int whence) {
  FILE* file = Of(handle).file_;
  // toff_t is unsigned and off_t signed, so an offset above INT64_MAX would turn negative in the
  // cast.
  if (offset > static_cast<toff_t>(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), whence) != 0)
    return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(file));
}

toff_t TIFFFileIO::FileSize(thandle_t handle) {
  // An exception must not unwind through libtiff's C frames, so a failure is reported as an empty
  // file.
  try {
    return GetFileSize(Of(handle).file_);
  } catch (KPLIBError_enum) {
    return 0;
  }
}

// Overwrites or extends the output at the current position. The buffer grows but does not shrink:
// with 100 bytes held, 4 bytes written at position 4 leave the size at 100, while 4 bytes at 98
// make it 102. This lets libtiff go back and patch offsets it wrote earlier.
tmsize_t TIFFFileIO::WriteToMemory(thandle_t handle, void* data, tmsize_t size) {
  TIFFFileIO& self = Of(handle);
  try {
    Vector<uint8_t>& out = self.memoryOutput();
    const uint64_t end = self.memoryPosition_ + static_cast<uint64_t>(size);
    if (end > out.size()) out.resize(end);
    std::memcpy(out.data() + self.memoryPosition_, data, static_cast<size_t>(size));
    self.memoryPosition_ = end;
    return size;
  } catch (...) {
    return -1;
  }
}

toff_t TIFFFileIO::SeekMemory(thandle_t handle, toff_t offset, int whence) {
  TIFFFileIO& self = Of(handle);
  try {
    Vector<uint8_t>& out = self.memoryOutput();
    const uint64_t base = whence == SEEK_CUR ? self.memoryPosition_ : whence == SEEK_END ? out.size() : 0;
    // The arithmetic is unsigned and wraps, so a negative offset still works: base 10 with the
    // offset for -4 gives 6.
    const uint64_t target = base + offset;
    if (target > kLargestBlock) return static_cast<toff_t>(-1);
    // Seeking past the end fills the gap with zeros, which keeps the position inside the buffer
    // for WriteToMemory.
    if (target > out.size()) out.resize(target, 0);
    self.memoryPosition_ = target;
    return target;
  } catch (...) {
    return static_cast<toff_t>(-1);
  }
}

// libtiff 4.5 decodes tiled files into RGBA only from a mapped file; its tile reads without one ask for
// more bytes than a tile holds. The map it gets is a copy of the file, so no change to the file can fault.
int TIFFFileIO::MapCopy(thandle_t handle, void** base, toff_t* size) {
  TIFFFileIO& self = Of(handle);
  try {
    FILE* file = self.file_;
    const uint64_t length = GetFileSize(file);
    // Returning 0 here, as on a short read below, tells libtiff that the file could not be mapped.
    if (length > kLargestBlock) return 0;
    self.fileCopy_.resize(length);
    // The position is put back afterwards, because libtiff's own reads use the same FILE.
    const off_t position = ftello(file);
    std::rewind(file);
    const bool whole = std::fread(self.fileCopy_.data(), 1, length, file) == length;
    fseeko(file, position, SEEK_SET);
    if (!whole) return 0;
    *base = self.fileCopy_.data();
    *size = length;
    return 1;
  } catch (...) {
    return 0;
  }
}

int TIFFFileIO::NoteWarning(TIFF*, void* self, const char*, const char* format, va_list arguments) {
  char message[256];
  std::vsnprintf(message, sizeof message, format, arguments);
  const std::string_view text(message);
  // The first letter is left out so that both "Premature" and "premature" match. libtiff only
  // warns about such data and goes on, and an exception cannot be thrown from inside its call, so
  // the flag waits for CheckReadWarnings.
  if (text.find("remature end") != std::string_view::npos) static_cast<TIFFFileIO*>(self)->damaged_ = true;
  return 1;
}

// Opens tiff_ on memoryOutput() for writing or on file_ for reading, and throws if libtiff
// refuses. `mapped` offers libtiff the copy made by MapCopy; the mode must then permit mapping.
void TIFFFileIO::Open(const char* mode, bool toMemory, bool mapped) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) throw QZ_ERROR_OUT_OF_MEMORY;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Silent, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, NoteWarning, this);
  // Cleared so that a nonzero value after a failed open comes from this attempt. If it is still 0,
  // libtiff rejected the contents and the general file error is thrown.
  errno = 0;
  damaged_ = false;
  tiff_ = toMemory ? TIFFClientOpenExt("memory", mode, this, RefuseRead, WriteToMemory, SeekMemory,
                                       CloseNothing, MemorySize, MapNothing, UnmapNothing, options)
                   : TIFFClientOpenExt(fileName_ ? fileName_ : "file", mode, this, ReadFromFile, RefuseWrite,
                                       SeekFile, CloseNothing, FileSize, mapped ? MapCopy : MapNothing,
                                       UnmapNothing, options);
  // libtiff has taken what it needs from the options by now, whether or not the open succeeded.
  TIFFOpenOptionsFree(options);
  if (!tiff_) throw errno != 0 ? FileErrorStatus(errno) : QZ_ERROR_FILE_IO;
}

// Can be called repeatedly, since a null handle is skipped. The copy of a tiled file is released
// after TIFFClose because the handle may point into it until then.
void TIFFFileIO::CloseHandle() noexcept {
  if (tiff_) TIFFClose(tiff_);
  tiff_ = nullptr;
  fileCopy_.clear();
}

// Call this after each libtiff call that decodes pixels; a damaged strip may otherwise look like a
// successful read.
void TIFFFileIO::CheckReadWarnings() const {
  if (damaged_) throw QZ_ERROR_UNABLE_TO_READ_DATA;
}

// Returns false if the file does not start with a classic TIFF signature, and throws if it does
// but cannot be handled. On success the handle stays open for BeginRead and the rows.
bool TIFFFileIO::ReadHeader(bool readPixels, Palette* palette, const uint32_t*) {
  std::rewind(file_);
  uint8_t start[4];
  ReadBytes(start, 4, QZ_ERROR_FILE_IO);
  // Either byte order is accepted, with the number 42 after the order mark. BigTIFF has 43 there
  // and is turned down.
  if (std::memcmp(start, "MM\0*", 4) != 0 && std::memcmp(start, "II*\0", 4) != 0) return false;
  samples_.clear();
  std::rewind(file_);
  // The "m" turns memory mapping off. Whether the file is tiled is known only once it is open, so
  // a tiled file is closed and opened again with a map.
  Open("rm", false);
  if (TIFFIsTiled(tiff_)) {
    CloseHandle();
    std::rewind(file_);
    Open("r", false, true);
  }

  // TIFFGetField leaves its variable alone when a tag is absent, hence the starting values. The
  // Defaulted form supplies the standard's default instead.
  uint32_t width = 0, height = 0;
  uint16_t planar = PLANARCONFIG_CONTIG, minimum = 0, maximum = 1;
  TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bitsPerSample_);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_MINSAMPLEVALUE, &minimum);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_MAXSAMPLEVALUE, &maximum);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel_);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit_);
  // These three tags may be absent, and the members could still hold values from an earlier use of
  // the object, so they are set explicitly.
  if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric_)) photometric_ = PHOTOMETRIC_MINISBLACK;
  if (!TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &xResolution_)) xResolution_ = 0;
  if (!TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &yResolution_)) yResolution_ = 0;
  if ((samplesPerPixel_ == 3 && bitsPerSample_ > 16) || (samplesPerPixel_ > 3 && bitsPerSample_ > 8))
    throw QZ_ERROR_INVALID_FILE_HEADER;
  // Both are stored as int32_t below.
  if (width > kLargestBlock || height > kLargestBlock) throw QZ_ERROR_INVALID_FILE_HEADER;
  sampleFormat_ = SAMPLEFORMAT_UINT;
  uint16_t format = SAMPLEFORMAT_UINT;
  // Every format other than unsigned integer is treated as signed.
  if (TIFFGetField(tiff_, TIFFTAG_SAMPLEFORMAT, &format) && format != SAMPLEFORMAT_UINT)
    sampleFormat_ = SAMPLEFORMAT_INT;

  const bool tiled = TIFFIsTiled(tiff_);
  method_ = ReadMethod::kScanlines;
  // The later test overrides this one. Two samples per pixel, such as grey with alpha, stay with
  // the RGBA decoder, and so do four; three or five contiguous RGB samples in strips are read as
  // scanlines.
  if (samplesPerPixel_ > 1 || tiled) method_ = ReadMethod::kRgba;
  if (!tiled && samplesPerPixel_ >= 3 && samplesPerPixel_ != 4 && photometric_ == PHOTOMETRIC_RGB &&
      planar == PLANARCONFIG_CONTIG)
    method_ = ReadMethod::kColourScanlines;
  // Any other meaning of a single sample is read as grey with 0 as black.
  if (method_ == ReadMethod::kScanlines && photometric_ != PHOTOMETRIC_MINISWHITE &&
      photometric_ != PHOTOMETRIC_PALETTE)
    photometric_ = PHOTOMETRIC_MINISBLACK;
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  offsetBinary_ = false;
  foreign_ = false;

  switch (method_) {
    case ReadMethod::kScanlines: {
      if (bitsPerSample_ == 16) {
        // The starting assumption for 16 bits; the Software tag or the target image can change it
        // below.
        dataFormat_ = FileDataI16;
      } else if (const std::optional<FileDataFormat> indices = IndexFormatOfBits(bitsPerSample_)) {
        dataFormat_ = *indices;
      } else {
        throw QZ_ERROR_INVALID_FILE_HEADER;
      }
      bitsPerFilePixel_ = bitsPerSample_;
      rowBytes_ = static_cast<uint32_t>(TIFFScanlineSize(tiff_));
      if (readPixels && palette) {
        // A range that cannot count the file's values stands for all of them.
        const int32_t range = maximum >= minimum ? maximum - minimum : maximum;
        // A palette has at most 256 entries, so a 16-bit file gets 256 greys. For a 4-bit file
        // `full` is 16.
        const uint32_t full = bitsPerSample_ > 8 ? 256 : 1u << bitsPerSample_;
        uint32_t count = static_cast<uint32_t>(range) + 1;
        // Colour maps are used in full. For grey, a minimum of 0 and a maximum of 9 give 10
        // entries, while a count of 1 would make BuildPalette divide by zero and is replaced by
        // `full`.
        if (photometric_ == PHOTOMETRIC_PALETTE || count < 2 || count > full) count = full;
        BuildPalette(*palette, count);
      }
      break;
    }
    case ReadMethod::kRgba:
      dataFormat_ = FileDataRGB24;
      bitsPerFilePixel_ = 24;
      rowBytes_ = 3 * width;
      break;
    case ReadMethod::kColourScanlines:
      if (bitsPerSample_ != 8 && bitsPerSample_ != 16) throw QZ_ERROR_INVALID_FILE_HEADER;
      dataFormat_ = bitsPerSample_ == 8 ? FileDataRGB24 : FileDataRGB48;
      bitsPerFilePixel_ = bitsPerSample_ == 8 ? 24 : 48;
      rowBytes_ = static_cast<uint32_t>(bitsPerFilePixel_ / 8 * width_);
      break;
  }
  rowFormat_ = dataFormat_;
  // Decides how 16-bit samples are to be understood. Files with one of our tags say so outright;
  // for foreign ones Prepare16BitSamples looks at the values.
  if (bitsPerFilePixel_ == 16) {
    const char* software = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_SOFTWARE, &software) && software) {
      const std::string_view value(software);
      if (value == kSoftwareOffsetI16) {
        offsetBinary_ = true;
      } else if (value == kSoftwareU16) {
        dataFormat_ = rowFormat_ = FileDataU16;
      } else if (value != kSoftwarePlain) {
        foreign_ = true;
      }
    }
    // Unsigned samples of another writer go into a U16 image as they are.
    if (image_ && imageType_ == QZ_IMAGE_U16 && sampleFormat_ == SAMPLEFORMAT_UINT && !offsetBinary_)
      rowFormat_ = FileDataU16;
  }
  return true;
}

// Fills `count` entries from the file's colour map, or with an even grey ramp. The ramp needs a
// count of at least 2.
void TIFFFileIO::BuildPalette(Palette& palette, uint32_t count) {
  ResizePalette(palette, count);
  if (photometric_ == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue)) throw QZ_ERROR_INVALID_FILE_HEADER;
    // Colour map entries should span 16 bits, but some files hold 8-bit values. If no entry
    // reaches 256 the map is taken as 8-bit; otherwise 65535 becomes 255 and 32768 becomes 127.
    bool wide = false;
    for (uint32_t i = 0; i < count; ++i) wide |= red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    const auto scale = [wide](uint16_t v) {
      return static_cast<uint8_t>(wide ? v * 255u / 65535u : v * 255u / 256u);
    };
    for (uint32_t i = 0; i < count; ++i) palette[i] = {scale(red[i]), scale(green[i]), scale(blue[i])};
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Four entries give 0, 85, 170 and 255. Where 0 is white the ramp is filled from the other
    // end, so entry 0 becomes 255.
    const auto grey = static_cast<uint8_t>(i * 255 / (count - 1));
    palette[photometric_ == PHOTOMETRIC_MINISWHITE ? count - 1 - i : i] = {grey, grey, grey};
  }
}

// Prepares the row source chosen by ReadHeader. RGBA and 16-bit images are decoded completely
// here, and ReadRow just copies from samples_; the other files are decoded row by row.
void TIFFFileIO::BeginRead() {
  rowIndex_ = 0;
  // 8-bit colour rows go straight into an RGB32 image, without a converter.
  expandRows_ = method_ == ReadMethod::kColourScanlines && samplesPerPixel_ == 3 &&
                dataFormat_ == FileDataRGB24 && imageType_ == QZ_IMAGE_RGB32;
  if (expandRows_) {
    // Both the format and the row size change, because the delivered rows now have four bytes per
    // pixel.
    rowFormat_ = FileDataRGB32;
    rowBytes_ = 4 * static_cast<uint32_t>(width_);
  }
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width_)} * static_cast<uint32_t>(height_);
  if (method_ == ReadMethod::kRgba) {
    // Computed in 64 bits, with one row to spare, so that a huge image is refused before anything
    // is allocated.
    const uint64_t size = (uint64_t{static_cast<uint32_t>(height_)} + 1) * static_cast<uint32_t>(width_) * 4;
    if (size > kLargestBlock) throw QZ_ERROR_OUT_OF_MEMORY;
    samples_.assign(size, 0);
    // The final 1 makes libtiff stop at the first error instead of returning a partly decoded
    // image.
    if (!TIFFReadRGBAImage(tiff_, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                           reinterpret_cast<uint32_t*>(samples_.data()), 1))
      throw QZ_ERROR_FILE_IO;
    CheckReadWarnings();
  } else if (bitsPerFilePixel_ == 16) {
    // All rows are held at once, because the test for offset samples needs to see every value
    // before the first row is handed out.
    if (pixels * 2 > kLargestBlock) throw QZ_ERROR_OUT_OF_MEMORY;
    samples_.assign(pixels * 2, 0);
    Prepare16BitSamples();
  } else if (method_ == ReadMethod::kColourScanlines && (samplesPerPixel_ > 3 || expandRows_)) {
    // One file row. It is larger than the delivered row when there are extra samples, and has
    // three bytes per pixel when rows are expanded.
    samples_.assign(static_cast<size_t>(TIFFScanlineSize(tiff_)), 0);
  }
}

// Reads all 16-bit rows into samples_ and, where needed, turns offset samples into signed ones.
void TIFFFileIO::Prepare16BitSamples() {
  const uint32_t rowSize = static_cast<uint32_t>(width_) * 2;
  for (uint32_t y = 0; y < static_cast<uint32_t>(height_); ++y) {
    if (TIFFReadScanline(tiff_, samples_.data() + uint64_t{y} * rowSize, y, 0) < 0)
      throw QZ_ERROR_UNABLE_TO_READ_DATA;
    CheckReadWarnings();
  }
  const auto* values = reinterpret_cast<uint16_t*>(samples_.data());
  const uint64_t count = samples_.size() / 2;
  // Unsigned rows are delivered as stored.
  if (rowFormat_ == FileDataU16) return;
  bool offset = offsetBinary_;
  // An untagged convention has to be guessed from the data: one sample above 0x7FFF is enough to
  // treat the whole foreign file as offset.
  if (foreign_ && !offset)
    offset = std::any_of(values, values + count, [](uint16_t v) { return v > 0x7FFF; });
  const bool unsignedImage = (imageFlags_ & kMolestationUnsignedI16) != 0;
  // Conversion is done when the file's samples and the image's flag differ in signedness: unsigned
  // samples for a signed image, or signed samples for one flagged unsigned.
  const bool keep = (sampleFormat_ == SAMPLEFORMAT_UINT && !unsignedImage) ||
                    (sampleFormat_ == SAMPLEFORMAT_INT && unsignedImage);
  if (!offset || !keep) return;
  auto* mutableValues = reinterpret_cast<uint16_t*>(samples_.data());
  // Flipping the top bit subtracts 32768 from an unsigned value and leaves a signed one: 40000
  // becomes 7232, and 0 becomes -32768.
  for (uint64_t i = 0; i < count; ++i) mutableValues[i] ^= 0x8000;
}

void TIFFFileIO::ReadRow(uint8_t* row) {
  // Rows must be taken in order, one call each; the index is what ties a call to its row.
  const uint32_t y = rowIndex_++;
  if (method_ == ReadMethod::kRgba) {
    // libtiff's raster starts with the bottom row. In an image of height 4, row 0 comes from
    // raster row 3. The fourth byte of each raster pixel, alpha, is dropped.
    const uint8_t* raster = samples_.data() + uint64_t{static_cast<uint32_t>(height_) - 1 - y} * width_ * 4;
    for (int32_t x = 0; x < width_; ++x) std::memcpy(row + 3 * x, raster + 4 * x, 3);
    return;
  }
  if (bitsPerFilePixel_ == 16) {
    std::memcpy(row, samples_.data() + uint64_t{y} * width_ * 2, static_cast<size_t>(width_) * 2);
    return;
  }
  if (expandRows_) {
    if (TIFFReadScanline(tiff_, samples_.data(), y, 0) < 0) throw QZ_ERROR_UNABLE_TO_READ_DATA;
    ExpandRgbRow(samples_.data(), row, width_);
  } else if (method_ == ReadMethod::kColourScanlines && samplesPerPixel_ > 3) {
    // The first three of the samples of each pixel.
    if (TIFFReadScanline(tiff_, samples_.data(), y, 0) < 0) throw QZ_ERROR_UNABLE_TO_READ_DATA;
    // With five samples per pixel, pixel 2 starts at byte 10 of the file row.
    for (int32_t x = 0; x < width_; ++x)
      std::memcpy(row + 3 * x, samples_.data() + uint64_t{samplesPerPixel_} * x, 3);
  } else if (TIFFReadScanline(tiff_, row, y, 0) < 0) {
    throw QZ_ERROR_UNABLE_TO_READ_DATA;
  }
  // Reached by the methods that decode here; the others made this check while preparing.
  CheckReadWarnings();
}

void TIFFFileIO::EndRead() noexcept {
  CloseHandle();
  samples_.clear();
}

// Sets `value` for the four known ids and leaves it alone for others. Without options the defaults
// are one strip for the whole image, zero as black, little-endian and no compression.
void TIFFFileIO::GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const {
  if (id < kRowsPerStrip || id > kCompression) return;
  if (!options) {
    value = id == kRowsPerStrip ? 0 : 1;
    return;
  }
  value = options[id];
  if (id == kCompression) {
    // Turns the caller's index into the code that WriteHeader switches on: 2 becomes 4, which is
    // PackBits. An index past the table becomes 0, which WriteHeader rejects.
    constexpr uint32_t kCodes[] = {1, 2, 4, 5};
    value = value < std::size(kCodes) ? kCodes[value] : 0;
  }
}

void TIFFFileIO::WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) {
  memoryMode_ = true;
  if (imageType_ != QZ_IMAGE_U8 && imageType_ != QZ_IMAGE_I16 && imageType_ != QZ_IMAGE_RGB32 &&
      imageType_ != QZ_IMAGE_RGBU64 && imageType_ != QZ_IMAGE_U16)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (width_ == 0 || height_ == 0) throw QZ_ERROR_IMAGE_TOO_SMALL;
  FileIO::WriteHeader(options, palette);
  uint32_t zeroIsBlack = 1, rowsPerStrip = 0, compressionWord = 1, byteOrder = 1;
  GetWriteOption(options, kZeroIsBlack, zeroIsBlack);
  GetWriteOption(options, kRowsPerStrip, rowsPerStrip);
  GetWriteOption(options, kCompression, compressionWord);
  GetWriteOption(options, kByteOrder, byteOrder);
  // Big-endian output is offered for I16 images; the other types ignore the option.
  const bool bigEndian = byteOrder == 0 && imageType_ == QZ_IMAGE_I16;
  uint16_t compression;
  switch (compressionWord) {
    case 1:
      compression = COMPRESSION_NONE;
      break;
    case 2:
      compression = COMPRESSION_JPEG;
      // JPEG is lossy and would change palette indices into unrelated colours, so the image is
      // written as grey instead.
      palette = {};
      break;
    case 4:
      compression = COMPRESSION_PACKBITS;
      break;
    case 5:
      compression = COMPRESSION_DEFLATE;
      break;
    default:
      throw QZ_ERROR_INVALID_FILE_FORMAT;
  }
  // Must precede Open, since libtiff writes the file header while opening.
  memoryPosition_ = 0;
  Open(bigEndian ? "wb" : "wl", true);

  uint16_t samples = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  switch (imageType_) {
    case QZ_IMAGE_U8:
      dataFormat_ = FileDataU8;
      bitsPerSample_ = 8;
      // A palette takes precedence over the zeroIsBlack option.
      photometric = !palette.empty() ? PHOTOMETRIC_PALETTE
                    : zeroIsBlack    ? PHOTOMETRIC_MINISBLACK
                                     : PHOTOMETRIC_MINISWHITE;
      break;
    case QZ_IMAGE_U16:
      dataFormat_ = FileDataU16;
      bitsPerSample_ = 16;
      break;
    case QZ_IMAGE_I16:
      dataFormat_ = FileDataI16;
      bitsPerSample_ = 16;
      break;
    case QZ_IMAGE_RGB32:
      // The image's rows are taken as they are and packed to red, green, blue here.
      dataFormat_ = FileDataRGB32;
      bitsPerSample_ = 8;
      samples = 3;
      photometric = PHOTOMETRIC_RGB;
      break;
    default:
      dataFormat_ = FileDataRGB48;
      bitsPerSample_ = 16;
      samples = 3;
      photometric = PHOTOMETRIC_RGB;
      break;
  }
  if (rowsPerStrip == 0) rowsPerStrip = static_cast<uint32_t>(height_);
  bitsPerFilePixel_ = samples * bitsPerSample_;
  rowBytes_ = static_cast<uint32_t>(
      PackedRowBytes(static_cast<uint32_t>(bitsPerFilePixel_), static_cast<uint64_t>(width_)));
  const size_t paletteCount = std::min<size_t>(palette.size(), size_t{1} << bitsPerSample_);
  // Room for the uncompressed pixels plus the header and directory, to spare repeated growth.
  memoryOutput().reserve(uint64_t{rowBytes_} * static_cast<uint32_t>(height_) + 4096);

  TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height_));
  TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width_));
  TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, bitsPerSample_);
  offsetBinary_ = false;
  if (imageType_ == QZ_IMAGE_I16) {
    TIFFSetField(tiff_, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    // Signed samples are written as offset unsigned ones. An image already flagged unsigned is
    // written unchanged.
    offsetBinary_ = (imageFlags_ & kMolestationUnsignedI16) == 0;
  }
  // libtiff swaps big-endian samples in the row it is given: it always gets a copy.
  samples_.assign(rowBytes_, 0);
  // rowBytes_ now describes the image's row, while samples_ keeps the size of the file's row, so
  // this must follow the assign. At a width of 10 the two are 40 and 30 bytes.
  if (imageType_ == QZ_IMAGE_RGB32) rowBytes_ = 4 * static_cast<uint32_t>(width_);
  TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tiff_, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, samples);
  // Both stay 0 unless SetCalibration found a usable scale, and then no resolution tags are
  // written.
  if (xResolution_ != 0 && yResolution_ != 0) {
    TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, resolutionUnit_);
    TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, xResolution_);
    TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, yResolution_);
  }
  // The tag records which convention was used, so that ReadHeader can undo exactly that.
  const std::string_view software = imageType_ == QZ_IMAGE_U16 ? kSoftwareU16
                                    : offsetBinary_            ? kSoftwareOffsetI16
                                                               : kSoftwarePlain;
  TIFFSetField(tiff_, TIFFTAG_SOFTWARE, std::string(software).c_str());
  if (photometric == PHOTOMETRIC_PALETTE) {
    const size_t entries = size_t{1} << bitsPerSample_;
    // Holds 256 reds, then 256 greens, then 256 blues. Entries beyond the palette stay black.
    // Scaling multiplies by 257, so 128 becomes 32896, and BuildPalette brings it back to 128.
    Vector<uint16_t> map(3 * entries, 0);
    for (size_t i = 0; i < paletteCount; ++i) {
      map[i] = static_cast<uint16_t>(palette[i].red * 65535u / 255u);
      map[entries + i] = static_cast<uint16_t>(palette[i].green * 65535u / 255u);
      map[2 * entries + i] = static_cast<uint16_t>(palette[i].blue * 65535u / 255u);
    }
    TIFFSetField(tiff_, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
  }
  rowIndex_ = 0;
}

// Builds the file's row in samples_ and passes that to libtiff, so the caller's row is not
// modified.
void TIFFFileIO::WriteRow(const uint8_t* row) {
  if (imageType_ == QZ_IMAGE_RGB32) {
    PackRgb32Row(row, samples_.data(), width_, false);
  } else {
    std::memcpy(samples_.data(), row, rowBytes_);
  }
  if (offsetBinary_) {
    auto* values = reinterpret_cast<uint16_t*>(samples_.data());
    // The same flip as on reading: -32768 is stored as 0, and 0 as 0x8000.
    for (int32_t x = 0; x < width_; ++x) values[x] ^= 0x8000;
  }
  if (TIFFWriteScanline(tiff_, samples_.data(), rowIndex_++, 0) < 0) throw FileFailure(QZ_ERROR_FILE_IO);
}

void TIFFFileIO::EndWrite() {
  // Closing writes the last strip and the directory, and cannot fail: flushing first can.
  if (!TIFFFlush(tiff_)) throw QZ_ERROR_FILE_IO;
  // Closing may still call the memory procedures, so it comes before the base class finishes the
  // write.
  CloseHandle();
  FileIO::EndWrite();
}

// Also covers a read or write that was abandoned halfway; the handle goes first because closing it
// can use the other members.
void TIFFFileIO::Close() noexcept {
  CloseHandle();
  samples_.clear();
  FileIO::Close();
}

Calibration TIFFFileIO::GetCalibration() const {
  const uint32_t unit = resolutionUnit_ == RESUNIT_INCH         ? kCalibrationUnitInch
                        : resolutionUnit_ == RESUNIT_CENTIMETER ? kCalibrationUnitCentimetre
                                                                : 0;
  // A resolution without a unit gives no physical size, so the calibration is left empty.
  if (unit == 0 || xResolution_ == 0 || yResolution_ == 0) return {};
  // The file stores pixels per unit and the calibration stores units per pixel: 300 per inch
  // becomes a step of 1/300 inch.
  return {unit, 1.0f / xResolution_, 1.0f / yResolution_};
}

void TIFFFileIO::SetCalibration(const Calibration& calibration) {
  // Cleared first, so that a calibration turned down below leaves no resolution from an earlier
  // one.
  resolutionUnit_ = RESUNIT_NONE;
  xResolution_ = yResolution_ = 0;
  if (calibration.stepX == 0.0f || calibration.stepY == 0.0f) return;
  // The unit is used as a table index, so it is checked first.
  if (calibration.unit >= std::size(kDensityUnits)) return;
  const DensityUnit& density = kDensityUnits[calibration.unit];
  // TIFF knows inches and centimetres; a density counted per anything else is written without a
  // unit.
  resolutionUnit_ = density.per == kCalibrationUnitInch         ? RESUNIT_INCH
                    : density.per == kCalibrationUnitCentimetre ? RESUNIT_CENTIMETER
                                                                : RESUNIT_NONE;
  xResolution_ = static_cast<float>(density.perStep / static_cast<double>(calibration.stepX));
  yResolution_ = static_cast<float>(density.perStep / static_cast<double>(calibration.stepY));
}

}  // namespace

std::unique_ptr<FileIO> MakeTiffFileIO() { return std::make_unique<TIFFFileIO>(); }

}  // namespace qz
