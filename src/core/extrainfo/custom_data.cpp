#include "core/extrainfo/custom_data.h"

#include "core/com/class_factory.h"
#include "core/extrainfo/byte_arrays.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"

namespace qz {
namespace {

constexpr uint32_t kCustomDataVersion = 0x71000;

// The bytes of a key or value: a u32 length, then the bytes.
void ExchangeString(ByteString& text, Oculon::PropertyExchange& exchange) {
  uint32_t length =
      exchange.IsLoading() ? 0 : CheckedCast<uint32_t>(text.size(), QZ_ERROR_CONTAINER_LIMIT_UINT32);
  exchange.Exchange32(&length);
  if (exchange.IsLoading()) {
    RequireStoredBytes(exchange, length);
    text.resize(length);
  }
  exchange.ExchangeBytes(text.data(), length);
}

}  // namespace

HRESULT CustomDataExtraInfo::GetDisposeOnImageWrite(VARIANT_BOOL* dispose) {
  if (!dispose) return E_POINTER;
  *dispose = VARIANT_FALSE;
  return S_OK;
}

HRESULT CustomDataExtraInfo::GetVersion(uint32_t* version, int32_t) {
  if (!version) return E_POINTER;
  *version = kCustomDataVersion;
  return S_OK;
}

// Custom data travels as text entries and in the image exchange, never in the blobs.
HRESULT CustomDataExtraInfo::Load(Image*, const uint8_t* data, uint32_t, const uint8_t** end) {
  if (!end) return E_POINTER;
  *end = data;
  return S_OK;
}

HRESULT CustomDataExtraInfo::Save(Image*, uint8_t* data, uint8_t** end) {
  if (!end) return E_POINTER;
  *end = data;
  return S_OK;
}

HRESULT CustomDataExtraInfo::GetSize(uint32_t* size, uint32_t) {
  if (!size) return E_POINTER;
  *size = 0;
  return S_OK;
}

HRESULT CustomDataExtraInfo::GetPersistGroup(VARIANT_BOOL* second) {
  if (!second) return E_POINTER;
  *second = VARIANT_TRUE;
  return S_OK;
}

HRESULT CustomDataExtraInfo::Clone(IImageExtraInfo** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  CustomDataExtraInfo* made;
  if (Failed(NewCustomDataExtraInfo(&made))) return E_OUTOFMEMORY;
  try {
    made->map = map;
  } catch (...) {
    delete made;
    return E_OUTOFMEMORY;
  }
  return made->QueryInterface(IID_IImageExtraInfo, reinterpret_cast<void**>(copy));
}

HRESULT CustomDataExtraInfo::SetOwnerImage(Image*) { return S_OK; }

HRESULT CustomDataExtraInfo::QueryContentFlags(uint32_t* flags) {
  if (!flags) return E_POINTER;
  if (!map.empty()) *flags |= QZ_INFO_FLAG_CUSTOM_DATA;
  return S_OK;
}

HRESULT CustomDataExtraInfo::DropFlaggedContent(uint32_t flags) {
  if (flags & QZ_INFO_FLAG_CUSTOM_DATA) map.clear();
  return S_OK;
}

void CustomDataExtraInfo::Store(ByteString key, ByteString value) {
  const auto found = map.find(key);
  if (found != map.end()) {
    found->second = std::move(value);
  } else {
    if (map.size() >= kMaxCustomKeys) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
    map.emplace(std::move(key), std::move(value));
  }
}

void CustomDataExtraInfo::ExchangeProperties(Oculon::PropertyExchange& exchange) {
  const Oculon::ExchangeVersionScope scope(Oculon::kOculonExchangeVersion, QZ_ERROR_DATA_TOO_NEW, exchange);
  uint32_t count = exchange.IsLoading() ? 0 : static_cast<uint32_t>(map.size());
  exchange.Exchange32(&count);
  if (exchange.IsLoading()) {
    // Each pair takes at least its two lengths.
    RequireStoredBytes(exchange, count, 8);
    for (uint32_t i = 0; i < count; ++i) {
      ByteString key, value;
      ExchangeString(key, exchange);
      ExchangeString(value, exchange);
      Store(std::move(key), std::move(value));
    }
  } else {
    for (auto& [key, value] : map) {
      ExchangeString(const_cast<ByteString&>(key), exchange);
      ExchangeString(value, exchange);
    }
  }
}

HRESULT NewCustomDataExtraInfo(CustomDataExtraInfo** object) noexcept {
  CQZComObject<CustomDataExtraInfo>* made;
  const HRESULT result = CQZComObject<CustomDataExtraInfo>::Create(&made);
  *object = made;
  return result;
}

ComPtr<CustomDataExtraInfo> GetCustomDataExtraInfo(Image& image, bool create) {
  if (const ImageExtraInfo611* entry = FindExtraInfoEntry(image, CLSID_CustomDataExtraInfo);
      entry && entry->object) {
    ComPtr<IImageExtraInfo> own;
    // An object that some module attached under this class id, but that is not ours, holds no custom data.
    if (!Failed(entry->object->QueryInterface(IID_CustomDataExtraInfo, own.OutVoid()))) {
      return ComPtr<CustomDataExtraInfo>(static_cast<CustomDataExtraInfo*>(own.Detach()));
    }
    if (!create) return {};
  }
  if (!create) return {};
  CustomDataExtraInfo* made;
  if (Failed(NewCustomDataExtraInfo(&made))) throw QZ_ERROR_OUT_OF_MEMORY;
  auto object = ComPtr<CustomDataExtraInfo>::Share(made);
  ThrowIfFailed(ImageExtraInfo611::SetExtraInfo(&image, CLSID_CustomDataExtraInfo, made));
  return object;
}

void KeepCustomData(Image& image) { SuspendDisposeOnImageWrite(image, CLSID_CustomDataExtraInfo); }

HRESULT RegisterExtraInfoClassFactories(bool add) noexcept {
  return add ? RegisterClassFactory(CLSID_CustomDataExtraInfo, &CreateInstanceOf<CustomDataExtraInfo>)
             : RevokeClassFactory(CLSID_CustomDataExtraInfo);
}

}  // namespace qz
