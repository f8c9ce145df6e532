// The codecs that AVI sessions name: the library's own four, which the codec library writes, and the
// compressors installed in the system, named by their descriptions. Names are byte strings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "qzocore/image.h"
#include "qzocore/status.h"

namespace qz::avi {

// A row of the own codecs' table.
struct AviCodecInfo {
  uint32_t fourcc;  // First character in the lowest byte.
  uint32_t reserved;
  uint32_t acceptedTypes;  // Bit n: the codec takes images of `ImageType` n.
};

struct AviCodecRow {
  std::string_view displayName;
  AviCodecInfo info;
};

constexpr uint32_t CodecFourcc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t CodecTypes(std::initializer_list<ImageType> types) {
  uint32_t set = 0;
  for (const ImageType type : types) set |= 1u << type;
  return set;
}

inline constexpr uint32_t kGreyAndColourTypes =
    CodecTypes({QZ_IMAGE_U8, QZ_IMAGE_I16, QZ_IMAGE_RGB32, QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16});

// The own codecs, ordered by display name byte by byte. Every name ends in the product words in
// parentheses, by which the host's create export tells them from the installed compressors.
inline constexpr AviCodecRow kAviCodecTable[] = {
    {"FF Video Codec 1 (FFV1) (QZ Oculon)", {CodecFourcc("FFV1"), 0, kGreyAndColourTypes}},
    {"Motion JPEG (QZ Oculon)", {CodecFourcc("MJPG"), 0, kGreyAndColourTypes}},
    {"Y800 Uncompressed Grey Scale (QZ Oculon)",
     {CodecFourcc("Y800"), 0, CodecTypes({QZ_IMAGE_U8, QZ_IMAGE_I16, QZ_IMAGE_U16})}},
    {"YUV 4:2:0 Planar (QZ Oculon)",
     {CodecFourcc("I420"), 0, CodecTypes({QZ_IMAGE_RGB32, QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64})}},
};

inline constexpr std::string_view kOwnCodecMark = "QZ Oculon";
inline constexpr uint32_t kUncompressedFourcc = 0x20424944;  // "DIB "
inline constexpr std::string_view kUncompressedName = "BI_RGB Raw Bitmap";

// The type that the own codec `fourccText` is fed for images of `type`: the type itself when it takes
// it, else RGB32 for U8. Throws QZ_ERROR_INTERNAL for a FOURCC outside the table and
// QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC for a type that it refuses.
ImageType CheckOwnCodecImageType(uint32_t type, std::string_view fourccText);

// The FOURCC of an own codec's display name; 0 for any other name.
uint32_t OwnFourccFromName(std::string_view name);

// Replaces `name` by the display name of the own codec `fourcc`; false, leaving `name`, when none has it.
bool GetOwnCodecName(uint32_t fourcc, std::string& name);

// The own codecs offered for images of `type` and `bitDepth`, in table order: those that take the type or,
// failing that, colour. None for SGL and Complex images, nor for 16-bit and RGBU64 images without a bit
// depth.
std::vector<std::string_view> GetOwnCodecNameList(uint32_t type, uint32_t bitDepth);

// The FOURCC of the first installed compressor whose description is `name`, byte for byte; 0 when none.
uint32_t VfwFourccFromName(std::string_view name);

// Replaces `name` by the description of the first installed compressor that writes `fourcc` ("DIB ":
// `kUncompressedName`); false, leaving `name`, when none does.
bool GetVfwCodecName(uint32_t fourcc, std::string& name);

// The type that the installed compressor `fourcc` is fed for images of `type` and this size: U8 where it
// takes grey frames, else RGB32. A compressor that does not open takes colour. Throws
// QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC when it refuses the pixel format and
// QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE when it refuses only the size.
ImageType SetVfwCodecParameters(int32_t type, uint32_t width, uint32_t height, uint32_t fourcc);

// The descriptions of the installed compressors that take images of this type and size as they are, in
// enumeration order and without repeats. None for the images that `GetOwnCodecNameList` gives none.
std::vector<std::string> GetVfwCodecNameList(uint32_t type, uint32_t width, uint32_t height,
                                             uint32_t bitDepth);

}  // namespace qz::avi
