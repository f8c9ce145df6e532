// An extra-information class for tests: a text saved as a u32 length and its bytes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/com/class_factory.h"
#include "core/extrainfo/custom_data.h"
#include "qzocore/extra_info.hpp"
#include "qzocore/qzocore.h"

namespace qz::test {

inline constexpr GUID kTestInfoClass = {
    0x5D1E0A77, 0x2B4C, 0x4F10, {0x9A, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
inline constexpr GUID kUnregisteredClass = {0x0BADC1A5, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

inline std::atomic<int> liveTestInfos{0};
inline std::atomic<int> testInfoLoads{0};

constexpr uint32_t kTestInfoVersion = 0x1234;
constexpr uint32_t kTestInfoFlag = 0x100;

template <VARIANT_BOOL group>
struct TestInfo : CQZOculonComObjectBase<TestInfo<group>, kTestInfoClass>, IImageExtraInfo, IImageExtraInfo2 {
  TestInfo() { ++liveTestInfos; }
  virtual ~TestInfo() { --liveTestInfos; }

  HRESULT GetDisposeOnImageWrite(VARIANT_BOOL* dispose) override {
    *dispose = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetVersion(uint32_t* version, int32_t mode) override {
    *version = mode == 1 ? kTestInfoVersion : 0x2000;
    return S_OK;
  }
  HRESULT Load(Image*, const uint8_t* data, uint32_t version, const uint8_t** end) override {
    ++testInfoLoads;
    if (version != kTestInfoVersion) return E_FAIL;
    uint32_t length;
    std::memcpy(&length, data, 4);
    text.assign(reinterpret_cast<const char*>(data + 4), length);
    *end = data + 4 + length;
    return S_OK;
  }
  HRESULT Save(Image*, uint8_t* data, uint8_t** end) override {
    const auto length = static_cast<uint32_t>(text.size());
    std::memcpy(data, &length, 4);
    std::memcpy(data + 4, text.data(), length);
    *end = data + 4 + length + extraBytes;
    return S_OK;
  }
  HRESULT GetSize(uint32_t* size, uint32_t) override {
    *size = text.empty() ? 0 : static_cast<uint32_t>(4 + text.size());
    return S_OK;
  }
  HRESULT GetPersistGroup(VARIANT_BOOL* second) override {
    *second = group;
    return S_OK;
  }
  HRESULT Clone(IImageExtraInfo** copy) override {
    const HRESULT made =
        CreateInstanceOf<TestInfo>(nullptr, IID_IImageExtraInfo, reinterpret_cast<void**>(copy));
    if (made == S_OK) static_cast<TestInfo*>(*copy)->text = text;
    return made;
  }
  HRESULT SetOwnerImage(Image* image) override {
    owner = image;
    return S_OK;
  }
  HRESULT QueryContentFlags(uint32_t* flags) override {
    if (!text.empty()) *flags |= kTestInfoFlag;
    return S_OK;
  }
  HRESULT DropFlaggedContent(uint32_t flags) override {
    if (flags & kTestInfoFlag) text.clear();
    return S_OK;
  }
  HRESULT QueryInterface(const GUID& interfaceId, void** result) override = 0;
  uint32_t AddRef() override = 0;
  uint32_t Release() override = 0;

  static std::span<const InterfaceEntry<TestInfo>> InterfaceMap() {
    static constexpr InterfaceEntry<TestInfo> map[] = {
        Implements<TestInfo, IImageExtraInfo>(IID_IImageExtraInfo),
        Implements<TestInfo, IImageExtraInfo2>(IID_IImageExtraInfo2)};
    return map;
  }

  std::string text;
  Image* owner = nullptr;
  uint32_t extraBytes = 0;  // written beyond the announced size, to show that the writer notices
};

using FirstGroupInfo = TestInfo<VARIANT_FALSE>;
using SecondGroupInfo = TestInfo<VARIANT_TRUE>;

template <class Info = FirstGroupInfo>
Info& TestInfoOf(IImageExtraInfo* object) {
  return *static_cast<Info*>(object);
}

// A new object with one reference, which the caller releases.
template <class Info = FirstGroupInfo>
IImageExtraInfo* NewTestInfo(const std::string& text) {
  IImageExtraInfo* object = nullptr;
  EXPECT_EQ(CreateInstanceOf<Info>(nullptr, IID_IImageExtraInfo, reinterpret_cast<void**>(&object)), S_OK);
  TestInfoOf<Info>(object).text = text;
  return object;
}

// Attaches a new object under `classId` and returns it (the image holds the only reference).
template <class Info = FirstGroupInfo>
Info& AttachTestInfo(Image* image, const GUID& classId, const std::string& text) {
  IImageExtraInfo* object = NewTestInfo<Info>(text);
  EXPECT_EQ(SetExtraInfo(image, &classId, object), QZ_OK);
  object->Release();
  return TestInfoOf<Info>(object);
}

// The object of `classId` in the image, or null.
inline IImageExtraInfo* ObjectOf(Image* image, const GUID& classId) {
  IImageExtraInfo* object = nullptr;
  EXPECT_EQ(GetExtraInfo(image, &classId, &object), QZ_OK);
  if (object) object->Release();  // the image still holds one
  return object;
}

// Takes a class that loading registered out of the registrar for the life of the holder, and then puts its
// factory back into whichever registrar there is by then.
class SetAsideClass {
 public:
  explicit SetAsideClass(const GUID& classId) : classId_(classId) {
    EXPECT_EQ(Registrar()->GetClassObject(classId, factory_.Out()), S_OK);
    EXPECT_EQ(RevokeClassFactory(classId), S_OK);
  }
  SetAsideClass(const SetAsideClass&) = delete;
  SetAsideClass& operator=(const SetAsideClass&) = delete;
  ~SetAsideClass() {
    if (factory_) {
      EXPECT_EQ(Registrar()->RegisterClassFactory(classId_, factory_.get()), S_OK);
    }
  }

 private:
  static ComPtr<IClassFactoryRegistrar> Registrar() {
    ComPtr<IClassFactoryRegistrar> registrar;
    EXPECT_EQ(QZOculonCreateInstance(&CLSID_ClassFactoryRegistrar, nullptr, &IID_IClassFactoryRegistrar,
                                     registrar.OutVoid()),
              S_OK);
    return registrar;
  }

  GUID classId_;
  ComPtr<IClassFactory> factory_;
};

// Loading made the registrar and registered custom data; this adds the test class for every test.
class ExtraInfoClasses : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(RegisterClassFactory(kTestInfoClass, &CreateInstanceOf<FirstGroupInfo>), S_OK);
  }
  void TearDown() override { RevokeClassFactory(kTestInfoClass); }
};

}  // namespace qz::test
