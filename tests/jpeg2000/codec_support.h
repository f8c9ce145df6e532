// Images for the codec's tests, and the independent programs that read and write JP2 files beside ours.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/files.h"

#include "jpeg2000/codec.h"

namespace qz::test {

// Samples of one image, component after component, each row-major; 8-bit values are stored as they are.
struct Samples {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = jp2::JP2FormatGrey8;
  std::vector<int32_t> values;  // component c, row y, column x at (c * height + y) * width + x

  uint32_t components() const { return jp2::JP2FormatComponentCount(format); }
  int32_t& at(uint32_t c, uint32_t x, uint32_t y) { return values[(size_t{c} * height + y) * width + x]; }
  int32_t at(uint32_t c, uint32_t x, uint32_t y) const {
    return values[(size_t{c} * height + y) * width + x];
  }
};

namespace detail {

inline int32_t LargestOf(uint32_t format) {
  if (jp2::JP2FormatBytesPerSample(format) == 1) return 255;
  return jp2::JP2FormatIsSigned(format) ? 32767 : 65535;
}

inline int32_t SmallestOf(uint32_t format) { return jp2::JP2FormatIsSigned(format) ? -32768 : 0; }

inline Samples Blank(uint32_t format, uint32_t width, uint32_t height) {
  Samples samples;
  samples.width = width;
  samples.height = height;
  samples.format = format;
  samples.values.assign(size_t{samples.components()} * width * height, 0);
  return samples;
}

}  // namespace detail
using namespace detail;

// A flat image of `value` in every component.
inline Samples FlatSamples(uint32_t format, uint32_t width, uint32_t height, int32_t value) {
  Samples samples = Blank(format, width, height);
  std::fill(samples.values.begin(), samples.values.end(), value);
  return samples;
}

// Uniform noise over the whole range of the format.
inline Samples NoiseSamples(uint32_t format, uint32_t width, uint32_t height, uint32_t seed = 1) {
  Samples samples = Blank(format, width, height);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(SmallestOf(format), LargestOf(format));
  for (int32_t& v : samples.values) v = value(random);
  return samples;
}

// A picture with a photograph's texture: smooth shapes, edges and grain; `bitsUsed` narrows the range.
inline Samples TexturedSamples(uint32_t format, uint32_t width, uint32_t height, uint32_t bitsUsed = 0) {
  Samples samples = Blank(format, width, height);
  const int32_t low = SmallestOf(format);
  const double range = bitsUsed ? double((1 << bitsUsed) - 1) : double(LargestOf(format)) - low;
  std::mt19937 random(7);
  std::normal_distribution<double> grain(0, 0.02);
  for (uint32_t c = 0; c < samples.components(); ++c) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const double u = double(x) / width, v = double(y) / height;
        double t = 0.5 + 0.25 * std::sin(7 * u + 3 * c) * std::cos(5 * v) + 0.15 * std::sin(40 * u * v + c);
        if ((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.04) t += 0.2;
        if (((x / 24) + (y / 24)) % 7 == 0) t -= 0.15;
        t += grain(random);
        t = std::clamp(t, 0.0, 1.0);
        samples.at(c, x, y) = low + int32_t(std::lround(t * range));
      }
    }
  }
  return samples;
}

// A 3 x 3 blue square at (7, 7) on 16 x 16 green: after the colour transform its chroma needs one bit-plane
// more than two guard bits leave.
inline Samples BlueSquareOnGreen() {
  Samples samples = FlatSamples(jp2::JP2FormatRGB8, 16, 16, 0);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool blue = x >= 7 && x < 10 && y >= 7 && y < 10;
      samples.at(1, x, y) = blue ? 0 : 255;
      samples.at(2, x, y) = blue ? 255 : 0;
    }
  }
  return samples;
}

// 256 colours, each channel a different function of the index.
inline std::vector<jp2::JP2PaletteEntry> RampPalette() {
  std::vector<jp2::JP2PaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  return palette;
}

// Every pixel type and the sizes that stress the tiling, to be encoded losslessly with `maxLevels`.
struct LosslessCase {
  const char* name;
  Samples samples;
  uint32_t maxLevels = 5;
};

inline std::vector<LosslessCase> LosslessCases() {
  return {
      {"grey8", NoiseSamples(jp2::JP2FormatGrey8, 37, 29)},
      {"rgb8", TexturedSamples(jp2::JP2FormatRGB8, 45, 38)},
      {"grey16 signed", NoiseSamples(jp2::JP2FormatGrey16Signed, 31, 30, 5)},
      {"rgb16", NoiseSamples(jp2::JP2FormatRGB16, 20, 21, 6)},
      {"grey16", TexturedSamples(jp2::JP2FormatGrey16, 50, 41)},
      {"no levels", NoiseSamples(jp2::JP2FormatGrey8, 70, 66), 0},
      {"1 x 1", NoiseSamples(jp2::JP2FormatRGB8, 1, 1)},
      {"1 x 40", NoiseSamples(jp2::JP2FormatGrey8, 1, 40)},
      {"40 x 1", NoiseSamples(jp2::JP2FormatGrey16, 40, 1)},
      {"20 x 3", NoiseSamples(jp2::JP2FormatRGB8, 20, 3)},
      {"33000 x 4", NoiseSamples(jp2::JP2FormatGrey8, 33000, 4)},
      {"blue square on green", BlueSquareOnGreen(), 1},
  };
}

// The rows that the encoder takes, in the layout of the format.
inline std::vector<uint8_t> RowsOf(const Samples& samples) {
  const uint64_t stride = jp2::JP2FormatRowStride(samples.format, samples.width);
  const uint32_t bytes = jp2::JP2FormatBytesPerSample(samples.format);
  const uint32_t components = samples.components();
  std::vector<uint8_t> rows(stride * samples.height, 0);
  for (uint32_t y = 0; y < samples.height; ++y) {
    for (uint32_t x = 0; x < samples.width; ++x) {
      for (uint32_t c = 0; c < components; ++c) {
        const int32_t value = samples.at(c, x, y);
        uint8_t* at = rows.data() + y * stride + (size_t{x} * components + c) * bytes;
        at[0] = uint8_t(value);
        if (bytes == 2) at[1] = uint8_t(value >> 8);
      }
    }
  }
  return rows;
}

// Encodes with our codec into `path`.
inline void EncodeFile(const Samples& samples, const std::string& path, jp2::JP2EncodeParams params = {},
                       const std::vector<jp2::JP2PaletteEntry>& palette = {}) {
  std::vector<uint8_t> rows = RowsOf(samples);
  uint8_t* cursor = rows.data();
  jp2::JP2ImageDesc image;
  image.rowCursor = &cursor;
  image.width = samples.width;
  image.height = samples.height;
  image.outputFormat = samples.format;
  params.outputFormat = samples.format;
  if (!palette.empty()) {
    jp2::JP2Palette::Set(image, palette.data(), uint32_t(palette.size()));
    params.paletteMode = jp2::kPaletteModeColour;
  }
  std::snprintf(params.filePath, sizeof params.filePath, "%s", path.c_str());
  jp2::EncodeJP2Image(params, image);
  EXPECT_EQ(cursor, rows.data() + rows.size());
}

// Encodes irreversibly with quantisation step `step` (0: none) into `path`.
inline void EncodeIrreversibleFile(const Samples& samples, const std::string& path, float step) {
  jp2::JP2EncodeParams params;
  params.reversible = 0;
  params.outputFormat = samples.format;
  params.SetQuantStepSize(step);
  EncodeFile(samples, path, params);
}

// PGM or PPM with 16-bit samples big-endian, as the peers read it. Signed samples do not fit.
inline void WritePnm(const Samples& samples, const std::string& path) {
  const uint32_t components = samples.components();
  const uint32_t bytes = jp2::JP2FormatBytesPerSample(samples.format);
  std::string out = (components == 3 ? "P6\n" : "P5\n") + std::to_string(samples.width) + " " +
                    std::to_string(samples.height) + "\n" + (bytes == 1 ? "255" : "65535") + "\n";
  for (uint32_t y = 0; y < samples.height; ++y) {
    for (uint32_t x = 0; x < samples.width; ++x) {
      for (uint32_t c = 0; c < components; ++c) {
        const int32_t value = samples.at(c, x, y);
        if (bytes == 2) out.push_back(char(value >> 8));
        out.push_back(char(value));
      }
    }
  }
  WriteFile(path, out);
}

// Decodes with `opj_decompress` to planar little-endian samples; a failing peer fails the test.
inline Samples PeerDecode(const std::string& path, uint32_t format, uint32_t width, uint32_t height) {
  const std::string raw = path + ".rawl";
  const CommandResult result = RunCommand("opj_decompress -i '" + path + "' -o '" + raw + "' 2>&1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  Samples samples = Blank(format, width, height);
  const std::string bytes = ReadFile(raw);
  const uint32_t size = jp2::JP2FormatBytesPerSample(format);
  const bool isSigned = jp2::JP2FormatIsSigned(format);
  if (bytes.size() != samples.values.size() * size) {
    ADD_FAILURE() << "the peer gave " << bytes.size() << " bytes";
    return samples;
  }
  for (size_t i = 0; i < samples.values.size(); ++i) {
    if (size == 1) {
      samples.values[i] = uint8_t(bytes[i]);
    } else {
      const uint16_t v = uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
      samples.values[i] = isSigned ? int32_t(int16_t(v)) : int32_t(v);
    }
  }
  return samples;
}

// Decodes with our codec into samples of the format that the file selects.
inline Samples OurDecode(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Samples samples;
  jp2::JP2ReadLayout(span, samples.width, samples.height, samples.format);
  const uint64_t stride = jp2::JP2FormatRowStride(samples.format, samples.width);
  std::vector<uint8_t> rows(stride * samples.height + 1, 0xEE);
  uint8_t* cursor = rows.data();
  jp2::JP2ImageDesc image;
  image.rowCursor = &cursor;
  image.width = samples.width;
  image.height = samples.height;
  image.outputFormat = samples.format;
  jp2::JP2EncodeParams params;
  std::snprintf(params.filePath, sizeof params.filePath, "%s", path.c_str());
  jp2::DecodeJP2Image(params, image);
  EXPECT_EQ(cursor, rows.data() + stride * samples.height);
  EXPECT_EQ(rows.back(), 0xEE) << "written past the buffer";
  samples = Blank(samples.format, samples.width, samples.height);
  const uint32_t bytesPerSample = jp2::JP2FormatBytesPerSample(samples.format);
  const uint32_t components = samples.components();
  const bool isSigned = jp2::JP2FormatIsSigned(samples.format);
  for (uint32_t y = 0; y < samples.height; ++y) {
    for (uint32_t x = 0; x < samples.width; ++x) {
      for (uint32_t c = 0; c < components; ++c) {
        const uint8_t* at = rows.data() + y * stride + (size_t{x} * components + c) * bytesPerSample;
        int32_t v = at[0];
        if (bytesPerSample == 2) v = isSigned ? int16_t(at[0] | at[1] << 8) : uint16_t(at[0] | at[1] << 8);
        samples.at(c, x, y) = v;
      }
    }
  }
  return samples;
}

// The bytes from the first SOD marker to the end of the codestream.
inline std::string TileData(const std::string& file) {
  const size_t sod = file.find("\xFF\x93");
  if (sod == std::string::npos) return {};
  return file.substr(sod);
}

// The largest difference between two images of one size.
inline int32_t LargestDifference(const Samples& a, const Samples& b) {
  int32_t largest = 0;
  for (size_t i = 0; i < a.values.size(); ++i)
    largest = std::max(largest, std::abs(a.values[i] - b.values[i]));
  return largest;
}

inline double Psnr(const Samples& a, const Samples& b, double peak) {
  double sum = 0;
  for (size_t i = 0; i < a.values.size(); ++i) {
    const double d = double(a.values[i]) - b.values[i];
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(peak * peak * a.values.size() / sum);
}

}  // namespace qz::test
