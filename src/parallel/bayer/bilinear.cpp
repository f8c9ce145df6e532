// The bilinear drivers: rows 0 and h-1 on the calling thread, the rows between in pieces.
#include <cstddef>
#include <cstdint>

#include "parallel/bayer/bayer_params.h"
#include "parallel/bayer/bilinear_rows.h"
#include "parallel/row_loop.h"

namespace qz {
namespace {

template <class Sample, class Channel>
int32_t RunBilinear(const BayerParams& params) {
  const auto setup = BilinearSetup<Sample>::Of(params);
  setup.template Row<Channel>(params, 0);
  const SchedulerScope scope;
  // Every row costs the same and the work is bound by memory, so each core takes one band.
  const int32_t status = scope.ForBands<size_t>(1, params.height - 1, [&](size_t first, size_t last) {
    for (size_t y = first; y < last; ++y) setup.template Row<Channel>(params, y);
  });
  setup.template Row<Channel>(params, params.height - 1);
  return status;
}

}  // namespace

int32_t RunBayerBilinear8Bit(const BayerParams& params) { return RunBilinear<uint8_t, uint8_t>(params); }

int32_t RunBayerBilinear16Bit(const BayerParams& params) {
  return params.destinationType == QZ_IMAGE_RGBU64 ? RunBilinear<uint16_t, uint16_t>(params)
                                                   : RunBilinear<uint16_t, uint8_t>(params);
}

}  // namespace qz
