#include <gtest/gtest.h>

#include "core/com/class_factory.h"
#include "core/extrainfo/custom_data.h"
#include "support/allocation.h"
#include "test_info.h"

namespace qz::test {
namespace {

testing::Environment* const classes = testing::AddGlobalTestEnvironment(new ExtraInfoClasses);

constexpr GUID kTolerantClass = {
    0x7A4FF77E, 0x6531, 0x4B31, {0xAB, 0x67, 0x54, 0x3A, 0xD0, 0xB0, 0x4F, 0x7C}};

ComPtr<IClassFactoryRegistrar> Registrar() {
  ComPtr<IClassFactoryRegistrar> registrar;
  EXPECT_EQ(QZOculonCreateInstance(&CLSID_ClassFactoryRegistrar, nullptr, &IID_IClassFactoryRegistrar,
                                   registrar.OutVoid()),
            S_OK);
  return registrar;
}

TEST(QueryInterface, FindsTheInterfacesOfTheMapAndNoOthers) {
  ComPtr<IImageExtraInfo> object(NewTestInfo("x"));
  EXPECT_EQ(object->QueryInterface(IID_IImageExtraInfo2, nullptr), E_POINTER);

  void* missing = &missing;
  EXPECT_EQ(object->QueryInterface(IID_IMergeOverlay, &missing), E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(object.get()));

  ComPtr<IImageExtraInfo2> second;
  ASSERT_EQ(object->QueryInterface(IID_IImageExtraInfo2, second.OutVoid()), S_OK);
  EXPECT_EQ(second->AddRef(), 4u);  // object, unknown, second and this one
  EXPECT_EQ(second->Release(), 3u);
}

TEST(ComObject, StartsWithoutReferencesAndDiesWithTheLast) {
  const int before = liveTestInfos;
  CQZComObject<FirstGroupInfo>* made;
  ASSERT_EQ(CQZComObject<FirstGroupInfo>::Create(&made), S_OK);
  EXPECT_EQ(made->count.load(), 0);
  EXPECT_EQ(made->AddRef(), 1u);
  EXPECT_EQ(made->Release(), 0u);
  EXPECT_EQ(liveTestInfos, before);

  void* object = nullptr;
  ASSERT_EQ(QZOculonCreateInstance(&kTestInfoClass, nullptr, &IID_IImageExtraInfo, &object), S_OK);
  EXPECT_EQ(static_cast<IImageExtraInfo*>(object)->Release(), 0u);
  EXPECT_EQ(liveTestInfos, before);
}

TEST(QZOculonCreateInstance, RefusesAggregationUnknownClassesAndNullPointers) {
  int dummy;
  const int before = liveTestInfos;
  void* object = &dummy;
  EXPECT_EQ(QZOculonCreateInstance(&kTestInfoClass, reinterpret_cast<IUnknown*>(&dummy), &IID_IImageExtraInfo,
                                   &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(liveTestInfos, before);
  object = &dummy;
  EXPECT_EQ(QZOculonCreateInstance(&kUnregisteredClass, nullptr, &IID_IImageExtraInfo, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(QZOculonCreateInstance(&kTestInfoClass, nullptr, &IID_IImageExtraInfo, nullptr), E_POINTER);
  // An interface that the class lacks destroys the new object.
  EXPECT_EQ(QZOculonCreateInstance(&kTestInfoClass, nullptr, &IID_IMergeOverlay, &object), E_NOINTERFACE);
  EXPECT_EQ(liveTestInfos, before);
}

TEST(ClassFactoryRegistrar, KeepsTheFirstRegistrationOfAClassId) {
  const ComPtr<IClassFactoryRegistrar> registrar = Registrar();
  ComPtr<IClassFactory> first, second;
  first = ComPtr<IClassFactory>(static_cast<IClassFactory*>(
      CreateCachedClassFactory(&CreateInstanceOf<FirstGroupInfo>, IID_IClassFactory)));
  second = ComPtr<IClassFactory>(static_cast<IClassFactory*>(
      CreateCachedClassFactory(&CreateInstanceOf<SecondGroupInfo>, IID_IClassFactory)));

  for (const GUID& classId : {kUnregisteredClass, kTolerantClass}) {
    ASSERT_EQ(registrar->RegisterClassFactory(classId, first.get()), S_OK);
    EXPECT_EQ(registrar->RegisterClassFactory(classId, second.get()),
              classId == kTolerantClass ? S_OK : E_FAIL);
    ComPtr<IClassFactory> found;
    ASSERT_EQ(registrar->GetClassObject(classId, found.Out()), S_OK);
    EXPECT_EQ(found.get(), first.get());
    EXPECT_EQ(registrar->RevokeClassFactory(classId), S_OK);
  }

  IClassFactory* found = first.get();
  EXPECT_EQ(registrar->GetClassObject(kUnregisteredClass, &found), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(registrar->RevokeClassFactory(kUnregisteredClass), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(registrar->RegisterClassFactory(kUnregisteredClass, nullptr), E_POINTER);
  // The registrations' references are gone: ours is the only one left.
  EXPECT_EQ(first->AddRef(), 2u);
  first->Release();
}

TEST(ClassFactoryRegistrar, LivesFromStartUpToShutDownAndKeepsItsMapOnlyWhileNeeded) {
  const SetAsideClass overlays(CLSID_ImOverlayExtraInfo);
  ASSERT_EQ(RegisterClassFactory(kUnregisteredClass, &CreateInstanceOf<FirstGroupInfo>), S_OK);
  ASSERT_EQ(RevokeClassFactory(kUnregisteredClass), S_OK);
  ASSERT_EQ(RevokeClassFactory(kTestInfoClass), S_OK);
  ASSERT_EQ(RegisterExtraInfoClassFactories(false), S_OK);
  EXPECT_TRUE(HasClassMap());  // the registrar's own registration

  DestroyClassFactoryRegistry();
  EXPECT_FALSE(HasClassMap());
  void* object = &object;
  EXPECT_EQ(
      QZOculonCreateInstance(&CLSID_ClassFactoryRegistrar, nullptr, &IID_IClassFactoryRegistrar, &object),
      CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(CreateClassFactoryRegistry(), QZ_OK);
  EXPECT_TRUE(HasClassMap());
  ASSERT_EQ(RegisterExtraInfoClassFactories(true), S_OK);
  ASSERT_EQ(RegisterClassFactory(kTestInfoClass, &CreateInstanceOf<FirstGroupInfo>), S_OK);
  ASSERT_EQ(QZOculonCreateInstance(&CLSID_CustomDataExtraInfo, nullptr, &IID_IImageExtraInfo, &object), S_OK);
  static_cast<IImageExtraInfo*>(object)->Release();
}

TEST(ClassFactoryRegistrar, StartUpWithoutMemoryLeavesNothingBehind) {
  const SetAsideClass overlays(CLSID_ImOverlayExtraInfo);
  ASSERT_EQ(RevokeClassFactory(kTestInfoClass), S_OK);
  ASSERT_EQ(RegisterExtraInfoClassFactories(false), S_OK);
  DestroyClassFactoryRegistry();
  ExpectSurvivesLackOfMemory([] { return CreateClassFactoryRegistry(); },
                             [] { EXPECT_FALSE(HasClassMap()); });
  ASSERT_EQ(RegisterExtraInfoClassFactories(true), S_OK);
  ASSERT_EQ(RegisterClassFactory(kTestInfoClass, &CreateInstanceOf<FirstGroupInfo>), S_OK);
}

TEST(CoInitializeIfNecessary, HasNothingToDo) { EXPECT_EQ(CoInitializeIfNecessary(), QZ_OK); }

}  // namespace
}  // namespace qz::test
