#pragma once

#include "core/image/resize.h"
#include "core/memory.h"

namespace qz {

// A caller's buffer to make an image over.
struct ExternalBuffer {
  void* address = nullptr;  // null lets the image allocate its own
  bool align = false;       // lay the lines out as in a buffer of the library's
  int32_t lineWidth = 0;    // without `align`: the pixels from line to line; 0 pads them as usual
};

struct ImageOptions {
  const char* name = nullptr;
  Growth growth = Growth::kPlain;
  ExternalBuffer external = {};
};

// An image record that owns all that it points to, except an external buffer.
class OwnedImage : public Image {
 public:
  OwnedImage(const ImageShape& shape, const ImageOptions& options);
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage();

 private:
  void UseExternalBuffer(const ImageShape& shape, const ExternalBuffer& external);
  void GiveUpBuffer();

  Block<char> ownName_;
  ImageAttributes ownAttributes_{};
};

}  // namespace qz
