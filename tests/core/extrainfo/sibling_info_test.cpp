/*
 * Loads a separately built module at run time and checks that the library treats objects of its
 * class like any other extra information. The fixture resolves the module's C functions, registers
 * the class before a test body and revokes it afterwards, since the registrar has to forget the
 * class before the module's code is unmapped. Tests make objects through the registrar by class id
 * and read them back through the module's own functions. The module's count of live objects ties
 * it together, as it must be zero at the end.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "core/extrainfo/blobs.h"
#include "qzocore/extra_info.hpp"
#include "sibling_info.h"
#include "support/images.h"

namespace qz::test {
namespace {

// The module is loaded for each test, registers its class, and must have no object left when it goes.
class SiblingInfoModule : public testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes unresolved symbols fail here and not at a later call, and RTLD_LOCAL keeps
    // the module's names out of global lookup, so they are reached through the handle.
    handle_ = dlopen(QZ_SIBLING_INFO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    classId_ = Function<SiblingInfoClassFunction>("SiblingInfoClass")();
    count_ = Function<SiblingInfoCountFunction>("SiblingInfoCount");
    setText_ = Function<SiblingInfoSetTextFunction>("SiblingInfoSetText");
    text_ = Function<SiblingInfoTextFunction>("SiblingInfoText");
    owner_ = Function<SiblingInfoOwnerFunction>("SiblingInfoOwner");
    ASSERT_EQ(Function<SiblingInfoRegisterFunction>("SiblingInfoRegister")(), S_OK);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no module to revoke or close.
    if (!handle_) return;
    Revoke();
    EXPECT_EQ(count_(), 0) << "every object of the module was released";
    dlclose(handle_);
  }

  template <class Pointer>
  Pointer Function(const char* name) {
    const auto function = reinterpret_cast<Pointer>(dlsym(handle_, name));
    if (!function) ADD_FAILURE() << name << ": " << dlerror();
    return function;
  }

  void Revoke() {
    // The flag lets a test revoke early without TearDown revoking a second time.
    if (!revoked_) {
      EXPECT_EQ(Function<SiblingInfoRegisterFunction>("SiblingInfoRevoke")(), S_OK);
    }
    revoked_ = true;
  }

  // Attaches a new object of the module's class, made through the registrar, with `text`.
  void Attach(Image* image, const char* text) {
    IImageExtraInfo* object = nullptr;
    ASSERT_EQ(
        QZOculonCreateInstance(classId_, nullptr, &IID_IImageExtraInfo, reinterpret_cast<void**>(&object)),
        S_OK);
    setText_(object, text);
    EXPECT_EQ(SetExtraInfo(image, classId_, object), QZ_OK);
    // Drops the reference from creation, which leaves the image's own as the one that keeps the
    // object alive.
    object->Release();
  }

  // The result is borrowed: it stays valid while the image keeps the object, so callers must not
  // release it.
  IImageExtraInfo* ObjectIn(Image* image) {
    IImageExtraInfo* object = nullptr;
    EXPECT_EQ(GetExtraInfo(image, classId_, &object), QZ_OK);
    if (object) object->Release();  // the image keeps its own reference
    return object;
  }

  std::string TextIn(Image* image) {
    IImageExtraInfo* object = ObjectIn(image);
    return object ? text_(object) : "(none)";
  }

  void* handle_ = nullptr;
  const GUID* classId_ = nullptr;
  SiblingInfoCountFunction count_ = nullptr;
  SiblingInfoSetTextFunction setText_ = nullptr;
  SiblingInfoTextFunction text_ = nullptr;
  SiblingInfoOwnerFunction owner_ = nullptr;
  bool revoked_ = false;
};

TEST_F(SiblingInfoModule, ObjectsFollowTheirImageThroughCopyAndSwap) {
  const TestImage original(QZ_IMAGE_U8, 4, 4);
  Attach(original, "calibrated");

  const TestImage copy(QZ_IMAGE_I16, 1, 1);
  ASSERT_EQ(DuplicateImage(original, copy), QZ_OK);
  EXPECT_EQ(TextIn(copy), "calibrated");
  EXPECT_NE(ObjectIn(copy), ObjectIn(original)) << "the copy has an object of its own";
  EXPECT_EQ(owner_(ObjectIn(copy)), copy.get());
  EXPECT_EQ(count_(), 2);

  const TestImage other(QZ_IMAGE_U8, 2, 2);
  ASSERT_EQ(SwapImages(original, other), QZ_OK);
  EXPECT_EQ(TextIn(other), "calibrated");
  EXPECT_EQ(ObjectIn(original), nullptr);
}

TEST_F(SiblingInfoModule, ObjectsSurviveTheBlobsAndAreSkippedOnceTheClassIsRevoked) {
  const TestImage source(QZ_IMAGE_U8, 2, 2);
  Attach(source, "template 7");
  uint8_t* blobs[2];
  uint32_t sizes[2];
  SaveExtraInfoBlobs(*source, &blobs[0], &sizes[0], &blobs[1], &sizes[1]);
  // The 4 + 10 in the middle are the saved object, a u32 length and the ten characters of
  // "template 7"; the total is 74 bytes.
  ASSERT_EQ(sizes[0], 4u + 28 + 4 + 10 + 28) << "the module's objects go into the first blob";
  EXPECT_EQ(sizes[1], 0u);

  {
    const TestImage loaded(QZ_IMAGE_U8, 2, 2);
    ASSERT_EQ(LoadExtraInfoBlobs(*loaded, blobs[0], sizes[0], blobs[1], sizes[1]), QZ_OK);
    EXPECT_EQ(TextIn(loaded), "template 7");
    EXPECT_EQ(owner_(ObjectIn(loaded)), loaded.get());
  }

  // Without the module's class the record is passed over, and the image stays without it.
  Revoke();
  const TestImage unaware(QZ_IMAGE_U8, 2, 2);
  EXPECT_EQ(LoadExtraInfoBlobs(*unaware, blobs[0], sizes[0], blobs[1], sizes[1]), QZ_OK);
  EXPECT_EQ(unaware->extraInfo, nullptr);
  DisposeMemory(blobs[0]);
  DisposeMemory(blobs[1]);
}

}  // namespace
}  // namespace qz::test
