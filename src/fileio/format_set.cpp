#include "fileio/format_set.h"

namespace qz {
namespace {

using FormatMaker = std::unique_ptr<FileIO> (*)();

// In probe order: BMP, ZIDE, TIFF, JPEG, PNG, JPEG 2000. Each format adds its maker here.
constexpr FormatMaker kFormatMakers[] = {
    &MakeBmpFileIO, &MakeZideFileIO, &MakeTiffFileIO, &MakeJpegFileIO, &MakePngFileIO, &MakeJpeg2000FileIO,
};

}  // namespace

FileIOFormatSet::FileIOFormatSet() {
  static_assert(std::size(kFormatMakers) <= 6);
  for (FormatMaker make : kFormatMakers) {
    formats_[count_] = make();
    probeOrder_[count_] = formats_[count_].get();
    ++count_;
  }
}

FileIO* FileIOFormatSet::ByIndex(uint32_t index) const {
  for (FileIO* format : ProbeOrder()) {
    if (format->typeIndex() == index) return format;
  }
  return nullptr;
}

}  // namespace qz
