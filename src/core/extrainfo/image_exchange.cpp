// A whole image through one property exchange: shape, custom data, pixels, both blobs, attributes.
#include <array>

#include "core/extrainfo/blobs.h"
#include "core/extrainfo/byte_arrays.h"
#include "core/extrainfo/custom_data.h"
#include "core/extrainfo/property_exchange.h"
#include "core/guard.h"
#include "core/image/pixel_types.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"

namespace qz {
namespace {

using Oculon::PropertyExchange;

// Which parts travel; the loader must name the parts that the saver named.
struct Parts {
  bool pixels;      // pixels and attributes
  bool secondBlob;  // objects of the second persist group
  bool firstBlob;   // the others
  bool customData;
};

// The most that a block may hold.
constexpr uint64_t kMaxBlockSize = INT32_MAX;

// Size of the pixels without border or row padding: 4 by 3 pixels of 2 bytes give 24. The product
// saturates, so an absurd shape fails the later limit checks instead of wrapping to a small size.
uint64_t PackedSize(const ImageShape& shape) {
  return SaturatingMul(static_cast<uint64_t>(std::max(shape.width, 0)),
                       static_cast<uint64_t>(std::max(shape.height, 0)), BytesPerPixel(shape.type));
}

void ExchangeShape(ImageShape& shape, PropertyExchange& exchange) {
  // The type travels through a 32-bit variable, so its stored width does not depend on that of
  // ImageType.
  uint32_t type = shape.type;
  exchange.Exchange32(&type);
  exchange.Exchange32(&shape.width);
  exchange.Exchange32(&shape.height);
  exchange.Exchange32(&shape.border);
  shape.type = static_cast<ImageType>(type);
}

void CopyPackedOut(const Image& image, uint8_t* out) {
  if (!image.pixels) return;
  const PixelView<const uint8_t> rows = BytesOf(image);
  // Row by row, as the block holds the rows end to end while those of the image may lie further
  // apart.
  for (int y = 0; y < rows.height(); ++y) out = std::ranges::copy(rows.row(y), out).out;
}

void CopyPackedIn(const uint8_t* in, Image& image) {
  if (!image.pixels) return;
  const PixelView<uint8_t> rows = BytesOf(image);
  for (int y = 0; y < rows.height(); ++y) {
    in = std::ranges::copy_n(in, static_cast<ptrdiff_t>(rows.row(y).size()), rows.row(y).begin()).in;
  }
}

// Serves saving and sizing alike. The block holds pixels, second blob and first blob: with 24, 10
// and 6 bytes, the size field says 40 and the blobs start at offsets 24 and 34. All sizes must be
// known first, since the size field precedes the block.
void SaveImage(Image& image, const Parts& parts, PropertyExchange& exchange) {
  ImageShape shape = ShapeOf(image);
  if (parts.pixels) ExchangeShape(shape, exchange);

  ComPtr<CustomDataExtraInfo> customData;
  if (parts.customData) customData = GetCustomDataExtraInfo(image, false);
  // Exchanged even if custom data was not asked for, because the loader reads this byte whatever
  // its parts are.
  uint8_t hasCustomData = customData ? 1 : 0;
  exchange.Exchange8(&hasCustomData);
  if (customData) customData->ExchangeProperties(exchange);

  const uint64_t pixelBytes = parts.pixels ? PackedSize(shape) : 0;
  BlobPlan second, first;
  if (parts.secondBlob) second = SizeExtraInfoBlob(image, PersistGroup::kSecond, 1);
  if (parts.firstBlob) first = SizeExtraInfoBlob(image, PersistGroup::kFirst, 1);
  const uint64_t total = SaturatingAdd(pixelBytes, second.size, first.size);
  // ReserveBytes takes a signed 32-bit count, so a larger total could not be reserved.
  if (total > kMaxBlockSize) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  uint32_t blockSize = static_cast<uint32_t>(total);
  exchange.Exchange32(&blockSize);

  uint8_t* block = exchange.ReserveBytes(static_cast<int32_t>(blockSize));
  // Ends the reservation on every way out, including a throw while the block is being filled.
  struct EndReservation {
    PropertyExchange& exchange;
    const uint8_t* end;
    ~EndReservation() { exchange.EndReserve(end); }
  } reservation{exchange, block ? block + blockSize : nullptr};
  if (!block) return;  // sizing
  if (parts.pixels) CopyPackedOut(image, block);
  uint8_t* end = WriteExtraInfoBlob(image, PersistGroup::kSecond, second, block + pixelBytes);
  end = WriteExtraInfoBlob(image, PersistGroup::kFirst, first, end);
  // The size field has already gone out, so the blobs must fill exactly what was planned.
  if (end != block + blockSize) throw QZ_ERROR_SYSTEM;
}

void LoadImage(Image& image, const Parts& parts, uint32_t capacity, PropertyExchange& exchange) {
  if (parts.pixels) {
    ImageShape shape;
    ExchangeShape(shape, exchange);
    // PackedSize treats a negative side as 0, so such a shape would pass the check on stored
    // bytes.
    if (shape.width < 0 || shape.height < 0 || shape.border < 0) throw QZ_ERROR_DATA_CORRUPTED;
    // Must come before PackedSize, which looks up the pixel size by type.
    RequireValidImageType(shape.type);
    // The pixels follow, so they must be there before anything is allocated for them.
    RequireStoredBytes(exchange, PackedSize(shape));
    Reshape(image, shape, GrowthOf(capacity != QZ_IMAGE_NOT_GREEDY));
  }

  uint8_t hasCustomData = 0;
  exchange.Exchange8(&hasCustomData);
  if (hasCustomData == 1) {
    GetCustomDataExtraInfo(image, true)->ExchangeProperties(exchange);
    KeepCustomData(image);
  }

  uint32_t blockSize = 0;
  exchange.Exchange32(&blockSize);
  // Keeps the cast to a signed count below from turning negative.
  if (blockSize > kMaxBlockSize) throw QZ_ERROR_DATA_CORRUPTED;
  const uint8_t* block = exchange.ReserveBytes(static_cast<int32_t>(blockSize));
  struct EndReservation {
    PropertyExchange& exchange;
    const uint8_t* end;
    ~EndReservation() { exchange.EndReserve(end); }
  } reservation{exchange, block + blockSize};

  ByteReader reader(ByteSpan(block, blockSize));
  // The size comes from the image as reshaped above, so the bytes taken are those that the rows
  // will consume.
  if (parts.pixels) CopyPackedIn(reader.Take(PackedSize(ShapeOf(image))).data(), image);
  // Either blob may be absent, so the loop ends with the data or after two. Each load returns
  // where its blob ended, which is where the next one starts.
  for (int blob = 0; blob < 2 && !reader.atEnd(); ++blob) {
    const uint8_t* end = LoadExtraInfoBlob(image, reader.rest());
    reader.Skip(static_cast<size_t>(end - reader.rest().data()));
  }
}

// The order of the calls is the stored format: version, capacity, contents, then attributes. A
// change for one direction must be made for the other.
void ExchangeImage(Image& image, const Parts& parts, PropertyExchange& exchange) {
  const Oculon::ExchangeVersionScope scope(Oculon::kOculonExchangeVersion, QZ_ERROR_DATA_TOO_NEW, exchange);
  // Checked before the shape is read, since loading may reshape the image and its external buffers
  // cannot be resized.
  if (exchange.IsLoading() && image.externalBufferCount > 0) throw QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER;

  // Loaded, the capacity only says whether the image is greedy.
  uint32_t capacity = image.capacity;
  if (parts.pixels) exchange.Exchange32(&capacity);

  // A sizing exchange is not loading either, so it takes the saving path.
  if (exchange.IsLoading()) {
    LoadImage(image, parts, capacity, exchange);
  } else {
    SaveImage(image, parts, exchange);
  }

  if (!parts.pixels) return;
  exchange.Exchange32(&image.infoWord);
  exchange.Exchange32(&image.offsetX);
  exchange.Exchange32(&image.offsetY);
  exchange.Exchange32(&image.infoFactorX);
  exchange.Exchange32(&image.infoFactorY);
  exchange.Exchange32(&image.molestationFlags);
  // The attributes carry a version of their own. This scope is destroyed before the outer one, so
  // the versions are restored in reverse order.
  const Oculon::ExchangeVersionScope attributes(Oculon::kOculonExchangeVersion, QZ_ERROR_DATA_TOO_NEW,
                                                exchange);
  exchange.Exchange32(&image.attributes->bitDepth);
}

Parts PartsOf(const uint8_t* selector) {
  // Reads four bytes, in the field order of Parts, and only the value 1 selects a part: 1, 0, 1, 0
  // means pixels and the first blob.
  return {selector[0] == 1, selector[1] == 1, selector[2] == 1, selector[3] == 1};
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t DoImagePropertyExchange(Image* image, QzPropertyExchange* exchange) {
  return Guarded([&] { ExchangeImage(Required(image), Parts{true, true, true, true}, Required(exchange)); });
}

int32_t DoImagePropertyExchangeParam(Image* image, const uint8_t* parts, QzPropertyExchange* exchange) {
  return Guarded([&] { ExchangeImage(Required(image), PartsOf(NonNull(parts)), Required(exchange)); });
}
