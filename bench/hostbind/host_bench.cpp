// What the host binding costs: a host export beside the core calls that it wraps, and a copy into a host
// array beside a plain copy by rows. The host is the tests' stand-in.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;

// The thread enters the host environment for the benchmark, and leaves it again for the others.
class HostScope {
 public:
  HostScope() {
    static void* module = dlopen(QZ_TEST_HOST, RTLD_NOW | RTLD_LOCAL);
    if (!module) std::abort();
    SetPXRTModule(module);
    PX_SetThreadCore(1);
    QzErrorCluster cluster{};
    PX_Create(nullptr, 0, QZ_IMAGE_U8, kWidth, kHeight, 0, &value, &cluster);
    if (cluster.status || PX_PXDTToKPImage(&value, &image) != QZ_OK) std::abort();
  }
  ~HostScope() {
    QzErrorCluster cluster{};
    PX_Dispose(&value, 0, &cluster);
    SetThreadCore(0);
  }

  QzHostImage value{};
  Image* image = nullptr;
};

void HostGetImageSize(benchmark::State& state) {
  HostScope host;
  uint32_t width = 0, height = 0;
  for (auto _ : state) {
    QzErrorCluster cluster{};
    PX_GetImageSize(&host.value, &width, &height, &cluster);
    benchmark::DoNotOptimize(width);
  }
}

void CoreGetImageSize(benchmark::State& state) {
  HostScope host;
  uint32_t width = 0, height = 0;
  const uint32_t shared = 0;
  for (auto _ : state) {
    LockImage(&host.image, &shared, 1);
    GetImageSize(host.image, &width, &height);
    UnlockImage(&host.image, &shared, 1);
    benchmark::DoNotOptimize(width);
  }
}

void HostImageToArray(benchmark::State& state) {
  HostScope host;
  QzHostHandle array = nullptr;
  PX_InitHandle(&array);
  QzErrorCluster cluster{};
  PX_ImageToArray(&host.value, nullptr, array, array, array, &cluster);
  for (auto _ : state) {
    PX_ImageToArray(&host.value, nullptr, array, array, array, &cluster);
    benchmark::ClobberMemory();
  }
  PX_DisposeString(array);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void MemcpyByRows(benchmark::State& state) {
  HostScope host;
  std::vector<uint8_t> copy(size_t{kWidth} * kHeight);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const void* row = nullptr;
      GetConstImagePixel(host.image, 0, y, &row);
      std::memcpy(copy.data() + size_t{kWidth} * y, row, kWidth);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

}  // namespace

BENCHMARK(HostGetImageSize)->Name("ours/binding/get_image_size");
BENCHMARK(CoreGetImageSize)->Name("core/binding/get_image_size");
BENCHMARK(HostImageToArray)->Name("ours/binding/image_to_array/U8");
BENCHMARK(MemcpyByRows)->Name("memcpy/binding/image_to_array/U8");
