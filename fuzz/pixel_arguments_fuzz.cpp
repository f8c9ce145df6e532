// The rectangles, offsets, steps and mapping records of pastes, extracts and 16-bit display mapping, from
// any bytes: every call must stay inside its images and blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "qzocore/qzocore.h"

namespace {

using qz::fuzz::kImageTypes;
using qz::fuzz::OwnedImage;

class Input : public qz::fuzz::ByteInput {
 public:
  using ByteInput::ByteInput;
  // A small size, 0 to `limit`.
  int32_t Size(int32_t limit) { return Next<uint8_t>() % (limit + 1); }
};

void Paste(Input& in) {
  const ImageType type = kImageTypes[in.Next<uint8_t>() % 8];
  OwnedImage target(type, in.Size(40), in.Size(40), in.Size(3));
  OwnedImage source(type, in.Size(40), in.Size(40), in.Size(3));
  OwnedImage mask(QZ_IMAGE_U8, in.Size(40), in.Size(40), in.Size(3));
  if (!target.image || !source.image || !mask.image) return;
  mask.image->offsetX = in.Next<int32_t>();
  mask.image->offsetY = in.Next<int32_t>();
  const QzPoint offset = {in.Next<int32_t>(), in.Next<int32_t>()};
  const uint8_t how = in.Next<uint8_t>();
  // Bit 1 wins over bit 2, so `how` = 3 passes the source as the result. With `how` = 6, target,
  // source and result are all one image, which tests full aliasing.
  Image* result = how & 1 ? source.image : how & 2 ? target.image : nullptr;
  Image* from = how & 4 ? target.image : source.image;
  ImageToImage(target.image, from, result, &offset, how & 8 ? mask.image : nullptr, 0);
}

void Extract(Input& in) {
  const ImageType type = kImageTypes[in.Next<uint8_t>() % 8];
  OwnedImage source(type, in.Size(40), in.Size(40), in.Size(3));
  OwnedImage destination(type, 0, 0, in.Size(3));
  if (!source.image || !destination.image) return;
  // Raw 32-bit values allow reversed sides and widths that overflow `right - left`.
  const QzRect rect = {in.Next<int32_t>(), in.Next<int32_t>(), in.Next<int32_t>(), in.Next<int32_t>()};
  const int32_t xStep = in.Next<int32_t>(), yStep = in.Next<int32_t>();
  ExtractImpl(source.image, in.Next<uint8_t>() & 1 ? source.image : destination.image, &rect, xStep, yStep);
}

void Map(Input& in) {
  const int32_t columns = in.Size(60), rows = in.Size(60);
  // The two line lengths get separate padding of 0 to 5 elements, so a mix-up of source and
  // destination strides can show.
  const int32_t lineWidth = columns + in.Size(5), lineBytes = columns + in.Size(5);
  // Zero rows still reserve one line, but a line width of 0 leaves the block empty.
  std::vector<uint16_t> pixels(size_t(lineWidth) * std::max(rows, 1));
  for (uint16_t& v : pixels) v = in.Next<uint16_t>();
  std::vector<uint8_t> bytes(size_t(lineBytes) * std::max(rows, 1));
  DisplaySampleCache cache = {};
  DisplayMapping mapping = {in.Next<int32_t>(), in.Next<int32_t>(), in.Next<int32_t>(),
                            in.Next<int32_t>(), in.Next<int32_t>(), nullptr};
  const uint8_t how = in.Next<uint8_t>();
  if (how & 1) mapping.cache = &cache;
  // The remainder keeps its sign, so methods run from 8 to 16: -7 gives 12 - 2 = 10.
  if (how & 2) mapping.method = 12 + mapping.method % 5;
  Map16To8(pixels.data(), bytes.data(), columns, rows, lineWidth, lineBytes, how & 4,
           how & 8 ? &mapping : nullptr);
  // With `how` = 9 this call meets the cache that the first call was given.
  Map16To8(pixels.data(), bytes.data(), columns, rows, lineWidth, lineBytes, how & 4,
           &mapping);  // a kept cache
  Create8BitImageFrom16Bit(pixels.data(), columns, rows, lineWidth, how & 4, &mapping, in.Next<uint32_t>());
  // `mapping` may point to the cache until the last call above, so its block is released only
  // here.
  DisposeMemory(cache.positions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser sets the thread core once per process, at the first input, and the
  // comma yields `true`.
  static const bool ready = (SetThreadCore(0), true);
  (void)ready;
  Input in(data, size);
  switch (in.Next<uint8_t>() % 3) {
    case 0:
      Paste(in);
      break;
    case 1:
      Extract(in);
      break;
    default:
      Map(in);
      break;
  }
  return 0;
}
