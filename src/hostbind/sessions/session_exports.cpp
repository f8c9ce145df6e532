/*
 * Converts between the host's image values, which carry a cookie, and image pointers or named
 * images. Reading goes through ResolveHostImage, whose status also tells an older host without
 * sessions from a newer one. Writing ends the value's earlier session and registers a new one.
 */
#include <cstring>

#include "hostbind/dual.h"
#include "hostbind/sessions/sessions.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/host.h"
#include "qzocore/image.h"

using namespace qz;

int32_t PX_PXDTToKPImage(const QzHostImage* value, Image** image) {
  return HostSide([&]() -> int32_t {
    Required(image);
    const Resolution resolved = ResolveHostImage(Required(value));
    *image = resolved.image;
    return resolved.status;
  });
}

int32_t PX_RegisterPXImage(QzHostImage* value, QzHostHandle name, Image* image) {
  return HostSide([&] {
    if (value) RegisterHostImage(*value, name, image);
  });
}

int32_t PX_UnregisterPXImage(uint64_t* cookie) {
  return HostSide([&] { UnregisterHostImage(cookie); });
}

int32_t SetUnflattenedImageDest(uint64_t cookie, const char* name, Image** image) {
  // The result does not tell whether a session matched; `*image` changes only on a match, so the
  // caller must set it beforehand.
  if (InHostEnvironment() && image) StatusOf([&] { FindUnflattenDestination(cookie, name, image); });
  return QZ_OK;
}

// An older host keeps the image's name in the value, where a newer one keeps the cookie.
int32_t PX_PXDTToImage(QzNamedImage* named, QzHostImage* value) {
  PX_SetThreadCore(1);
  return Guarded([&]() -> int32_t {
    Required(named);
    const Resolution resolved = ResolveHostImage(Required(value));
    switch (resolved.status) {
      case QZ_OK: {
        named->image = resolved.image;
        // QZ_OK also comes with a null image or the marker of a disposed one, so the name is read
        // only after this test.
        if (IsImage(resolved.image) != 1) return QZ_OK;
        const char* name = resolved.image->name;
        return PX_SetString_v2(&named->name, name, name ? static_cast<uint32_t>(std::strlen(name)) : 0);
      }
      case QZ_ERROR_NOT_INITIALIZED:
        named->image = resolved.image;
        // Here the cookie field holds a string handle. If it is null, the copy leaves
        // `named->name` unchanged.
        return PX_StringCopy_v2(&named->name, reinterpret_cast<QzHostHandle>(value->cookie));
      default:
        // Unlike PX_PXDTToKPImage, this does not pass on the pointer of an unknown cookie.
        named->image = nullptr;
        return resolved.status;
    }
  });
}

int32_t PX_ImageToPXDT(QzNamedImage* named, QzHostImage* value) {
  PX_SetThreadCore(1);
  return Guarded([&]() -> int32_t {
    Required(value);
    if (ResolveHostImage(*value).status == QZ_ERROR_NOT_INITIALIZED) {
      const int32_t status =
          PX_StringCopy_v2(reinterpret_cast<QzHostHandle*>(&value->cookie), named ? named->name : nullptr);
      value->image = named ? named->image : nullptr;
      return status;
    }
    if (!named || !named->image) {
      // ResolveHostImage reads a zero cookie without a session as a null image with QZ_OK.
      value->cookie = 0;
      return QZ_OK;
    }
    // Must come first, since registering overwrites the cookie and the earlier session could no
    // longer be named.
    UnregisterHostImage(&value->cookie);
    RegisterHostImage(*value, named->name, named->image);
    return QZ_OK;
  });
}
