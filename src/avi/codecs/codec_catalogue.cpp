/*
 * Answers which codec names can be offered for an image, which FOURCC a name stands for and which
 * pixel type the codec must then be fed. The own codecs are looked up in the constant table; the
 * installed compressors are enumerated afresh on each lookup by name or handler, so nothing is
 * cached between calls. Lookups that find nothing return 0, false or an empty list, while the two
 * functions that choose a pixel type throw a status when the image cannot be taken.
 */
#include "avi/codecs/codec_catalogue.h"

#include <algorithm>
#include <iterator>

#include "media/installed_compressors.h"

namespace qz::avi {
namespace {

using media::FourCC;

// OwnFourccFromName bisects the table, so a row out of order could make a name impossible to find;
// this stops the build instead.
static_assert(std::ranges::is_sorted(kAviCodecTable, {}, &AviCodecRow::displayName));
static_assert(std::ranges::all_of(kAviCodecTable, [](const AviCodecRow& row) {
  return row.displayName.ends_with("(QZ Oculon)");
}));

constexpr uint32_t kMessyRle = FourCC("MRLE");
constexpr uint32_t kVideo1 = FourCC("MSVC");  // Takes colour frames only; it is not asked.

// The bound comes first because shifting a 32-bit value by 32 or more is undefined; such a type is
// simply not accepted.
bool Accepts(const AviCodecInfo& info, uint32_t type) {
  return type < 32 && (info.acceptedTypes >> type & 1);
}

// SGL and Complex images, and deep images without a bit depth, have no codec.
bool HasNoCodec(uint32_t type, uint32_t bitDepth) {
  if (type == QZ_IMAGE_SGL || type == QZ_IMAGE_COMPLEX) return true;
  return bitDepth == 0 && (type == QZ_IMAGE_I16 || type == QZ_IMAGE_RGBU64 || type == QZ_IMAGE_U16);
}

// Takes 64 bits so that the signed and the unsigned types of the callers both arrive with their
// value unchanged.
bool IsGreyType(int64_t type) { return type == QZ_IMAGE_U8 || type == QZ_IMAGE_I16 || type == QZ_IMAGE_U16; }

media::BitmapHeader Format(uint32_t width, uint32_t height, uint16_t bitCount) {
  media::BitmapHeader header{};
  header.size = sizeof header;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  header.planes = 1;
  header.bitCount = bitCount;
  return header;
}

constexpr uint32_t kProbeWidth = 640;
constexpr uint32_t kProbeHeight = 480;

}  // namespace

ImageType CheckOwnCodecImageType(uint32_t type, std::string_view fourccText) {
  // The code is spelt out lowest byte first, as CodecFourcc packed it, so only a text of exactly
  // four bytes with the same case can match.
  const auto row = std::ranges::find_if(kAviCodecTable, [&](const AviCodecRow& candidate) {
    const uint32_t code = candidate.info.fourcc;
    const char text[4] = {static_cast<char>(code), static_cast<char>(code >> 8),
                          static_cast<char>(code >> 16), static_cast<char>(code >> 24)};
    return fourccText == std::string_view(text, 4);
  });
  if (row == std::end(kAviCodecTable)) throw QZ_ERROR_INTERNAL;
  if (Accepts(row->info, type)) return static_cast<ImageType>(type);
  // In the table only I420 refuses U8, and it takes RGB32, so the fallback always suits the codec.
  // I16 and U16 have no fallback: I420 throws for them.
  if (type == QZ_IMAGE_U8) return QZ_IMAGE_RGB32;
  throw QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC;
}

uint32_t OwnFourccFromName(std::string_view name) {
  const auto row = std::ranges::lower_bound(kAviCodecTable, name, {}, &AviCodecRow::displayName);
  // The search gives the first row not below `name`, which may be a mere neighbour: "Motion" lands
  // on the Motion JPEG row and the comparison turns it into 0.
  return row != std::end(kAviCodecTable) && row->displayName == name ? row->info.fourcc : 0;
}

bool GetOwnCodecName(uint32_t fourcc, std::string& name) {
  for (const AviCodecRow& row : kAviCodecTable) {
    if (row.info.fourcc == fourcc) {
      name = row.displayName;
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> GetOwnCodecNameList(uint32_t type, uint32_t bitDepth) {
  std::vector<std::string_view> names;
  if (HasNoCodec(type, bitDepth)) return names;
  for (const AviCodecRow& row : kAviCodecTable) {
    // U8 thus lists all four rows, I420 by way of RGB32, while RGB32 images lose only Y800.
    if (Accepts(row.info, type) || Accepts(row.info, QZ_IMAGE_RGB32)) names.push_back(row.displayName);
  }
  return names;
}

uint32_t VfwFourccFromName(std::string_view name) {
  for (uint32_t index = 0; const media::InstalledCompressor* listed = media::EnumerateCompressor(index);
       ++index) {
    // The listing supplies just the handler; the description and the FOURCC are taken from the
    // opened compressor, and one that does not open is passed over.
    const media::InstalledCompressor* open =
        media::OpenCompressor(media::kVideoCompressorType, listed->handler);
    if (open && name == open->description) return open->handler;
  }
  return 0;
}

bool GetVfwCodecName(uint32_t fourcc, std::string& name) {
  // Answered before the enumeration, so an installed compressor with this handler cannot replace
  // the fixed name.
  if (fourcc == kUncompressedFourcc) {
    name = kUncompressedName;
    return true;
  }
  for (uint32_t index = 0; const media::InstalledCompressor* listed = media::EnumerateCompressor(index);
       ++index) {
    const media::InstalledCompressor* open =
        media::OpenCompressor(media::kVideoCompressorType, listed->handler);
    if (open && open->handler == fourcc) {
      name = open->description;
      return true;
    }
  }
  return false;
}

ImageType SetVfwCodecParameters(int32_t type, uint32_t width, uint32_t height, uint32_t fourcc) {
  if (fourcc == kUncompressedFourcc || fourcc == kVideo1) return QZ_IMAGE_RGB32;
  // I16 and U16 are asked about as 8-bit grey too, so a compressor that takes grey gets U8 for
  // them, not their own type.
  const uint16_t bits = IsGreyType(type) ? 8 : 32;
  const media::InstalledCompressor* compressor = media::OpenCompressor(media::kVideoCompressorType, fourcc);
  if (!compressor) return QZ_IMAGE_RGB32;
  // The question at 640 x 480 tells a compressor that refuses the pixels from one that refuses the size.
  if (media::CompressQuery(*compressor, Format(kProbeWidth, kProbeHeight, bits))) {
    if (!media::CompressQuery(*compressor, Format(width, height, bits)))
      throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
    return bits == 8 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32;
  }
  // Reached when the probe size was refused at `bits`. Colour has nothing left to try; grey gets a
  // second chance at 32 bits, so a U8 image may come back as RGB32.
  if (bits == 32 || !media::CompressQuery(*compressor, Format(kProbeWidth, kProbeHeight, 32)))
    throw QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC;
  if (!media::CompressQuery(*compressor, Format(width, height, 32))) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  return QZ_IMAGE_RGB32;
}

std::vector<std::string> GetVfwCodecNameList(uint32_t type, uint32_t width, uint32_t height,
                                             uint32_t bitDepth) {
  std::vector<std::string> names;
  if (HasNoCodec(type, bitDepth)) return names;
  // Asked at the real size and with no second try in colour: a grey image lists only compressors
  // that take 8-bit frames.
  const media::BitmapHeader format = Format(width, height, IsGreyType(type) ? 8 : 32);
  for (uint32_t index = 0; const media::InstalledCompressor* listed = media::EnumerateCompressor(index);
       ++index) {
    const media::InstalledCompressor* open =
        media::OpenCompressor(media::kVideoCompressorType, listed->handler);
    if (!open || !media::CompressQuery(*open, format) || open->handler == kMessyRle) continue;
    // VfwFourccFromName resolves a description to the first compressor that bears it, so a
    // repeated entry could not select another one.
    if (std::ranges::find(names, open->description) == names.end()) names.emplace_back(open->description);
  }
  return names;
}

}  // namespace qz::avi
