/*
 * Makes, finds and disposes of images. Most makers enter the image in the object registry under a
 * public or private tag, while unlockable images stay outside it and fake ones are mere records
 * over a caller's pixels. A request by name first looks for an image to reshape under an exclusive
 * lock, and makes a new one if that yields none. Registered and unlockable images are disposed of
 * by different functions, so an image has to go back the way it came.
 */
#include "core/image/lifecycle.h"

#include <array>

#include "core/array.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/canvases.h"
#include "core/image/pixel_types.h"
#include "core/locks/object_locks.h"
#include "core/locks/thread_safe_object.h"
#include "sbk/scope_exit.h"
#include "sbk/text.h"

namespace qz {
namespace {

// An image that the registry can lock. `writeHolds` counts nested exclusive holds, so marked extra
// information stays until the last one ends. The canvases are told at every exclusive unlock,
// inner ones included.
class RegisteredImage final : public ThreadSafeObject<OwnedImage, QZ_ERROR_NOT_AN_IMAGE> {
 public:
  using ThreadSafeObject::ThreadSafeObject;

  void OnWriteLock() override { ++writeHolds; }

  void OnWriteUnlock() override {
    if (writeHolds > 0 && --writeHolds == 0) DisposeMarkedExtraInfo(*this);
    NotifyCanvases(*this);
  }
};

// Has no lock hooks and is not registered, so `IsImage` does not know it and the searches here do
// not find it.
struct UnlockableImage final : OwnedImage, Allocated {
  using OwnedImage::OwnedImage;
};

// Shared by all fake images. The flag keeps a resize from freeing the caller's pixels.
constinit ImageAttributes fakeAttributes = [] {
  ImageAttributes attributes{};
  attributes.callersBuffer = 1;
  return attributes;
}();

ThreadSafeObjectTag TagOf(Visibility visibility) {
  return visibility == Visibility::kPublic ? PublicImageTag : PrivateImageTag;
}

// In every locale alike: ASCII letters without case, other bytes as they are.
bool IsCalled(const Image& image, const char* name) {
  return image.name && sbk::CompareStringNoCase(image.name, name) == 0;
}

Image* FindImage(Visibility visibility, const auto& accept) {
  return static_cast<Image*>(FindObject(
      TagOf(visibility), [&](void* object) { return accept(*static_cast<const Image*>(object)); }));
}

// Reshapes the image called `name` and leaves it held. Null if there is none, or if it went before the lock
// came. The image may be another module's: a request that would leave it without pixels is refused first.
Image* ReuseNamedImage(Visibility visibility, const ImageShape& shape, const char* name, Growth growth) {
  RequireValidImageType(shape.type);
  Image* image = FindImageByName(visibility, name);
  std::array set{Exclusive(image, TagOf(visibility))};
  // The search leaves the image unlocked, so another thread may dispose of it before this point. A
  // failed lock therefore counts as not found, and the callers make a new image.
  if (!image || StatusOf([&] { LockSet(set); }) != QZ_OK) return nullptr;
  // Gives the lock back when the name no longer fits or `Reshape` throws. On success it is
  // dismissed, and the hold passes to the caller.
  ScopeExit unlock([&] { UnlockSet(set); });
  // Asked again under the lock, because the image at this address may have changed since the
  // search.
  if (!IsCalled(*image, name)) return nullptr;
  Reshape(*image, shape, growth);
  unlock.Dismiss();
  return image;
}

std::unique_ptr<UnlockableImage> MakeUnlockableImage(const ImageShape& shape) {
  return std::make_unique<UnlockableImage>(shape, ImageOptions{});
}

QzImageInfo InfoOf(const Image& image) {
  QzImageInfo info = {{},
                      image.pixelType,
                      static_cast<uint32_t>(image.width),
                      static_cast<uint32_t>(image.height),
                      ImageSpace(image)};
  // `info` starts zeroed and its last byte is never written, so a name that is too long is cut but
  // still ends in a null character.
  if (image.name) std::string_view(image.name).copy(info.name, sizeof info.name - 1);
  return info;
}

// The body of an export that makes an image.
int32_t Deliver(Image** image, const auto& make) {
  return Guarded([&] {
    // Checks the address before anything is made, and leaves null there if `make` throws.
    Required(image) = nullptr;
    *image = make();
  });
}

}  // namespace

// The addresses of these two functions are the tags that tell public images from private ones, so
// they must remain two functions.
KPLIBError_enum PublicImageTag() { return QZ_ERROR_NOT_AN_IMAGE; }
KPLIBError_enum PrivateImageTag() { return QZ_ERROR_UNSUPPORTED_ACTION; }

AutoKPImage MakeImage(const ImageShape& shape, const ImageOptions& options) {
  return AutoKPImage(Register(std::make_unique<RegisteredImage>(shape, options), PrivateImageTag));
}

AutoKPImage MakePublicImage(const ImageShape& shape, const ImageOptions& options) {
  auto image = std::make_unique<RegisteredImage>(shape, options);
  // The image is registered as already held, so its first hold is counted by hand. Otherwise the
  // matching unlock would find a count of 0 and leave marked extra information in place. Counting
  // comes before registration, after which other threads can find the image.
  image->OnWriteLock();
  return AutoKPImage(Register(std::move(image), PublicImageTag, Registration::kHeldExclusively));
}

Image& ObtainHeldNamedImage(Visibility visibility, const ImageShape& shape, const char* name, Growth growth) {
  if (Image* found = ReuseNamedImage(visibility, shape, name, growth)) return *found;
  auto image = std::make_unique<RegisteredImage>(shape, ImageOptions{.name = name, .growth = growth});
  image->OnWriteLock();
  return *Register(std::move(image), TagOf(visibility), Registration::kHeldExclusively);
}

AutoKPImage MakeImageLike(const Image& model) {
  // Owned from here on, so the new image is disposed of if copying the attributes throws.
  AutoKPImage image = MakeImage(ShapeOf(model));
  CopyImageAttributes(model, *image);
  return image;
}

Image& ObtainNamedImage(Visibility visibility, const ImageShape& shape, const char* name, Growth growth) {
  // A found image comes back with an exclusive hold, whether public or private. A new one has such
  // a hold only if it is public; `ObtainHeldNamedImage` gives one in all cases.
  if (Image* found = ReuseNamedImage(visibility, shape, name, growth)) return *found;
  const auto make = visibility == Visibility::kPublic ? MakePublicImage : MakeImage;
  return *make(shape, {.name = name, .growth = growth}).release();
}

Image* FindImageByName(Visibility visibility, const char* name) {
  // A null name matches nothing, so a request by name that passes null makes a new image without a
  // name.
  return name ? FindImage(visibility, [&](const Image& image) { return IsCalled(image, name); }) : nullptr;
}

Image DescribePixels(void* pixels, ImageType type, int32_t width, int32_t height, uint32_t flags) {
  // The record owns nothing, so the pixels must outlive it. The line width equals the width, which
  // means that rows have to follow each other without padding.
  Image record{};
  record.infoFactorX = record.infoFactorY = 1;
  record.pixelType = type;
  record.width = record.lineWidth = width;
  record.height = height;
  record.buffer = record.pixels = pixels;
  record.molestationFlags = flags | QZ_IMAGE_FLAG_FAKE;
  record.attributes = &fakeAttributes;
  return record;
}

}  // namespace qz

using namespace qz;

int32_t NewImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border) {
  return Deliver(image, [&] { return MakeImage({type, width, height, border}).release(); });
}

int32_t NewGreedyImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border) {
  return Deliver(image, [&] {
    return MakeImage({type, width, height, border}, {.growth = Growth::kGreedy}).release();
  });
}

int32_t NewExternalImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border,
                         void* buffer, int32_t align) {
  return Deliver(image, [&] {
    // A null buffer gives an ordinary image with memory of its own. No line width is passed on, so
    // lines that are not to be aligned still get the padded width.
    return MakeImage({type, width, height, border}, {.external = {buffer, align != 0}}).release();
  });
}

int32_t NewPublicImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border) {
  // The image is handed over with its exclusive hold, which the caller has to give back.
  return Deliver(image, [&] { return MakePublicImage({type, width, height, border}).release(); });
}

int32_t NewUnlockableImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border) {
  return Deliver(image, [&] { return MakeUnlockableImage({type, width, height, border}).release(); });
}

int32_t NewImageFromModel(Image** image, const Image* model) {
  return Deliver(image, [&] { return MakeImageLike(Required(model)).release(); });
}

int32_t NewUnlockableImageFromModel(Image** image, const Image* model) {
  return Deliver(image, [&] {
    // `Required` checks `model` here, before the plain dereference below.
    auto made = MakeUnlockableImage(ShapeOf(Required(model)));
    CopyImageAttributes(*model, *made);
    return made.release();
  });
}

int32_t NewNamedImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border,
                      const char* name, uint32_t greedy) {
  return Deliver(image, [&] {
    return &ObtainNamedImage(Visibility::kPublic, {type, width, height, border}, name, GrowthOf(greedy));
  });
}

int32_t NewPrivateNamedImage(Image** image, ImageType type, int32_t width, int32_t height, int32_t border,
                             const char* name, uint32_t greedy) {
  return Deliver(image, [&] {
    return &ObtainNamedImage(Visibility::kPrivate, {type, width, height, border}, name, GrowthOf(greedy));
  });
}

int32_t FakeImage(Image* record, void* pixels, ImageType type, uint32_t width, uint32_t height,
                  uint32_t flags) {
  return Guarded([&] {
    // The record stores signed sides: a width of 2,147,483,648 would turn negative, so it is
    // refused.
    Required(record) =
        DescribePixels(pixels, type, CheckedCast<int32_t>(width, QZ_ERROR_CONTAINER_LIMIT_INT32),
                       CheckedCast<int32_t>(height, QZ_ERROR_CONTAINER_LIMIT_INT32), flags);
  });
}

int32_t DisposeImage(Image* image) { return DestroyThreadSafeObject(image); }

int32_t DisposeUnlockableImage(Image* image) {
  // The cast names the type that `MakeUnlockableImage` made, so that the image's own destructor
  // runs. A registered image must not come here, and null does nothing.
  return Guarded([&] { delete static_cast<UnlockableImage*>(image); });
}

// Private images have another tag and are not asked for here.
int32_t DisposeAllImages() { return DestroyAllThreadSafeObjects(PublicImageTag); }

Image* FindPublicImageByName(const char* name) {
  return GuardedOr(nullptr, [&] { return FindImageByName(Visibility::kPublic, name); });
}

Image* FindPrivateImageByName(const char* name) {
  return GuardedOr(nullptr, [&] { return FindImageByName(Visibility::kPrivate, name); });
}

int32_t GetImageByBuffer(const void* address, Image** image) {
  return Deliver(image, [&] {
    // The address is compared with that of pixel (0, 0), which a border or alignment can move away
    // from the start of the buffer.
    return NonNull(
        FindImage(Visibility::kPublic, [&](const Image& candidate) { return candidate.pixels == address; }),
        QZ_ERROR_NOT_AN_IMAGE);
  });
}

int32_t IsImage(const void* pointer) {
  return IsRegistered(pointer, PublicImageTag) || IsRegistered(pointer, PrivateImageTag);
}

int32_t GetAllImageInfo(Array1D_struct* array) {
  return Guarded([&] {
    Vector<QzImageInfo> infos;
    // Accepts no image, so that the search runs through all public ones while their descriptions
    // are collected.
    FindImage(Visibility::kPublic, [&](const Image& image) {
      infos.push_back(InfoOf(image));
      return false;
    });
    AssignArray<QzImageInfo>(Required(array, QZ_ERROR_MEMORY), infos);
  });
}

ThreadSafeObjectTag GetImageThreadSafeObjectId() { return PublicImageTag; }
