// The codec libraries, and the module's own functions that the table offers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "media/movie_module_table.h"

namespace qz::media {

// Of this encoder and decoder pair, the decoder reads from the file descriptor `fd`, while the
// encoder deals only in memory.
MovieResult OpenDecoder(int fd, int32_t videoStream, MovieDecoder** decoder, int32_t* grey,
                        MovieStart* start);
MovieResult DecodeFrame(MovieDecoder* decoder, uint32_t frame, MoviePixels format, uint32_t width,
                        uint32_t height, uint8_t* pixels, size_t stride);
void CloseDecoder(MovieDecoder* decoder);

// Leaves `*encoder` null on failure. A quantiser of 0 or less becomes 3, and a zero `rate` or
// `scale` gives 1/25 second a frame.
MovieResult OpenEncoder(uint32_t fourcc, int32_t width, int32_t height, MoviePixels format, int32_t quantiser,
                        uint32_t rate, uint32_t scale, MovieEncoder** encoder);
// The bytes stay the encoder's; copy them before CloseEncoder.
void EncoderExtradata(MovieEncoder* encoder, const uint8_t** data, size_t* size);
// The packet lasts only until the next EncodeFrame or CloseEncoder.
MovieResult EncodeFrame(MovieEncoder* encoder, const uint8_t* pixels, size_t stride, const uint8_t** packet,
                        size_t* size);
void CloseEncoder(MovieEncoder* encoder);

}  // namespace qz::media
