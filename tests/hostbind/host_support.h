// Loading a test host, and making and reading its handles, for the host-binding tests.
#pragma once

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/test_host.h"
#include "qzocore/qzocore.h"
#include "qzocore/wirefold.hpp"

namespace qz::testing {

// A test host of its own, named as the library's host module while it lives: each is loaded from a fresh
// copy, so that its books and the library's memory of it start empty even when tests share a process. It
// stays loaded, since the library may hold its handles until the process ends.
//
// Its books are checked when it goes: a handle used after its disposal or disposed twice fails the test, and
// so does a handle left live, unless the test said with `ExpectCleanBooks` how many it leaves.
class TestHost {
 public:
  explicit TestHost(const char* path = QZ_TEST_HOST) : module_(LoadCopy(path)) { SetPXRTModule(module_); }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  ~TestHost() {
    const TestHostCounts counts = Counts();
    if (!checked_ || counts.faults != checkedCounts_.faults ||
        counts.liveHandles != checkedCounts_.liveHandles)
      ExpectCleanBooks(kept_);
    SetPXRTModule(nullptr);
  }

  void* module() const { return module_; }

  template <class Function>
  Function* Find(const char* name) const {
    return reinterpret_cast<Function*>(dlsym(module_, name));
  }

  TestHostCounts Counts() const {
    TestHostCounts counts{};
    Find<void(TestHostCounts*)>("TestHost_Counts")(&counts);
    return counts;
  }

  // Every handle that the library was given back, and no fault. `kept` handles may stay: the names of
  // disposed sessions, and what the test itself still holds.
  void ExpectCleanBooks(uint64_t kept = 0) const {
    const TestHostCounts counts = Counts();
    EXPECT_EQ(counts.faults, 0u) << Find<const char*()>("TestHost_FirstFault")();
    EXPECT_EQ(counts.liveHandles, kept) << "host handles left live";
    checked_ = true;
    checkedCounts_ = counts;
    kept_ = kept;
  }

  QzHostHandle NewHandle(size_t size) const { return Find<QzHostHandle(size_t)>("DSNewHandle")(size); }
  void Dispose(QzHostHandle handle) const { Find<int32_t(QzHostHandle)>("DSDisposeHandle")(handle); }
  size_t SizeOf(QzHostHandle handle) const { return Find<size_t(QzHostHandle)>("DSGetHandleSize")(handle); }

  QzHostHandle NewString(std::string_view text) const {
    QzHostHandle handle = NewHandle(sizeof(int32_t) + text.size());
    const auto length = static_cast<int32_t>(text.size());
    std::memcpy(*handle, &length, sizeof length);
    std::memcpy(*handle + sizeof length, text.data(), text.size());
    return handle;
  }

  // A host array of i32 with room for `room` values after its count.
  QzHostHandle NewI32Array(const std::vector<int32_t>& values, size_t room = 0) const {
    QzHostHandle handle = NewHandle(sizeof(int32_t) * (1 + std::max(room, values.size())));
    const auto count = static_cast<int32_t>(values.size());
    std::memcpy(*handle, &count, sizeof count);
    if (!values.empty()) std::memcpy(*handle + sizeof count, values.data(), sizeof(int32_t) * values.size());
    return handle;
  }

  void FailAllocation(uint64_t n) const { Find<void(uint64_t)>("TestHost_FailAllocation")(n); }
  void ReuseCookie(uint64_t cookie) const { Find<void(uint64_t)>("TestHost_ReuseCookie")(cookie); }
  void EndProgram() const { Find<void()>("TestHost_EndProgram")(); }
  std::string LastRegistration() const { return Find<const char*()>("TestHost_LastRegistration")(); }

 private:
  static void* LoadCopy(const char* path) {
    char folder[] = "/tmp/qz_test_host_XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("no folder for a test host");
    const std::filesystem::path copy = std::filesystem::path(folder) / std::filesystem::path(path).filename();
    std::filesystem::copy_file(path, copy);
    void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::remove_all(folder);
    if (!module) throw std::runtime_error(dlerror());
    return module;
  }

  void* module_;
  mutable bool checked_ = false;
  mutable TestHostCounts checkedCounts_{};
  mutable uint64_t kept_ = 0;
};

inline std::string Text(QzHostHandle string) {
  if (!string) return "(null)";
  int32_t length = 0;
  std::memcpy(&length, *string, sizeof length);
  return {reinterpret_cast<const char*>(*string + sizeof length), static_cast<size_t>(length)};
}

template <class Count>
Count CountOf(QzHostHandle handle) {
  Count count{};
  std::memcpy(&count, *handle, sizeof count);
  return count;
}

// A cluster that reports nothing yet; its source string is the test's.
struct Cluster : QzErrorCluster {
  Cluster() : QzErrorCluster{0, 0, nullptr} {}
  std::string source() const { return Text(this->QzErrorCluster::source); }
};

// A test with a host of its own and a 5 x 4 U8 image made through it. The handles that the test keeps are
// disposed at its end, after which the host's books must be clean but for the `remembered` names of
// disposed sessions.
class HostImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PX_SetThreadCore(1);
    Cluster cluster;
    PX_Create(nullptr, 2, QZ_IMAGE_U8, 5, 4, 0, &value, &cluster);
    ASSERT_EQ(cluster.code, QZ_OK);
    ASSERT_EQ(PX_PXDTToKPImage(&value, &image), QZ_OK);
  }
  void TearDown() override {
    host.EndProgram();
    for (const QzHostHandle handle : owned) host.Dispose(handle);
    host.ExpectCleanBooks(remembered);
  }

  QzHostHandle Keep(QzHostHandle handle) {
    owned.push_back(handle);
    return handle;
  }

  const TestHost host;
  QzHostImage value{};
  Image* image = nullptr;
  std::vector<QzHostHandle> owned;
  uint64_t remembered = 1;
};

// Runs `checks` in a new process, in which the library is as just loaded; its failures fail the test.
template <class Checks>
void InFreshProcess(Checks&& checks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        checks();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace qz::testing
