/*
 * Checks how the thread's core number decides which exports work, and how the host library is
 * found and called. Core 0 selects the C side and core 1 the host side; an export called from the
 * wrong side answers QZ_ERROR_SYSTEM. The core belongs to a thread, so many tests do their work on
 * a short-lived one, while the prepared host, the module and the slot index are shared by the
 * process. Tests that need this shared state untouched run in a fresh process, and others reset
 * what they changed.
 */
#include <pthread.h>

#include <thread>

#include "host_support.h"

extern "C" int RunWithoutHost(void);

namespace qz::testing {
namespace {

TEST(CProgram, UsesTheCSideWithoutAHostAndIsNeverEnded) {
  InFreshProcess([] { EXPECT_EQ(RunWithoutHost(), 0); });
}

TEST(ThreadCore, ThreadsStartInTheHostEnvironmentAndKeepWhatTheySet) {
  std::thread([] {
    uint32_t core = 0;
    ASSERT_EQ(GetThreadCore(&core), QZ_OK);
    EXPECT_EQ(core, 1u);
    SetThreadCore(7);
    GetThreadCore(&core);
    EXPECT_EQ(core, 7u);
    // Core 7 is not the C side, so this C export refuses with its own code. Under core 0 the same
    // call hands the given code back.
    EXPECT_EQ(TXR_ProcessError(QZ_ERROR_NOT_AN_IMAGE, 0), QZ_ERROR_SYSTEM);
    SetThreadCore(0);
    EXPECT_EQ(TXR_ProcessError(QZ_ERROR_NOT_AN_IMAGE, 0), QZ_ERROR_NOT_AN_IMAGE);
  }).join();
}

// Each dual export refuses the other environment with QZ_ERROR_SYSTEM and changes nothing.
TEST(DualExports, RefuseTheOtherEnvironment) {
  const TestHost host;
  int32_t corners[4] = {10, 40, 2, 30};
  Array1D_struct array{};
  QzHostHandle string = nullptr;
  uint16_t flag = 0;
  void* function = nullptr;
  Image* image = nullptr;
  QzHostImage value{};
  Cluster cluster;
  // The loop puts each export on the side it does not belong to: cSide entries run under core 1,
  // the others under core 0.
  const struct {
    const char* name;
    bool cSide;
    int32_t (*call)(void*);
  } kCases[] = {
      {"TXR_CoordToRect_v2", true, [](void* c) { return TXR_CoordToRect_v2(static_cast<int32_t*>(c)); }},
      {"TXR_RectToCoord_v2", true, [](void* c) { return TXR_RectToCoord_v2(static_cast<int32_t*>(c)); }},
      {"TXR_GetLastError", true, [](void*) { return TXR_GetLastError(); }},
      {"TXR_GetErrorText_v2", true, [](void*) { return TXR_GetErrorText_v2(); }},
      {"TXR_PtrToArray1D_v2", true,
       [](void* a) { return TXR_PtrToArray1D_v2(static_cast<Array1D_struct*>(a), a, 3, 0); }},
      {"PX_SetString_v2", false,
       [](void* s) { return PX_SetString_v2(static_cast<QzHostHandle*>(s), "text", 4); }},
      {"PX_InitHandle", false, [](void* s) { return PX_InitHandle(static_cast<QzHostHandle*>(s)); }},
      {"PX_SetErrorMode", false,
       [](void* f) { return PX_SetErrorMode(0, 0, static_cast<uint16_t*>(f), nullptr); }},
      {"PX_GetFunction_v2", false,
       [](void* f) { return PX_GetFunction_v2("DSNewHandle", static_cast<void**>(f)); }},
      {"PX_ProcessError_v2", false,
       [](void* c) { return PX_ProcessError_v2(QZ_ERROR_MEMORY, static_cast<QzErrorCluster*>(c), 109); }},
  };
  // Runs parallel to kCases: entry i is the argument of case i, and the lambda casts it back to
  // its real type. A new case needs its argument at the same position.
  void* arguments[] = {corners, corners, nullptr, nullptr,   &array,
                       &string, &string, &flag,   &function, &cluster};
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // A thread of its own for each case keeps the changed core away from the test's thread, which
    // stays fit for the host.
    std::thread([&] {
      SetThreadCore(kCases[i].cSide ? 1 : 0);
      EXPECT_EQ(kCases[i].call(arguments[i]), QZ_ERROR_SYSTEM) << kCases[i].name;
    }).join();
  }
  // The refused calls had these variables as their targets, so the initial values must still be
  // there.
  EXPECT_EQ(corners[0], 10);
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(string, nullptr);
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(cluster.status, 0);
  std::thread([&] {
    SetThreadCore(0);
    EXPECT_EQ(PX_PXDTToKPImage(&value, &image), QZ_ERROR_SYSTEM);
    // Unlike the lookup before it, this call is not refused under core 0.
    EXPECT_EQ(SetUnflattenedImageDest(1, nullptr, &image), QZ_OK);
  }).join();
  host.ExpectCleanBooks();
}

TEST(CHelpers, TurnCornersAndRectanglesIntoEachOther) {
  std::thread([] {
    SetThreadCore(0);
    int32_t values[4] = {10, 40, 2, 30};
    ASSERT_EQ(TXR_CoordToRect_v2(values), QZ_OK);
    // The input is the corners (10, 40) and (2, 30) in no fixed order. The result is top 30, left
    // 2, height 40 - 30 = 10 and width 10 - 2 = 8.
    EXPECT_THAT(values, ::testing::ElementsAre(30, 2, 10, 8));
    ASSERT_EQ(TXR_RectToCoord_v2(values), QZ_OK);
    // The way back adds the extents, 2 + 8 = 10 and 30 + 10 = 40, so the corners return sorted,
    // smaller one first, and not in their original order.
    EXPECT_THAT(values, ::testing::ElementsAre(2, 30, 10, 40));
  }).join();
}

TEST(CHelpers, WrapTheCallersDataOwnedOrFixed) {
  std::thread([] {
    SetThreadCore(0);
    Array1D_struct array{};
    EXPECT_EQ(TXR_PtrToArray1D_v2(&array, nullptr, 5, 0), QZ_OK);
    // Without data the count of 5 is dropped and the array is empty.
    EXPECT_EQ(array.count, 0u);
    int32_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(TXR_PtrToArray1D_v2(&array, buffer, UINT32_MAX, 0), QZ_ERROR_MEMORY);

    // A fixed buffer takes what fits and nothing more.
    ASSERT_EQ(TXR_PtrToArray1D_v2(&array, buffer, 4, 0), QZ_OK);
    // Elements are 4 bytes: three take 12 of the buffer's 16 bytes, while five would need 20.
    EXPECT_EQ(ResizeArray1D(&array, 4, 3), QZ_OK);
    EXPECT_EQ(ResizeArray1D(&array, 4, 5), QZ_ERROR_MEMORY);
    EXPECT_EQ(array.data, buffer);

    // An owned block moves with the array and goes with it.
    void* owned = nullptr;
    ASSERT_EQ(AllocateMemory(&owned, 8), QZ_OK);
    void* slot = owned;
    // The slot goes in holding the data pointer and comes out holding the record that wraps it,
    // hence the cast on the next line.
    ASSERT_EQ(TXR_ChangeToInternalForm1D(&slot, 2, 1), QZ_OK);
    auto* record = static_cast<Array1D_struct*>(slot);
    EXPECT_EQ(record->data, owned);
    // Growing from 8 to 4000 bytes may move the block, so the old pointer is compared before this
    // call and not used after it.
    EXPECT_EQ(ResizeArray1D(record, 4, 1000), QZ_OK);
    // Disposing of the record releases the owned block with it, so the test frees neither.
    EXPECT_EQ(DisposeArray1D(record), QZ_OK);

    Array2D_struct grid{};
    EXPECT_EQ(TXR_PtrToArray2D_v2(&grid, buffer, 2, 2, 0), QZ_OK);
    // Two by three elements need six places and the buffer has four.
    EXPECT_EQ(ResizeArray2D(&grid, 4, 2, 3), QZ_ERROR_MEMORY);
    EXPECT_EQ(TXR_ChangeToInternalForm2D(nullptr, 1, 1, 0), QZ_ERROR_MEMORY);
  }).join();
}

TEST(EnvironmentSwitch, TheFirstSwitchPreparesTheHostOnceAndLeavesCoreOne) {
  InFreshProcess([] {
    EXPECT_EQ(IsWirefold(), 0u);
    EXPECT_EQ(Wirefold::DSDisposeHandle_EX, nullptr);
    // The first switch prepares the host and leaves core 1, whatever core was asked for. The
    // second call, further down, does set 0.
    EXPECT_EQ(PX_SetThreadCore(0), QZ_OK);
    uint32_t core = 0;
    GetThreadCore(&core);
    EXPECT_EQ(core, 1u);
    EXPECT_EQ(IsWirefold(), 1u);
    EXPECT_NE(Wirefold::DSDisposeHandle_EX, nullptr);
    PX_SetThreadCore(0);
    GetThreadCore(&core);
    EXPECT_EQ(core, 0u);
  });
}

// A C program that never switches: what needs a host finds none and says so, until it switches.
TEST(EnvironmentSwitch, WithoutAHostTheHostFormRefusesUntilTheProgramSwitches) {
  InFreshProcess([] {
    Array1D_struct* array = nullptr;
    ASSERT_EQ(NewArray1D(&array), QZ_OK);
    // A fresh process starts on core 1, so the array takes the host form, and giving it room needs
    // the host. Creating it, asking its size and disposing of it do not.
    EXPECT_EQ(ResizeArray1D(array, 4, 3), QZ_ERROR_NOT_INITIALIZED);
    uint32_t count = 7;
    EXPECT_EQ(GetArray1DSize(array, &count), QZ_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DisposeArray1D(array), QZ_OK);
    EXPECT_EQ(EnterModalDialog(), QZ_OK);
    // None of the calls so far has prepared a host, not even the dialog call that succeeded.
    EXPECT_EQ(IsWirefold(), 0u);

    // On core 0 the same resize needs no host and succeeds.
    SetThreadCore(0);
    ASSERT_EQ(NewArray1D(&array), QZ_OK);
    EXPECT_EQ(ResizeArray1D(array, 4, 3), QZ_OK);
    EXPECT_EQ(DisposeArray1D(array), QZ_OK);
  });
}

TEST(EnvironmentSwitch, APreparedHostThatCannotBeFoundEndsTheProcess) {
  // The threadsafe style runs the test binary anew for the child, so a host prepared by earlier
  // tests does not carry over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PX_SetThreadCore(1);
        Array1D_struct* array = nullptr;
        NewArray1D(&array);
        ResizeArray1D(array, 4, 3);
      },
      ::testing::ExitedWithCode(1), "Fatal Error: wirefoldv.lib was not called from a Wirefold process.");
  // This host can be found but lacks StrLen, so the process ends at the call of that entry and not
  // at the switch.
  EXPECT_EXIT(
      {
        const TestHost host(QZ_TEST_HOST_MEMORY);
        PX_SetThreadCore(1);
        Wirefold::StrLen_EX(nullptr);
      },
      ::testing::ExitedWithCode(1), "Fatal Error: wirefoldv.lib could not locate \"StrLen\".");
}

TEST(HostLinkLayer, ExportedEntriesRunTheHostsFunction) {
  const TestHost host;
  PX_SetThreadCore(1);
  // The test host answers with a fixed result and records the name of the entry, which shows that
  // the call arrived there and was not answered locally.
  EXPECT_EQ(Wirefold::StrLen_EX(reinterpret_cast<const uint8_t*>("")), TEST_HOST_SIBLING_RESULT);
  EXPECT_STREQ(host.Find<const char*()>("TestHost_LastSiblingCall")(), "StrLen");
  EXPECT_EQ(Wirefold::AZGetHandleSize_EX(nullptr), TEST_HOST_SIBLING_RESULT);
  EXPECT_EQ(Wirefold::InvalPICtl_EX, nullptr);
}

TEST(HostLinkLayer, FindsTheHostInTheSlotTheGivenModuleThenTheLoadedOnes) {
  InFreshProcess([] {
    PX_SetThreadCore(1);
    void* found = nullptr;
    EXPECT_EQ(PX_GetFunction_v2("DSNewHandle", &found), QZ_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(found, nullptr);

    // RTLD_LOCAL keeps the library's symbols out of the global scope. Comparing with dlsym on one
    // handle then tells which library was chosen.
    void* second = dlopen(QZ_TEST_HOST_SECOND, RTLD_NOW | RTLD_LOCAL);
    ASSERT_EQ(PX_GetFunction_v2("DSNewHandle", &found), QZ_OK);
    EXPECT_EQ(found, dlsym(second, "DSNewHandle"));
    // A host defines what it defines, not what its dependencies do.
    EXPECT_EQ(PX_GetFunction_v2("malloc", &found), QZ_ERROR_NOT_INITIALIZED);

    // Loaded later than the second host and still preferred, so the order of loading does not
    // decide.
    void* first = dlopen(QZ_TEST_HOST, RTLD_NOW | RTLD_LOCAL);
    PX_GetFunction_v2("DSNewHandle", &found);
    EXPECT_EQ(found, dlsym(first, "DSNewHandle"));

    void* given = dlopen(QZ_TEST_HOST_MEMORY, RTLD_NOW | RTLD_LOCAL);
    // A module given explicitly goes before the loaded libraries.
    SetPXRTModule(given);
    PX_GetFunction_v2("DSNewHandle", &found);
    EXPECT_EQ(found, dlsym(given, "DSNewHandle"));

    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
    SetPXRTTLSIndex(static_cast<uint32_t>(key));
    PX_GetFunction_v2("DSNewHandle", &found);
    EXPECT_EQ(found, dlsym(given, "DSNewHandle")) << "an empty slot defers to the given module";
    void* own = dlopen(QZ_TEST_HOST_FLATTEN, RTLD_NOW | RTLD_LOCAL);
    // The slot's value is set on this thread alone. It reaches its own host here, while the test's
    // thread still finds the given one afterwards.
    std::thread([&] {
      pthread_setspecific(key, own);
      PX_SetThreadCore(1);
      void* mine = nullptr;
      PX_GetFunction_v2("DSNewHandle", &mine);
      EXPECT_EQ(mine, dlsym(own, "DSNewHandle"));
    }).join();
    PX_GetFunction_v2("DSNewHandle", &found);
    EXPECT_EQ(found, dlsym(given, "DSNewHandle"));

    // Unloading a host and loading it again is seen at the next call.
    SetPXRTTLSIndex(UINT32_MAX);
    // With the slot index and the module both cleared, the search falls back to the loaded
    // libraries.
    SetPXRTModule(nullptr);
    dlclose(first);
    PX_GetFunction_v2("DSNewHandle", &found);
    EXPECT_EQ(found, dlsym(second, "DSNewHandle"));
    first = dlopen(QZ_TEST_HOST, RTLD_NOW | RTLD_LOCAL);
    PX_GetFunction_v2("DSNewHandle", &found);
    EXPECT_EQ(found, dlsym(first, "DSNewHandle"));
  });
}

TEST(HostLinkLayer, TwoThreadsWithDifferentHostsInTheirSlotsEachReachTheirOwn) {
  // The process-wide fallback. Both threads have a host in their slot, so nothing may be allocated
  // here, which the final check of its books confirms.
  const TestHost given(QZ_TEST_HOST_MEMORY);
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
  SetPXRTTLSIndex(static_cast<uint32_t>(key));
  const char* paths[] = {QZ_TEST_HOST, QZ_TEST_HOST_FLATTEN};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    // t is captured by value because the loop changes it. The references stay valid since the
    // threads are joined before the function returns.
    threads[t] = std::thread([&, t] {
      void* own = dlopen(paths[t], RTLD_NOW | RTLD_LOCAL);
      pthread_setspecific(key, own);
      PX_SetThreadCore(1);
      // Repeating gives the two threads a chance to interleave, so an entry remembered for one
      // host and used for the other would be noticed.
      for (int i = 0; i < 200; ++i) {
        QzHostHandle string = nullptr;
        ASSERT_EQ(PX_SetString_v2(&string, "abc", 3), QZ_OK);
        void* dispose = nullptr;
        PX_GetFunction_v2("DSDisposeHandle", &dispose);
        ASSERT_EQ(dispose, dlsym(own, "DSDisposeHandle"));
        ASSERT_EQ(PX_DisposeString(string), QZ_OK);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The index holds for the whole process, so it is cleared once both threads are done.
  SetPXRTTLSIndex(UINT32_MAX);
  given.ExpectCleanBooks();
}

TEST(HostCallbacks, DialogsAndCleanUpProceduresReachAHostThatOffersThem) {
  const TestHost host;
  PX_SetThreadCore(1);
  EXPECT_EQ(EnterModalDialog(), QZ_OK);
  EXPECT_EQ(LeaveModalDialog(), QZ_OK);
  const auto procedure = [](void*) { return 0; };
  EXPECT_EQ(SetCleanupProc(procedure, 5), QZ_OK);
  EXPECT_EQ(host.Counts().procedures, 1u);
  // Removal names the same procedure and argument as the registration, which takes the count from
  // 1 back to 0.
  EXPECT_EQ(RemoveCleanupProc(procedure, 5), QZ_OK);
  const TestHostCounts counts = host.Counts();
  EXPECT_EQ(counts.dialogSetups, 1u);
  EXPECT_EQ(counts.dialogRestores, 1u);
  EXPECT_EQ(counts.procedures, 0u);

  // The newer object becomes the host in use. It does not offer these callbacks, yet the calls
  // succeed, and the first host's count staying at 1 shows that they did not go there.
  const TestHost older(QZ_TEST_HOST_MEMORY);
  EXPECT_EQ(EnterModalDialog(), QZ_OK);
  EXPECT_EQ(SetCleanupProc(procedure, 5), QZ_OK);
  EXPECT_EQ(host.Counts().dialogSetups, 1u);
  uint64_t token = 9;
  EXPECT_EQ(EnterAsyncCallback(&token), QZ_OK);
  EXPECT_EQ(token, 0u);
}

}  // namespace
}  // namespace qz::testing
