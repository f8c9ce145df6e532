// The later movie generation at 1920 x 1080 beside `ffmpeg -threads 1` doing the same, 30 frames an
// iteration, through the host exports (the host is the tests' stand-in):
// - movie2_write_y800: 30 grey images into a "Y800" movie; ffmpeg writes the same frames from a raw file (in
//   the page cache) as "rawvideo" tagged "Y800".
// - movie2_write_mjpg: 30 colour images into an "MJPG" movie at quantiser 3, on one thread; ffmpeg converts
//   the same frames from a raw file to full-range 4:2:0 and encodes them with "mjpeg" at the same quantiser,
//   also on one thread. ("-threads 1" before the input holds for its decoder alone: the writing rows give it
//   after the input too, for the encoder, and "-filter_threads 1" for the conversion, which otherwise runs on
//   every core.)
//   Our close syncs the file to its storage before it reports it complete, so each peer's file is synced too
//   before its clock stops.
// - movie2_read_y800, movie2_read_mjpg: every frame of the movies that we wrote, into grey or colour images;
//   ffmpeg decodes the same movies to grey or colour pixels that it throws away.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 30;
constexpr const char* kY800 = "Y800 Uncompressed Grey Scale (QZ Oculon)";
constexpr const char* kMjpg = "Motion JPEG (QZ Oculon)";

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path() / "qzbench-movie2-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  // The folder and its movies go when the program ends.
  static const int removed = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  (void)removed;
  return folder;
}

void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::abort();
}

// Waits until the file is on its storage, as our writer does before it reports a movie complete.
void Sync(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) std::abort();
  close(fd);
}

void Check(const QzErrorCluster& cluster) {
  if (cluster.status || cluster.code) std::abort();
}

// The thread enters the host environment for the benchmark, and leaves it again for the others.
class HostScope {
 public:
  HostScope() {
    static void* module = dlopen(QZ_TEST_HOST, RTLD_NOW | RTLD_LOCAL);
    if (!module) std::abort();
    SetPXRTModule(module);
    PX_SetThreadCore(1);
  }
  ~HostScope() { SetThreadCore(0); }
};

// Thirty different frames in grey and in colour, as raw files for ffmpeg and as host images for us.
struct Frames {
  Frames() {
    const HostScope host;
    std::vector<uint8_t> colour(size_t{kWidth} * kHeight * 4);
    std::vector<uint8_t> grey(size_t{kWidth} * kHeight);
    FILE* colourFile = std::fopen((Folder() + "/frames.bgra").c_str(), "wb");
    FILE* greyFile = std::fopen((Folder() + "/frames.gray").c_str(), "wb");
    for (int i = 0; i < kFrames; ++i) {
      for (size_t p = 0; p < colour.size(); ++p)
        colour[p] = static_cast<uint8_t>((p / 4 % kWidth + p / 4 / kWidth + i * 7 + p % 4 * 50) / 3);
      for (size_t p = 0; p < grey.size(); ++p) grey[p] = colour[4 * p + 1];
      std::fwrite(colour.data(), 1, colour.size(), colourFile);
      std::fwrite(grey.data(), 1, grey.size(), greyFile);
      greyImages.push_back(NewFrame(QZ_IMAGE_U8, grey.data(), 1));
      colourImages.push_back(NewFrame(QZ_IMAGE_RGB32, colour.data(), 4));
    }
    std::fclose(colourFile);
    std::fclose(greyFile);
  }

  static QzHostImage NewFrame(ImageType type, const uint8_t* pixels, int pixelBytes) {
    QzHostImage value{};
    QzErrorCluster cluster{};
    PX_Create(nullptr, 0, type, kWidth, kHeight, 0, &value, &cluster);
    Check(cluster);
    Image* image = nullptr;
    if (PX_PXDTToKPImage(&value, &image) != QZ_OK) std::abort();
    for (int y = 0; pixels && y < kHeight; ++y) {
      std::memcpy(static_cast<uint8_t*>(image->pixels) + size_t(y) * image->lineWidth * pixelBytes,
                  pixels + size_t(y) * kWidth * pixelBytes, size_t(kWidth) * pixelBytes);
    }
    return value;
  }

  std::vector<QzHostImage> greyImages;
  std::vector<QzHostImage> colourImages;
};

Frames& TheFrames() {
  static Frames* frames = new Frames;
  return *frames;
}

void Write(const std::string& path, const char* codec, std::vector<QzHostImage>& images) {
  QzErrorCluster cluster{};
  uint64_t refnum = 0;
  PX_AviMovieCreate3(&refnum, path.c_str(), 25, codec, -1, &cluster);
  Check(cluster);
  for (QzHostImage& image : images) PX_AviMovieWriteFrame(&refnum, &image, &cluster);
  Check(cluster);
  PX_AviMovieClose2(&refnum, &cluster);
  Check(cluster);
}

const std::string& Movie(const char* codec) {
  static std::string paths[2];
  const bool grey = codec == kY800;
  std::string& path = paths[grey ? 0 : 1];
  if (path.empty()) {
    Frames& frames = TheFrames();
    const HostScope host;
    path = Folder() + (grey ? "/grey.avi" : "/colour.avi");
    Write(path, codec, grey ? frames.greyImages : frames.colourImages);
  }
  return path;
}

void OursWrite(benchmark::State& state, const char* codec) {
  Frames& frames = TheFrames();
  const HostScope host;
  const std::string path = Folder() + "/ours.avi";
  for (auto _ : state) Write(path, codec, codec == kY800 ? frames.greyImages : frames.colourImages);
}

void FfmpegWrite(benchmark::State& state, const char* settings) {
  TheFrames();
  for (auto _ : state) {
    Run("ffmpeg -y -threads 1 -filter_threads 1 " + std::string(settings) + " " + Folder() + "/peer.avi");
    Sync(Folder() + "/peer.avi");
  }
}

void OursRead(benchmark::State& state, const char* codec) {
  const std::string& path = Movie(codec);
  const HostScope host;
  QzHostImage image = Frames::NewFrame(codec == kY800 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32, nullptr, 0);
  for (auto _ : state) {
    QzErrorCluster cluster{};
    uint64_t refnum = 0;
    PX_AviMovieOpen2(&refnum, path.c_str(), 0, &cluster);
    for (uint32_t i = 0; i < kFrames; ++i) PX_AviMovieGetFrame3(&refnum, &image, i, &cluster);
    Check(cluster);
    PX_AviMovieClose2(&refnum, &cluster);
  }
  QzErrorCluster cluster{};
  PX_Dispose(&image, 0, &cluster);
}

void FfmpegRead(benchmark::State& state, const char* codec) {
  const std::string& path = Movie(codec);
  const char* pixels = codec == kY800 ? "gray" : "bgra";
  for (auto _ : state)
    Run("ffmpeg -threads 1 -i " + path + " -f rawvideo -pix_fmt " + pixels + " -y /dev/null");
}

std::string GreyInput() {
  return "-f rawvideo -pix_fmt gray -s 1920x1080 -r 25 -i " + Folder() + "/frames.gray";
}
std::string ColourInput() {
  return "-f rawvideo -pix_fmt bgra -s 1920x1080 -r 25 -i " + Folder() + "/frames.bgra";
}

const std::string kFfmpegY800 = GreyInput() + " -threads 1 -c:v rawvideo -vtag Y800";
const std::string kFfmpegMjpg = ColourInput() + " -threads 1 -c:v mjpeg -pix_fmt yuvj420p -qmin 1 -q:v 3";

BENCHMARK_CAPTURE(OursWrite, y800, kY800)
    ->Name("ours/movie2_write_y800_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FfmpegWrite, y800, kFfmpegY800.c_str())
    ->Name("ffmpeg/movie2_write_y800_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OursWrite, mjpg, kMjpg)
    ->Name("ours/movie2_write_mjpg_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FfmpegWrite, mjpg, kFfmpegMjpg.c_str())
    ->Name("ffmpeg/movie2_write_mjpg_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OursRead, y800, kY800)
    ->Name("ours/movie2_read_y800_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FfmpegRead, y800, kY800)
    ->Name("ffmpeg/movie2_read_y800_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OursRead, mjpg, kMjpg)
    ->Name("ours/movie2_read_mjpg_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FfmpegRead, mjpg, kMjpg)
    ->Name("ffmpeg/movie2_read_mjpg_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
