/*
 * Two switches over the format codes tell which image type takes a file's pixels and how many bits
 * one file pixel fills. They treat an unknown code differently: the first throws, while the second
 * returns 0 and leaves the check to its caller.
 */
#include "fileio/convert/file_data_format.h"

namespace qz {

ImageType ImageTypeOfFileData(uint32_t format) {
  switch (format) {
    case FileData1Bit:
    case FileData2Bit:
    case FileData4Bit:
    case FileDataU8:
      return QZ_IMAGE_U8;
    case FileDataU16:
      return QZ_IMAGE_U16;
    case FileDataI16:
      return QZ_IMAGE_I16;
    case FileDataC16:
    case FileDataRGB24:
    case FileDataRGBPlanar:
    case FileDataRGB32:
      return QZ_IMAGE_RGB32;
    case FileDataU32:
    case FileDataI32:
    case FileDataFloat32:
      return QZ_IMAGE_SGL;
    case FileDataComplexU48:
    case FileDataComplex64:
      return QZ_IMAGE_COMPLEX;
    case FileDataHSL32:
      return QZ_IMAGE_HSL32;
    // There is no three-channel 16-bit image type here, so RGB48 shares the four-channel type with
    // the RGBU64 formats.
    case FileDataRGB48:
    case FileDataRGBU64:
    case FileDataRGBU64Reversed:
      return QZ_IMAGE_RGBU64;
  }
  throw QZ_ERROR_UNSUPPORTED_FILE_DATA_TYPE;
}

uint32_t BitsPerFileDataPixel(uint32_t format) {
  switch (format) {
    case FileData1Bit:
      return 1;
    case FileData2Bit:
      return 2;
    case FileData4Bit:
      return 4;
    case FileDataU8:
      return 8;
    case FileDataU16:
    case FileDataI16:
    case FileDataC16:
      return 16;
    case FileDataRGB24:
    // The three 8-bit planes are counted together, so a planar pixel takes as many bits as an
    // RGB24 one.
    case FileDataRGBPlanar:
      return 24;
    case FileDataU32:
    case FileDataI32:
    case FileDataRGB32:
    case FileDataFloat32:
    case FileDataHSL32:
      return 32;
    case FileDataComplexU48:
    case FileDataRGB48:
      return 48;
    case FileDataComplex64:
    case FileDataRGBU64:
    case FileDataRGBU64Reversed:
      return 64;
  }
  // With 0 bits, PackedRowBytes gives 0 bytes for every width, so test for 0 before sizing a row
  // with it.
  return 0;
}

}  // namespace qz
