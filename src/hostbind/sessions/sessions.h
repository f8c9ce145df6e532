// Host sessions of images: a cookie of the host names an image, and the library remembers the cookies of
// images disposed of lately.
#pragma once

#include <cstdint>

#include "qzocore/host.h"

namespace qz {

struct Resolution {
  Image* image;
  int32_t status;  // QZ_ERROR_NOT_INITIALIZED for a host without sessions
};

// The image of a host value. For the cookie of a recently disposed image that is a marker which no lock
// accepts; for an unknown cookie the value's own image field, with QZ_ERROR_NOT_AN_IMAGE.
Resolution ResolveHostImage(const QzHostImage& value);

// The image that the cookie of a recently disposed image resolves to.
bool IsDisposedImageMarker(const Image* image);

// Registers `image` as a session under the host string `name`; the value and the image receive the cookie.
void RegisterHostImage(QzHostImage& value, QzHostHandle name, Image* image);

// Ends the session of the cookie at `cookie`, remembering its name.
void UnregisterHostImage(uint64_t* cookie);

// Ends every session registered for an image that is being destroyed.
void UnregisterDisposedImage(const Image& image);

// Stores the image of session `cookie` if the host has it under a name that `name` begins with.
void FindUnflattenDestination(uint64_t cookie, const char* name, Image** image);

// Forgets every remembered name and live session, without giving the handles back: the host may be gone.
void ReleaseDisposedSessions() noexcept;

}  // namespace qz
