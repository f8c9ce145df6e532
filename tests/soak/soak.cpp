// Eight threads run the library's main roads for a while, on images that they share and on images of their
// own, and the run fails on a wrong pixel, a thread that stops making progress, or memory that keeps
// growing. Run by `./dev soak [seconds]`; not part of the tests, which must stay short.
#include <qzocore/qzocore.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
// Memory may grow while caches and pools fill; after the warm-up it may not grow by more than this.
constexpr long kAllowedGrowthBytes = 64L << 20;
// A thread that finishes no road in this time counts as hung.
constexpr auto kHangLimit = std::chrono::seconds(60);

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "soak: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void Check(int32_t status, const char* what) {
  if (status != QZ_OK) {
    char text[160];
    std::snprintf(text, sizeof text, "%s failed with status 0x%08X", what, static_cast<unsigned>(status));
    Fail(text);
  }
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

// An image that is disposed with its holder.
class OwnedImage {
 public:
  OwnedImage(ImageType type, int32_t width, int32_t height, int32_t border = 0) {
    Check(NewImage(&image_, type, width, height, border), "making an image");
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { DisposeImage(image_); }
  Image* get() const { return image_; }

 private:
  Image* image_ = nullptr;
};

// A shared hold on images that other threads read at the same time.
class SharedHold {
 public:
  explicit SharedHold(Image* image) : image_(image) { Check(LockImage(&image_, &kShared, 1), "locking"); }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;
  ~SharedHold() { UnlockImage(&image_, &kShared, 1); }

 private:
  static constexpr uint32_t kShared = 0;
  Image* image_;
};

// FNV-1a over the type, the size and the pixels, row by row without the padding.
uint64_t Fingerprint(const Image* image) {
  ImageType type{};
  uint32_t width = 0, height = 0, bytesPerPixel = 0;
  Check(GetImageInfo(image, &type, &width, &height, nullptr, nullptr, nullptr), "reading the image's size");
  Check(ImageBytesPerPixel(image, &bytesPerPixel), "reading the pixel size");
  uint64_t hash = 0xCBF29CE484222325ull;
  auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 0x100000001B3ull; };
  for (const uint32_t word : {static_cast<uint32_t>(type), width, height})
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<uint8_t>(word >> shift));
  for (uint32_t y = 0; y < height; ++y) {
    const void* row = nullptr;
    Check(GetConstImagePixel(image, 0, static_cast<int32_t>(y), &row), "reading a row");
    const auto* bytes = static_cast<const uint8_t*>(row);
    for (uint32_t i = 0; i < width * bytesPerPixel; ++i) mix(bytes[i]);
  }
  return hash;
}

// A camera's mosaic of a scene with edges, a gradient and texture in every colour.
void ExposeMosaic(Image* mosaic) {
  for (int32_t y = 0; y < kHeight; ++y) {
    void* row = nullptr;
    Check(GetImagePixel(mosaic, 0, y, &row), "exposing");
    auto* pixels = static_cast<uint8_t*>(row);
    for (int32_t x = 0; x < kWidth; ++x) {
      const int dx = x - kWidth / 2, dy = y - kHeight / 2;
      const bool onPart = dx * dx + dy * dy < 200 * 200;
      pixels[x] = static_cast<uint8_t>(onPart ? (x * 7 + y * 3) % 256 : (x + y) / 8 % 256);
    }
  }
}

// The images that every thread reads at the same time.
struct SharedScene {
  OwnedImage mosaic{QZ_IMAGE_U8, kWidth, kHeight};
  OwnedImage frame{QZ_IMAGE_RGB32, 0, 0, 3};
};

// One road: it works from the shared scene into images of its own and returns the fingerprint of what it
// made, which must be the same every time.
using Road = std::function<uint64_t(SharedScene&, int thread)>;

std::string ScratchPath(int thread, const char* extension) {
  return "/tmp/qzocore-soak-" + std::to_string(getpid()) + "-" + std::to_string(thread) + extension;
}

uint64_t Demosaic(SharedScene& scene, int) {
  OwnedImage frame(QZ_IMAGE_RGB32, 0, 0);
  SharedHold hold(scene.mosaic.get());
  Check(CommonBayerDecode(frame.get(), scene.mosaic.get(), 3, 0, 1.0, 1.0, 1.0), "demosaicing");
  return Fingerprint(frame.get());
}

uint64_t ConvertToGrey(SharedScene& scene, int) {
  OwnedImage grey(QZ_IMAGE_U8, 0, 0);
  OwnedImage wide(QZ_IMAGE_U16, 0, 0);
  SharedHold hold(scene.frame.get());
  Check(Convert(scene.frame.get(), grey.get()), "converting to U8");
  Check(Convert(grey.get(), wide.get()), "converting to U16");
  return Fingerprint(grey.get()) ^ Fingerprint(wide.get());
}

uint64_t Resample(SharedScene& scene, int) {
  OwnedImage smaller(QZ_IMAGE_RGB32, 0, 0);
  SharedHold hold(scene.frame.get());
  Check(ResampleImpl(scene.frame.get(), smaller.get(), nullptr, 700, 500, QZ_INTERPOLATE_BILINEAR),
        "resampling");
  return Fingerprint(smaller.get());
}

uint64_t PngWithInformation(SharedScene& scene, int thread) {
  OwnedImage copy(QZ_IMAGE_RGB32, 0, 0);
  {
    SharedHold hold(scene.frame.get());
    Check(DuplicateImage(scene.frame.get(), copy.get()), "copying");
  }
  static constexpr char kVerdict[] = "part present";
  Check(WriteCustomData(copy.get(), "verdict", kVerdict, sizeof kVerdict - 1), "storing custom data");
  const std::string path = ScratchPath(thread, ".png");
  Check(WriteImageAndOculonInfo(copy.get(), path.c_str(), nullptr), "writing a PNG file");
  OwnedImage reread(QZ_IMAGE_RGB32, 0, 0);
  Check(ReadImageAndOculonInfo(reread.get(), path.c_str(), 0, nullptr), "reading a PNG file");
  unlink(path.c_str());
  void* stored = nullptr;
  uint32_t size = 0;
  Check(ReadCustomData(reread.get(), "verdict", &stored, &size), "reading custom data");
  const bool same = size == sizeof kVerdict - 1 && std::memcmp(stored, kVerdict, size) == 0;
  DisposeMemory(stored);
  if (!same) Fail("the custom data came back changed");
  return Fingerprint(reread.get());
}

uint64_t Jpeg2000(SharedScene& scene, int thread) {
  const std::string path = ScratchPath(thread, ".jp2");
  {
    SharedHold hold(scene.frame.get());
    Check(WriteImage(scene.frame.get(), path.c_str(), nullptr, "JPEG2000", nullptr), "writing JPEG 2000");
  }
  OwnedImage reread(QZ_IMAGE_RGB32, 0, 0);
  Check(ReadImage(reread.get(), path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), "reading JPEG 2000");
  unlink(path.c_str());
  return Fingerprint(reread.get());
}

uint64_t Flatten(SharedScene& scene, int) {
  Array1D_struct* bytes = nullptr;
  Check(NewArray1D(&bytes), "making an array");
  {
    SharedHold hold(scene.frame.get());
    Check(FlattenImageToArray1D(scene.frame.get(), bytes), "flattening");
  }
  // Into an image of this thread: without one, every thread would rebuild the one public image named after
  // the shared frame.
  OwnedImage rebuilt(QZ_IMAGE_U8, 0, 0);
  Image* destination = rebuilt.get();
  const int32_t status = UnflattenImageFromArray1D(&destination, bytes);
  DisposeArray1D(bytes);
  Check(status, "unflattening");
  return Fingerprint(rebuilt.get());
}

struct NamedRoad {
  const char* name;
  Road road;
};

const std::array<NamedRoad, 6> kRoads = {{{"demosaicing", Demosaic},
                                          {"conversion", ConvertToGrey},
                                          {"resampling", Resample},
                                          {"PNG with information", PngWithInformation},
                                          {"JPEG 2000", Jpeg2000},
                                          {"flattening", Flatten}}};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
  if (seconds <= 0) Fail("the run time must be a positive number of seconds");
  SetThreadCore(0);

  SharedScene scene;
  ExposeMosaic(scene.mosaic.get());
  Check(CommonBayerDecode(scene.frame.get(), scene.mosaic.get(), 3, 0, 1.0, 1.0, 1.0), "demosaicing");

  // Each road's result, made once by this thread alone.
  std::array<uint64_t, kRoads.size()> expected{};
  for (size_t r = 0; r < kRoads.size(); ++r) expected[r] = kRoads[r].road(scene, kThreads);

  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::atomic<bool> stop{false};
  std::array<std::atomic<int64_t>, kThreads> lastProgress{};
  std::array<std::atomic<long>, kThreads> finished{};
  for (auto& progress : lastProgress) progress = Clock::now().time_since_epoch().count();

  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      SetThreadCore(0);
      for (size_t turn = static_cast<size_t>(t); !stop; ++turn) {
        const size_t r = turn % kRoads.size();
        if (kRoads[r].road(scene, t) != expected[r])
          Fail(std::string("a wrong pixel from ") + kRoads[r].name + " on thread " + std::to_string(t));
        lastProgress[t] = Clock::now().time_since_epoch().count();
        ++finished[t];
      }
    });
  }

  // The watchdog: progress of every thread, and memory after a warm-up of a tenth of the run.
  const auto warmUp = start + std::chrono::seconds(seconds) / 10;
  long warmResident = 0, peakResident = 0;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto now = Clock::now();
    for (int t = 0; t < kThreads; ++t) {
      if (now - Clock::time_point(Clock::duration(lastProgress[t].load())) > kHangLimit)
        Fail("thread " + std::to_string(t) + " made no progress for a minute");
    }
    const long resident = ResidentBytes();
    if (now >= warmUp && warmResident == 0) warmResident = resident;
    if (warmResident != 0 && resident > peakResident) peakResident = resident;
  }
  stop = true;
  for (auto& worker : workers) worker.join();

  long total = 0;
  for (const auto& count : finished) total += count;
  const long growth = peakResident - warmResident;
  std::printf(
      "soak: %d threads ran %ld roads in %d s; resident memory %ld MiB after the warm-up, %ld MiB at "
      "most\n",
      kThreads, total, seconds, warmResident >> 20, peakResident >> 20);
  if (growth > kAllowedGrowthBytes) Fail("memory grew by " + std::to_string(growth >> 20) + " MiB");
  std::printf("soak: no wrong pixel, no hang, no growth\n");
  return 0;
}
