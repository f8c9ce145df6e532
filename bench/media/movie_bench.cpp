// Movies at 1920 x 1080 beside `ffmpeg -threads 1` doing the same, 30 frames an iteration:
// - movie_write_uncompressed: 30 colour images into an uncompressed movie of four bytes a pixel, through the
//   first-generation session; ffmpeg writes the same frames from a raw file (in the page cache) with
//   "rawvideo", "-threads 1" given for its decoder and its encoder. Our close syncs the file to its storage
//   before it reports it complete, so the peer's file is synced too before its clock stops.
// - movie_read_uncompressed, movie_read_ffv1: every frame of a movie that ffmpeg wrote, into colour images;
//   ffmpeg decodes the same movie to colour pixels that it throws away.
#include <benchmark/benchmark.h>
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

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path() / "qzbench-movie-XXXXXX";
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

// Thirty different colour frames, as one raw file for ffmpeg and as images for us.
struct Frames {
  Frames() {
    SetThreadCore(0);
    std::vector<uint8_t> bytes(size_t{kWidth} * kHeight * 4);
    FILE* raw = std::fopen((Folder() + "/frames.bgra").c_str(), "wb");
    for (int i = 0; i < kFrames; ++i) {
      for (size_t p = 0; p < bytes.size(); ++p)
        bytes[p] = static_cast<uint8_t>((p / 4 % kWidth + p / 4 / kWidth + i * 7 + p % 4 * 50) / 3);
      std::fwrite(bytes.data(), 1, bytes.size(), raw);
      Image* image = nullptr;
      NewImage(&image, QZ_IMAGE_RGB32, kWidth, kHeight, 0);
      for (int y = 0; y < kHeight; ++y) {
        std::memcpy(static_cast<uint8_t*>(image->pixels) + size_t(y) * image->lineWidth * 4,
                    bytes.data() + size_t(y) * kWidth * 4, kWidth * 4);
      }
      images.push_back(image);
    }
    std::fclose(raw);
  }
  std::vector<Image*> images;
};

const Frames& TheFrames() {
  static const Frames* frames = new Frames;
  return *frames;
}

const std::string& Movie(const char* codec) {
  static std::string paths[2];
  std::string& path = paths[std::strcmp(codec, "rawvideo") == 0 ? 0 : 1];
  if (path.empty()) {
    TheFrames();
    path = Folder() + "/" + codec + ".avi";
    Run("ffmpeg -y -threads 1 -f rawvideo -pix_fmt bgra -s 1920x1080 -r 25 -i " + Folder() +
        "/frames.bgra -c:v " + codec + (std::strcmp(codec, "ffv1") == 0 ? " -pix_fmt bgr0 -g 1" : "") + " " +
        path);
  }
  return path;
}

void OursWriteUncompressed(benchmark::State& state) {
  const Frames& frames = TheFrames();
  const std::string path = Folder() + "/ours.avi";
  for (auto _ : state) {
    int32_t session = 0;
    if (imgDShowOutMovieCreate(&session, path.c_str(), nullptr, -1, 25, 0, 0, 0) != QZ_OK) std::abort();
    for (Image* image : frames.images) {
      if (imgDShowOutMoviePutFrame(session, 0, nullptr, 0, image) != QZ_OK) std::abort();
    }
    if (imgDShowClose(session, 0) != QZ_OK) std::abort();
  }
}
BENCHMARK(OursWriteUncompressed)
    ->Name("ours/movie_write_uncompressed_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void FfmpegWriteUncompressed(benchmark::State& state) {
  TheFrames();
  for (auto _ : state) {
    Run("ffmpeg -y -threads 1 -f rawvideo -pix_fmt bgra -s 1920x1080 -r 25 -i " + Folder() +
        "/frames.bgra -threads 1 -c:v rawvideo " + Folder() + "/peer.avi");
    Sync(Folder() + "/peer.avi");
  }
}
BENCHMARK(FfmpegWriteUncompressed)
    ->Name("ffmpeg/movie_write_uncompressed_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void OursRead(benchmark::State& state, const char* codec) {
  const std::string& path = Movie(codec);
  Image* image = nullptr;
  NewImage(&image, QZ_IMAGE_RGB32, 1, 1, 0);
  for (auto _ : state) {
    int32_t session = 0;
    if (imgDShowMovieOpen(&session, path.c_str()) != QZ_OK) std::abort();
    for (uint32_t i = 0; i < kFrames; ++i) {
      if (imgDShowGetFrame(session, i, 0, nullptr, image) != QZ_OK) std::abort();
    }
    imgDShowClose(session, 0);
  }
  DisposeImage(image);
}

void FfmpegRead(benchmark::State& state, const char* codec) {
  const std::string& path = Movie(codec);
  for (auto _ : state) Run("ffmpeg -threads 1 -i " + path + " -f rawvideo -pix_fmt bgra -y /dev/null");
}

BENCHMARK_CAPTURE(OursRead, raw, "rawvideo")
    ->Name("ours/movie_read_uncompressed_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FfmpegRead, raw, "rawvideo")
    ->Name("ffmpeg/movie_read_uncompressed_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OursRead, ffv1, "ffv1")
    ->Name("ours/movie_read_ffv1_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FfmpegRead, ffv1, "ffv1")
    ->Name("ffmpeg/movie_read_ffv1_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
