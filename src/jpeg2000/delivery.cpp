// From component planes to the rows of the output format: enlargement of sub-sampled components, palette,
// precision and clamping.
#include <algorithm>
#include <cmath>

#include "jpeg2000/component_planes.h"
#include "jpeg2000/cubic.h"

namespace qz::jp2 {
namespace {

// An index past the last component gives the default source, of kind kZero, which WriteOutputRows
// turns into a channel of zeros instead of reading a plane.
ChannelSource ComponentChannel(const MainHeader& header, uint32_t c) {
  if (c >= header.componentCount()) return {};
  const ComponentSize& size = header.components[c];
  return {ChannelSource::kComponent, c, 0, size.precision, size.isSigned};
}

// Converting a double outside the int32_t range is undefined, so NaN becomes 0 and the rest is
// clamped first. The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
int32_t TruncateToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The samples of one component along output row `y`, on the reference grid from `x0` for `width` pixels.
class ComponentRow {
 public:
  ComponentRow(const ComponentPlane& plane, const ComponentSize& size, int64_t x0, uint32_t width)
      : plane_(plane), size_(size), x0_(x0), width_(width), row_(width), column_(plane.width) {}

  // The result points either into the plane or into `row_`, which the next call overwrites, so use
  // it before asking for another row.
  const int32_t* Row(int64_t y) {
    // A component so sub-sampled that none of its samples lies in the image area reads as 0.
    if (plane_.width == 0 || plane_.height == 0) {
      std::fill(row_.begin(), row_.end(), 0);
      return row_.data();
    }
    if (size_.dx == 1 && size_.dy == 1) return plane_.row(y) + (x0_ - plane_.x0);
    // Sample i of the component lies at grid position i x d; edges are replicated.
    const CubicTap ty(y, size_.dy);
    const int64_t y1 = plane_.y0 + plane_.height;
    // The vertical pass runs once per plane column and the horizontal pass below reuses its
    // results. They stay doubles so that truncation happens only once, at the end.
    for (uint32_t i = 0; i < plane_.width; ++i) {
      double sum = 0;
      // With dy = 2, y = 5 gives first = 1 and weights -0.0625, 0.5625, 0.5625, -0.0625 for sample
      // rows 1 to 4. On a sample (y = 4) the weights are 0, 1, 0, 0, so it is kept exactly. The
      // clamp keeps taps beyond the plane on its first or last row.
      for (int k = 0; k < 4; ++k) sum += ty.w[k] * plane_.row(Clamp(ty.first + k, plane_.y0, y1))[i];
      column_[i] = sum;
    }
    const int64_t x1 = plane_.x0 + plane_.width;
    for (uint32_t i = 0; i < width_; ++i) {
      const CubicTap tx(x0_ + i, size_.dx);
      double sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += tx.w[k] * column_[static_cast<size_t>(Clamp(tx.first + k, plane_.x0, x1) - plane_.x0)];
      row_[i] = TruncateToInt(sum);
    }
    return row_.data();
  }

 private:
  const ComponentPlane& plane_;
  const ComponentSize& size_;
  int64_t x0_;
  uint32_t width_;
  Vector<int32_t> row_;
  Vector<double> column_;
};

// Moves a sample from its own precision and sign to the format's, then clamps it to the format's range.
struct DepthChange {
  int64_t offset;
  int shiftLeft;
  int shiftRight;
  int64_t low, high;

  // `source.precision` must be at least 1, since it sets a shift count. Unsigned 12-bit to 8-bit
  // shifts right by 4, so 4095 becomes 255; signed 8-bit to unsigned 8-bit adds 128, so -128
  // becomes 0.
  DepthChange(const ChannelSource& source, uint32_t depth, bool isSigned) {
    const int64_t half = int64_t{1} << (source.precision - 1);
    offset = source.isSigned && !isSigned ? half : !source.isSigned && isSigned ? -half : 0;
    shiftLeft = source.precision < depth ? int(depth - source.precision) : 0;
    shiftRight = source.precision > depth ? int(source.precision - depth) : 0;
    low = isSigned ? -(int64_t{1} << (depth - 1)) : 0;
    high = isSigned ? (int64_t{1} << (depth - 1)) - 1 : (int64_t{1} << depth) - 1;
  }
  int64_t operator()(int64_t v) const {
    // The offset is half the source's range, so it has to be added before scaling to the output
    // depth.
    v += offset;
    v = shiftLeft ? v * (int64_t{1} << shiftLeft) : v >> shiftRight;
    // Needed even when the depths match, because the cubic's negative weights can overshoot the
    // range of the samples.
    return std::clamp(v, low, high);
  }
};

}  // namespace

// The cases are tried in order and the first match wins. The header must hold at least one
// component.
OutputLayout SelectOutput(const MainHeader& header, const JP2HeaderBoxes& boxes) {
  OutputLayout layout;
  layout.width = header.xsiz - header.xosiz;
  layout.height = header.ysiz - header.yosiz;
  const uint32_t components = header.componentCount();
  const ComponentSize& first = header.components[0];
  const uint32_t mapped = boxes.mappedChannels();
  if (mapped > 0 && components == 1 && first.precision <= 8 && !first.isSigned) {
    layout.format = JP2FormatGrey8;
    layout.channelCount = 1;
    layout.channels[0] = ComponentChannel(header, 0);
    layout.paletteIndices = true;
    return layout;
  }
  if (mapped == 3) {
    // Only a first component of exactly 8 bits selects the 8-bit format. A 12-bit one goes to 16
    // bits, where DepthChange shifts left by 4 and 4095 becomes 65520.
    layout.format = first.precision == 8 ? JP2FormatRGB8 : JP2FormatRGB16;
    layout.channelCount = 3;
    for (uint32_t i = 0; i < 3; ++i) {
      const ChannelMapping& channel = boxes.channels[i];
      ChannelSource source = ComponentChannel(header, channel.component);
      // A mapping to a component that does not exist stays zero even if it names a palette column.
      if (source.kind != ChannelSource::kZero && boxes.channelUsesPalette[i]) {
        source = {ChannelSource::kPalette, channel.component, channel.paletteColumn, 8, false};
      }
      layout.channels[i] = source;
    }
    return layout;
  }
  if (mapped == 0 && components == 3) {
    layout.format = first.precision == 8 ? JP2FormatRGB8 : JP2FormatRGB16;
    layout.channelCount = 3;
    for (uint32_t i = 0; i < 3; ++i) layout.channels[i] = ComponentChannel(header, i);
    return layout;
  }
  // Whatever matched nothing above, such as two or four components without a mapping, is shown as
  // its first component alone.
  layout.format = first.precision == 8 ? JP2FormatGrey8
                  : first.isSigned     ? JP2FormatGrey16Signed
                                       : JP2FormatGrey16;
  layout.channelCount = 1;
  layout.channels[0] = ComponentChannel(header, 0);
  return layout;
}

// Each row is first built channel by channel in `values`, then interleaved into the output.
// `cursor` needs room for `height` times `stride` bytes.
void WriteOutputRows(const MainHeader& header, const JP2HeaderBoxes& boxes, const OutputLayout& layout,
                     const Vector<ComponentPlane>& planes, uint8_t*& cursor) {
  const uint32_t bytes = JP2FormatBytesPerSample(layout.format);
  const uint32_t depth = 8 * bytes;
  const bool isSigned = JP2FormatIsSigned(layout.format);
  const uint32_t n = layout.channelCount;
  const uint64_t stride = JP2FormatRowStride(layout.format, layout.width);
  Vector<ComponentRow> rows;
  rows.reserve(n);
  Vector<DepthChange> depths;
  for (uint32_t k = 0; k < n; ++k) {
    const ChannelSource& source = layout.channels[k];
    // A zero channel borrows component 0 so that `rows` and `depths` stay indexed by channel; its
    // row is never read.
    const uint32_t c = source.kind == ChannelSource::kZero ? 0 : source.component;
    rows.emplace_back(planes[c], header.components[c], int64_t{header.xosiz}, layout.width);
    // Giving indices the format's own depth and sign makes the offset and shifts zero: index 15 of
    // a 4-bit component stays 15 instead of becoming 240.
    ChannelSource precision = source;
    // Palette indices travel as they are.
    if (layout.paletteIndices) precision = {ChannelSource::kComponent, 0, 0, depth, isSigned};
    depths.emplace_back(precision, depth, isSigned);
  }
  Vector<int32_t> values(size_t{n} * layout.width);
  for (uint32_t y = 0; y < layout.height; ++y) {
    const int64_t gridY = int64_t{header.yosiz} + y;
    for (uint32_t k = 0; k < n; ++k) {
      const ChannelSource& source = layout.channels[k];
      int32_t* out = values.data() + size_t{k} * layout.width;
      if (source.kind == ChannelSource::kZero) {
        std::fill(out, out + layout.width, 0);
        continue;
      }
      const int32_t* in = rows[k].Row(gridY);
      const DepthChange& change = depths[k];
      if (source.kind == ChannelSource::kPalette) {
        // Indices outside the palette take its nearest end entry.
        const int64_t last = int64_t{boxes.paletteEntries} - 1;
        for (uint32_t x = 0; x < layout.width; ++x) {
          const uint32_t entry = static_cast<uint32_t>(std::clamp<int64_t>(in[x], 0, last));
          out[x] = static_cast<int32_t>(change(boxes.PaletteValue8(entry, source.paletteColumn)));
        }
      } else {
        for (uint32_t x = 0; x < layout.width; ++x) out[x] = static_cast<int32_t>(change(in[x]));
      }
    }
    uint8_t* row = cursor;
    for (uint32_t x = 0; x < layout.width; ++x) {
      for (uint32_t k = 0; k < n; ++k) {
        const int32_t v = values[size_t{k} * layout.width + x];
        *row++ = static_cast<uint8_t>(v);
        // Samples of two bytes go out low byte first, so -2 is written as FE FF.
        if (bytes == 2) *row++ = static_cast<uint8_t>(v >> 8);
      }
    }
    // Zeroes the padding between the last sample and the row stride.
    std::fill(row, cursor + stride, uint8_t{0});
    cursor += stride;
  }
}

}  // namespace qz::jp2
