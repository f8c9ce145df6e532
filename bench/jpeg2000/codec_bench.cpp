// The codec against OpenJPEG and Grok on one thread, at 1536 x 1536 on a picture with a photograph's
// texture: lossless, and 9/7 at ratio 20. The peers are timed as their programs, on files in a temporary
// folder, so their times include starting the program and writing its output file; ours encode to a file
// and decode into a buffer. Every decoder reads the same file, written by OpenJPEG.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "jpeg2000/codec.h"

namespace {

using namespace qz::jp2;

// Encodes and decodes one synthetic picture in two modes, in this process for our codec and
// through shell commands for the peers. Picture makes the pixels once and also writes them as a
// PPM file, which the peers' encoders read. The decoders share one JPEG 2000 file per mode, which
// EncodePeerFile provides before timing starts. Files pass between the steps by fixed names in
// Folder, so the picture must exist before a peer's encoder runs.
constexpr uint32_t kSize = 1536;

// The path is allocated once and never freed, so it stays valid until the process ends. The
// folder's name is fixed, so files in it outlast a run.
const std::filesystem::path& Folder() {
  static const std::filesystem::path* folder = [] {
    auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() / "qz_jpeg2000_bench");
    std::filesystem::create_directories(*path);
    return path;
  }();
  return *folder;
}

// Smooth shapes, edges and grain in three channels, interleaved.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t>* picture = [] {
    auto* rows = new std::vector<uint8_t>(size_t{kSize} * kSize * 3);
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0, 0.03);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        for (uint32_t c = 0; c < 3; ++c) {
          const double u = double(x) / kSize, v = double(y) / kSize;
          // The two waves keep t between 0.13 and 0.87 before the disc, the blocks and the grain
          // are added.
          double t = 0.5 + 0.25 * std::sin(9 * u + 2 * c) * std::cos(6 * v) + 0.12 * std::sin(60 * u * v + c);
          // A disc of radius 0.2, since 0.04 is its square, around (0.6, 0.4): its rim is a sharp
          // edge.
          if ((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.04) t += 0.2;
          // Darkens diagonal chains of 24-pixel blocks: x = 48, y = 120 gives 2 + 5 = 7, which
          // leaves no remainder.
          if (((x / 24) + (y / 24)) % 7 == 0) t -= 0.15;
          // The clamp must come before the scaling, as the grain has no bound and t * 255 has to
          // fit a byte.
          t = std::fmin(1, std::fmax(0, t + grain(random)));
          (*rows)[(size_t{y} * kSize + x) * 3 + c] = uint8_t(std::lround(t * 255));
        }
      }
    }
    // The stream is local to the lambda, so the file is closed before Picture returns and a peer
    // can open it.
    std::ofstream ppm(Folder() / "picture.ppm", std::ios::binary);
    ppm << "P6\n" << kSize << " " << kSize << "\n255\n";
    ppm.write(reinterpret_cast<const char*>(rows->data()), std::streamsize(rows->size()));
    return rows;
  }();
  return *picture;
}

struct Mode {
  const char* name;
  // Goes unchanged to both peers' encoders, so an option here must mean the same to each of them.
  const char* peerOptions;
  bool reversible;
  double ratio;
};

constexpr Mode kLossless = {"lossless", "", true, 0};
// The options and the last two fields say the same thing twice, for the peers and for ours: the
// irreversible 9/7 transform and a ratio of 20. Change them together.
constexpr Mode kRatio20 = {"ratio20", "-I -r 20", false, 20};

void Run(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    // A program that is missing or fails gives a nonzero status, and the command itself becomes
    // the error text.
    if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
  }
}

std::string PeerFile(const Mode& mode) {
  return (Folder() / (std::string("peer_") + mode.name + ".jp2")).string();
}

void EncodePeerFile(const Mode& mode) {
  // Called for its side effect, the PPM file that the command reads.
  Picture();
  const std::string command = "opj_compress -threads 1 " + std::string(mode.peerOptions) + " -i '" +
                              (Folder() / "picture.ppm").string() + "' -o '" + PeerFile(mode) +
                              "' >/dev/null 2>&1";
  // A file left by an earlier run is used again, so after a change to the picture or the options
  // it must be deleted to take effect.
  if (!std::filesystem::exists(PeerFile(mode))) std::system(command.c_str());
}

void OursEncode(benchmark::State& state, const Mode& mode) {
  const std::vector<uint8_t>& picture = Picture();
  JP2EncodeParams params;
  params.reversible = mode.reversible;
  params.compressionRatio = mode.ratio;
  params.outputFormat = JP2FormatRGB8;
  std::snprintf(params.filePath, sizeof params.filePath, "%s", (Folder() / "ours.jp2").c_str());
  for (auto _ : state) {
    // The descriptor takes the cursor's address, so the codec can move it; it is set back to the
    // first row for each iteration. The const_cast relies on the encoder only reading, since the
    // picture is shared.
    uint8_t* cursor = const_cast<uint8_t*>(picture.data());
    JP2ImageDesc image;
    image.rowCursor = &cursor;
    image.width = kSize;
    image.height = kSize;
    image.outputFormat = JP2FormatRGB8;
    EncodeJP2Image(params, image);
  }
}

// A peer's program with the option that gives it one thread.
struct Peer {
  const char* compress;
  const char* decompress;
};

constexpr Peer kOpenJpeg = {"opj_compress -threads 1", "opj_decompress -threads 1"};
// Grok's -H sets the thread count, as -threads does for OpenJPEG.
constexpr Peer kGrok = {"grk_compress -H 1", "grk_decompress -H 1"};

void PeerEncode(benchmark::State& state, const Mode& mode, const Peer& peer) {
  Picture();
  Run(state, std::string(peer.compress) + " " + mode.peerOptions + " -i '" +
                 (Folder() / "picture.ppm").string() + "' -o '" + (Folder() / "peer.jp2").string() +
                 "' >/dev/null 2>&1");
}

void OursDecode(benchmark::State& state, const Mode& mode) {
  EncodePeerFile(mode);
  // Holds all 1536 rows at the stride that the codec defines for this format.
  std::vector<uint8_t> buffer(JP2FormatRowStride(JP2FormatRGB8, kSize) * kSize);
  JP2EncodeParams params;
  // Here the path names the input file, not the output.
  std::snprintf(params.filePath, sizeof params.filePath, "%s", PeerFile(mode).c_str());
  for (auto _ : state) {
    uint8_t* cursor = buffer.data();
    JP2ImageDesc image;
    image.rowCursor = &cursor;
    image.width = kSize;
    image.height = kSize;
    image.outputFormat = JP2FormatRGB8;
    DecodeJP2Image(params, image);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void PeerDecode(benchmark::State& state, const Mode& mode, const Peer& peer) {
  EncodePeerFile(mode);
  Run(state, std::string(peer.decompress) + " -i '" + PeerFile(mode) + "' -o '" +
                 (Folder() / "peer.ppm").string() + "' >/dev/null 2>&1");
}

// Lossless is pasted into kLossless for the argument and into the name, as in
// ours/jpeg2000/encode/Lossless/1536. The ## before __VA_ARGS__ drops the comma when no peer is
// given. Real time is needed because the peers work in child processes, whose CPU time isn't
// counted in this one.
#define QZ_CODEC_BENCH(side, function, operation, mode, ...) \
  BENCHMARK_CAPTURE(function, mode, k##mode, ##__VA_ARGS__)  \
      ->Name(side "/jpeg2000/" operation "/" #mode "/1536")  \
      ->Unit(benchmark::kMillisecond)                        \
      ->UseRealTime()                                        \
      ->MinTime(1)

QZ_CODEC_BENCH("ours", OursEncode, "encode", Lossless);
QZ_CODEC_BENCH("openjpeg", PeerEncode, "encode", Lossless, kOpenJpeg);
QZ_CODEC_BENCH("grok", PeerEncode, "encode", Lossless, kGrok);
QZ_CODEC_BENCH("ours", OursEncode, "encode", Ratio20);
QZ_CODEC_BENCH("openjpeg", PeerEncode, "encode", Ratio20, kOpenJpeg);
QZ_CODEC_BENCH("grok", PeerEncode, "encode", Ratio20, kGrok);
QZ_CODEC_BENCH("ours", OursDecode, "decode", Lossless);
QZ_CODEC_BENCH("openjpeg", PeerDecode, "decode", Lossless, kOpenJpeg);
QZ_CODEC_BENCH("grok", PeerDecode, "decode", Lossless, kGrok);
QZ_CODEC_BENCH("ours", OursDecode, "decode", Ratio20);
QZ_CODEC_BENCH("openjpeg", PeerDecode, "decode", Ratio20, kOpenJpeg);
QZ_CODEC_BENCH("grok", PeerDecode, "decode", Ratio20, kGrok);

}  // namespace
