// Custom data: named byte strings kept by one extra-information object of the image.
#pragma once

#include <string>

#include "core/com/object.h"
#include "core/extrainfo/property_exchange.h"
#include "core/memory.h"
#include "qzocore/extra_info.hpp"

namespace qz {

inline constexpr GUID CLSID_CustomDataExtraInfo = {
    0xE5457396, 0x3480, 0x4DD0, {0x9C, 0xEA, 0x77, 0xB1, 0x79, 0x14, 0xEC, 0x41}};

// Answered only by the custom-data object of this library, which lets the image code reach its map.
inline constexpr GUID IID_CustomDataExtraInfo = {
    0x9F1C2A40, 0x6B3D, 0x4E8A, {0xA1, 0x57, 0x2C, 0x90, 0xD4, 0x6E, 0x13, 0xB8}};

// Keys and values hold any bytes; keys are ordered by their bytes, a prefix first.
using ByteString = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
using CustomDataMap = Map<ByteString, ByteString>;

// The most keys that the map holds.
inline constexpr size_t kMaxCustomKeys = 0x7FFFFFFF;

struct CustomDataExtraInfo : CQZOculonComObjectBase<CustomDataExtraInfo, CLSID_CustomDataExtraInfo>,
                             IImageExtraInfo,
                             IImageExtraInfo2 {
  HRESULT GetDisposeOnImageWrite(VARIANT_BOOL* dispose) override;
  HRESULT GetVersion(uint32_t* version, int32_t mode) override;
  HRESULT Load(Image* image, const uint8_t* data, uint32_t version, const uint8_t** end) override;
  HRESULT Save(Image* image, uint8_t* data, uint8_t** end) override;
  HRESULT GetSize(uint32_t* size, uint32_t mode) override;
  HRESULT GetPersistGroup(VARIANT_BOOL* second) override;
  HRESULT Clone(IImageExtraInfo** copy) override;
  HRESULT SetOwnerImage(Image* image) override;
  HRESULT QueryContentFlags(uint32_t* flags) override;
  HRESULT DropFlaggedContent(uint32_t flags) override;
  virtual ~CustomDataExtraInfo() = default;

  // The object has one count, whichever interface it is reached through.
  HRESULT QueryInterface(const GUID& interfaceId, void** result) override = 0;
  uint32_t AddRef() override = 0;
  uint32_t Release() override = 0;

  // Stores `value` under `key`; a new key beyond the limit is QZ_ERROR_CONTAINER_LIMIT_INT32.
  void Store(ByteString key, ByteString value);

  // Loads (merging into the map), saves or measures the map.
  void ExchangeProperties(Oculon::PropertyExchange& exchange);

  static std::span<const InterfaceEntry<CustomDataExtraInfo>> InterfaceMap() {
    static constexpr InterfaceEntry<CustomDataExtraInfo> map[] = {
        Implements<CustomDataExtraInfo, IImageExtraInfo>(IID_IImageExtraInfo),
        Implements<CustomDataExtraInfo, IImageExtraInfo2>(IID_IImageExtraInfo2),
        Implements<CustomDataExtraInfo, IImageExtraInfo>(IID_CustomDataExtraInfo)};
    return map;
  }

  CustomDataMap map;
};

// A new object with the count 0.
HRESULT NewCustomDataExtraInfo(CustomDataExtraInfo** object) noexcept;

// The image's custom-data object with a reference for the caller, or null. With `create`, a missing object
// is made and attached.
ComPtr<CustomDataExtraInfo> GetCustomDataExtraInfo(Image& image, bool create);

// After keys were stored: the custom data stays, even if the removal of its last key had marked it.
void KeepCustomData(Image& image);

// Registers, or revokes, the class factory of custom data.
HRESULT RegisterExtraInfoClassFactories(bool add) noexcept;

}  // namespace qz
