// The MQ decoder against the encoder, on symbols whose values the test chooses.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "jpeg2000/mq_decoder.h"
#include "jpeg2000/mq_encoder.h"

namespace qz::test {
namespace {

using namespace jp2;

struct Symbol {
  int context;
  uint32_t value;
};

// Symbols in all contexts, each context with its own bias: from nearly constant to even.
std::vector<Symbol> BiasedSymbols(uint32_t seed, size_t count) {
  std::mt19937 random(seed);
  std::vector<Symbol> symbols(count);
  for (Symbol& s : symbols) {
    s.context = static_cast<int>(random() % kContextCount);
    const double ones = (s.context + 1) / (2.0 * kContextCount);
    s.value = std::uniform_real_distribution<double>(0, 1)(random) < ones ? 1 : 0;
  }
  return symbols;
}

TEST(MqDecoding, BothWaysOfDecodingReadWhatTheEncoderWrote) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::vector<Symbol> symbols = BiasedSymbols(seed, 3000 + seed * 500);
    Vector<uint8_t> buffer;
    MqEncoder encoder;
    MqContexts encoding;
    encoding.Reset();
    encoder.Start(&buffer);
    for (const Symbol& s : symbols) encoder.Encode(encoding.state[s.context], s.value);
    encoder.Flush();

    // The two ways share one state; which one decodes a symbol is chosen at random.
    std::mt19937 choice(seed);
    MqDecoder decoder;
    MqDecoderContexts decoding;
    decoding.Reset();
    decoder.Start(encoder.data(), static_cast<uint32_t>(encoder.emitted()));
    size_t wrong = 0;
    for (const Symbol& s : symbols) {
      MqDecodeState& context = decoding.state[s.context];
      const uint32_t value = choice() & 1 ? decoder.DecodeUnpredictable(context) : decoder.Decode(context);
      wrong += value != s.value;
    }
    EXPECT_EQ(wrong, 0u) << "seed " << seed;
    // Past the end of the codeword the decoder reads 1 bits and stays within its bytes.
    for (int i = 0; i < 1000; ++i) decoder.DecodeUnpredictable(decoding.state[i % kContextCount]);
  }
}

}  // namespace
}  // namespace qz::test
