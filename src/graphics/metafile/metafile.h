// Metafiles: pictures kept as enhanced-metafile bytes, and drawn into a device context.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/byte_reader.h"
#include "graphics/device_context.h"
#include "graphics/metafile/emf_format.h"

namespace qz {

class Metafile {
 public:
  // Takes enhanced-metafile bytes with a sound header and record chain, or Windows-metafile bytes (with
  // or without the placeable header), which are converted. Other bytes give
  // QZ_ERROR_INVALID_METAFILE_HANDLE; a Windows metafile with a drawing record that cannot be converted
  // gives QZ_ERROR_UNSUPPORTED_FUNCTION.
  static Metafile FromBytes(ByteSpan bytes);
  // Enhanced-metafile bytes only.
  static Metafile FromEnhancedBytes(ByteSpan bytes);

  // The enhanced-metafile bytes, as they were given.
  std::span<const uint8_t> bytes() const { return bytes_; }
  const emf::Header& header() const { return header_; }

  // Whether every record can be drawn; a metafile that holds gradients, regions, pattern brushes and the
  // like is kept and saved, but not drawn.
  bool drawable() const { return drawable_; }

  // Plays the picture into `rect` (logical units of `dc`), its frame filling the rectangle. The context's
  // state is as before afterwards. A metafile that is not drawable gives QZ_ERROR_UNSUPPORTED_FUNCTION and
  // draws nothing.
  void Play(DeviceContext& dc, const QzRect& rect) const;

  // Calls `visit(type, payload)` for each record, the header and the end included.
  template <class Visit>
  void ForEachRecord(Visit&& visit) const {
    ByteReader reader(bytes_);
    while (!reader.atEnd()) {
      const auto type = reader.Read<uint32_t>();
      const auto size = reader.Read<uint32_t>();
      visit(type, reader.TakeReader(size - 8));
    }
  }

 private:
  std::vector<uint8_t> bytes_;
  emf::Header header_{};
  bool drawable_ = true;
};

// Windows-metafile bytes, the placeable header included or not, as enhanced-metafile bytes.
std::vector<uint8_t> ConvertWindowsMetafile(ByteSpan bytes);
bool LooksLikeWindowsMetafile(ByteSpan bytes);

}  // namespace qz
