// The module's one export: the table of its functions.
#include "modules/qzmovie/ffmpeg.h"

namespace qz::media {
namespace {

constexpr MovieModuleTable kTable{kMovieModuleVersion, OpenDecoder,      DecodeFrame, CloseDecoder,
                                  OpenEncoder,         EncoderExtradata, EncodeFrame, CloseEncoder};

}  // namespace
}  // namespace qz::media

extern "C" __attribute__((visibility("default"))) const qz::media::MovieModuleTable* QzMovieModuleTable() {
  // The codecs log nothing: every failure reaches the caller as a status.
  av_log_set_level(AV_LOG_QUIET);
  return &qz::media::kTable;
}
