#include <cstring>
#include <string_view>

#include "core/extrainfo/chain.h"
#include "core/extrainfo/custom_data.h"
#include "core/guard.h"
#include "qzocore/custom_data.h"

namespace qz {
namespace {

constexpr size_t kMaxKeyLength = 79;

bool IsKeyByte(uint8_t byte) { return (byte >= 32 && byte <= 126) || byte >= 161; }

ByteString ValidKey(const char* key) {
  const std::string_view text(NonNull(key, QZ_ERROR_INVALID_CUSTOM_DATA_KEY));
  if (text.empty() || text.size() > kMaxKeyLength) throw QZ_ERROR_INVALID_CUSTOM_DATA_KEY;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    const bool blank = byte == ' ';
    if (!IsKeyByte(byte) || (blank && (i == 0 || i + 1 == text.size() || text[i - 1] == ' '))) {
      throw QZ_ERROR_INVALID_CUSTOM_DATA_KEY;
    }
  }
  return ByteString(text);
}

// The value stored under `key`; a missing key or custom data is QZ_ERROR_KEY_NOT_FOUND.
const ByteString& ValueOf(const CustomDataExtraInfo* customData, const char* key) {
  if (!customData) throw QZ_ERROR_KEY_NOT_FOUND;
  const auto found = customData->map.find(std::string_view(NonNull(key, QZ_ERROR_KEY_NOT_FOUND)));
  if (found == customData->map.end()) throw QZ_ERROR_KEY_NOT_FOUND;
  return found->second;
}

void WriteValue(Image& image, const char* key, const void* data, uint32_t size) {
  ByteString validKey = ValidKey(key);
  if (size == 0) throw QZ_ERROR_SIZE_OUT_OF_RANGE;
  ByteString value(static_cast<const char*>(NonNull(data)), size);
  GetCustomDataExtraInfo(image, true)->Store(std::move(validKey), std::move(value));
  KeepCustomData(image);
}

void ReadValue(Image& image, const char* key, void*& data, uint32_t& size) {
  const ComPtr<CustomDataExtraInfo> customData = GetCustomDataExtraInfo(image, false);
  const ByteString& value = ValueOf(customData.get(), key);
  Block<char> copy = AllocateBlock<char>(value.size());
  std::memcpy(copy.get(), value.data(), value.size());
  size = static_cast<uint32_t>(value.size());
  data = copy.release();
}

void RemoveKey(Image& image, const char* key) {
  const ComPtr<CustomDataExtraInfo> customData = GetCustomDataExtraInfo(image, false);
  ValueOf(customData.get(), key);
  customData->map.erase(customData->map.find(std::string_view(key)));
  if (customData->map.empty()) ThrowIfFailed(RemoveOculonInfo2(&image, QZ_INFO_FLAG_CUSTOM_DATA));
}

struct KeyArray {
  Block<char*> keys;
  uint32_t made = 0;

  ~KeyArray() {
    if (keys) DisposeKeys(keys.release(), made);
  }
};

void ListKeys(Image& image, char**& keys, uint32_t& count) {
  const ComPtr<CustomDataExtraInfo> customData = GetCustomDataExtraInfo(image, false);
  const size_t total = customData ? customData->map.size() : 0;
  KeyArray list{AllocateBlock<char*>(total)};
  if (customData) {
    for (const auto& [key, value] : customData->map) list.keys[list.made++] = DuplicateString(key).release();
  }
  count = list.made;
  keys = list.keys.release();
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t WriteCustomData(Image* image, const char* key, const void* data, uint32_t size) {
  return Guarded([&] { WriteValue(Required(image), key, data, size); });
}

int32_t ReadCustomData(Image* image, const char* key, void** data, uint32_t* size) {
  return Guarded([&] {
    void*& outData = Required(data);
    uint32_t& outSize = Required(size);
    outData = nullptr;
    outSize = 0;
    ReadValue(Required(image), key, outData, outSize);
  });
}

int32_t RemoveCustomData(Image* image, const char* key) {
  return Guarded([&] { RemoveKey(Required(image), key); });
}

int32_t EnumerateCustomKeys(Image* image, char*** keys, uint32_t* count) {
  return Guarded([&] {
    char**& outKeys = Required(keys);
    uint32_t& outCount = Required(count);
    outKeys = nullptr;
    outCount = 0;
    ListKeys(Required(image), outKeys, outCount);
  });
}

int32_t DisposeKeys(char** keys, uint32_t count) {
  if (keys) {
    for (uint32_t i = 0; i < count; ++i) DisposeMemory(keys[i]);
  }
  DisposeMemory(keys);
  return QZ_OK;
}
