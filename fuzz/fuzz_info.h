// What both extra-information fuzz targets share: a small class of extra information in the places of the
// overlays (second blob) and of calibration (first blob), and an allocator that refuses huge blocks.
//
// The class loads through the bounded interface, as the overlay object does: a u32 length, then that many
// bytes of text. Where the library has registered its own overlay class already, that one keeps its place
// and is what the targets reach.
#pragma once

#include <cstdlib>
#include <cstring>

#include "core/byte_reader.h"
#include "core/com/class_factory.h"
#include "core/extrainfo/blobs.h"
#include "core/extrainfo/custom_data.h"
#include "core/guard.h"
#include "core/memory.h"
#include "qzocore/qzocore.h"

namespace qz::fuzz {

template <VARIANT_BOOL kGroup>
struct TextInfo : CQZOculonComObjectBase<TextInfo<kGroup>, CLSID_ImOverlayExtraInfo>,
                  IImageExtraInfo,
                  IImageExtraInfo2,
                  IBoundedExtraInfoLoad {
  virtual ~TextInfo() = default;

  HRESULT GetDisposeOnImageWrite(VARIANT_BOOL* dispose) override {
    *dispose = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetVersion(uint32_t* version, int32_t) override {
    *version = 1;
    return S_OK;
  }
  // Only the bounded load may read outside bytes.
  HRESULT Load(Image*, const uint8_t*, uint32_t, const uint8_t**) override { return E_NOTIMPL; }
  HRESULT LoadBounded(Image*, const uint8_t* data, uint64_t size, uint32_t version,
                      const uint8_t** end) override {
    if (version != 1) return E_FAIL;
    return StatusOf([&] {
      ByteReader reader(ByteSpan(data, size));
      const uint32_t length = reader.Read<uint32_t>();
      text.assign(reinterpret_cast<const char*>(reader.Take(length).data()), length);
      *end = data + reader.position();
    });
  }
  HRESULT Save(Image*, uint8_t* data, uint8_t** end) override {
    const auto length = static_cast<uint32_t>(text.size());
    std::memcpy(data, &length, sizeof length);
    std::memcpy(data + sizeof length, text.data(), length);
    *end = data + sizeof length + length;
    return S_OK;
  }
  HRESULT GetSize(uint32_t* size, uint32_t) override {
    *size = text.empty() ? 0 : static_cast<uint32_t>(sizeof(uint32_t) + text.size());
    return S_OK;
  }
  HRESULT GetPersistGroup(VARIANT_BOOL* second) override {
    *second = kGroup;
    return S_OK;
  }
  HRESULT Clone(IImageExtraInfo** copy) override {
    const HRESULT made =
        CreateInstanceOf<TextInfo>(nullptr, IID_IImageExtraInfo, reinterpret_cast<void**>(copy));
    if (made == S_OK) static_cast<TextInfo*>(*copy)->text = text;
    return made;
  }
  HRESULT SetOwnerImage(Image*) override { return S_OK; }
  HRESULT QueryContentFlags(uint32_t* flags) override {
    if (!text.empty()) *flags |= 0x100;
    return S_OK;
  }
  HRESULT DropFlaggedContent(uint32_t flags) override {
    if (flags & 0x100) text.clear();
    return S_OK;
  }
  HRESULT QueryInterface(const GUID& interfaceId, void** result) override = 0;
  uint32_t AddRef() override = 0;
  uint32_t Release() override = 0;

  static std::span<const InterfaceEntry<TextInfo>> InterfaceMap() {
    static constexpr InterfaceEntry<TextInfo> map[] = {
        Implements<TextInfo, IImageExtraInfo>(IID_IImageExtraInfo),
        Implements<TextInfo, IImageExtraInfo2>(IID_IImageExtraInfo2),
        Implements<TextInfo, IBoundedExtraInfoLoad>(IID_IBoundedExtraInfoLoad)};
    return map;
  }

  ByteString text;
};

// A stored size may ask for up to 2 GB; more than this is refused as lack of memory.
inline constexpr size_t kLargestBlock = size_t{64} << 20;

inline void* CappedAllocate(size_t size) { return size > kLargestBlock ? nullptr : std::malloc(size); }
inline void* CappedResize(void* block, size_t size) {
  return size > kLargestBlock ? nullptr : std::realloc(block, size);
}

// Once per process: the stand-in classes and the capped allocator.
inline void PrepareExtraInfoClasses() {
  static const bool prepared = [] {
    InstallAllocatorHooks({CappedAllocate, CappedResize, std::free});
    RegisterClassFactory(CLSID_ImOverlayExtraInfo, &CreateInstanceOf<TextInfo<VARIANT_TRUE>>);
    RegisterClassFactory(CLSID_CalibrationExtraInfo, &CreateInstanceOf<TextInfo<VARIANT_FALSE>>);
    return true;
  }();
  (void)prepared;
}

}  // namespace qz::fuzz
