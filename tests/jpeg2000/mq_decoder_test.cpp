// The MQ decoder against the encoder, and the encoder's two ways of coding against each other, on symbols
// whose values the test chooses.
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
    MqContexts decoding;
    decoding.Reset();
    decoder.Start(encoder.data(), static_cast<uint32_t>(encoder.emitted()));
    size_t wrong = 0;
    for (const Symbol& s : symbols) {
      MqEntry& context = decoding.state[s.context];
      const uint32_t value = choice() & 1 ? decoder.DecodeUnpredictable(context) : decoder.Decode(context);
      wrong += value != s.value;
    }
    EXPECT_EQ(wrong, 0u) << "seed " << seed;
    // Past the end of the codeword the decoder reads 1 bits and stays within its bytes.
    for (int i = 0; i < 1000; ++i) decoder.DecodeUnpredictable(decoding.state[i % kContextCount]);
  }
}

// The encoder as T.800 C.2 draws it: one doubling at a time, a byte out whenever CT reaches 0.
std::vector<uint8_t> EncodeBitByBit(const std::vector<Symbol>& symbols) {
  uint8_t index[kContextCount] = {}, mps[kContextCount] = {};
  index[0] = 4;
  index[kRunLengthContext] = 3;
  index[kUniformContext] = 46;
  std::vector<uint8_t> out{0};  // the byte in front of the codeword
  uint32_t a = 0x8000, c = 0, ct = 12;
  auto byteOut = [&] {
    if (out.back() == 0xFF) {
      out.push_back(uint8_t(c >> 20));
      c &= 0xFFFFF;
      ct = 7;
    } else if (c < 0x8000000) {
      out.push_back(uint8_t(c >> 19));
      c &= 0x7FFFF;
      ct = 8;
    } else {
      ++out.back();
      if (out.back() == 0xFF) {
        c &= 0x7FFFFFF;
        out.push_back(uint8_t(c >> 20));
        c &= 0xFFFFF;
        ct = 7;
      } else {
        out.push_back(uint8_t(c >> 19));
        c &= 0x7FFFF;
        ct = 8;
      }
    }
  };
  auto renormalise = [&] {
    do {
      a <<= 1;
      c <<= 1;
      if (--ct == 0) byteOut();
    } while ((a & 0x8000) == 0);
  };
  for (const Symbol& s : symbols) {
    const MqState& state = kMqStates[index[s.context]];
    const uint32_t qe = state.qe;
    a -= qe;
    if (s.value == mps[s.context]) {
      if ((a & 0x8000) == 0) {
        if (a < qe) {
          a = qe;
        } else {
          c += qe;
        }
        index[s.context] = state.nextMps;
        renormalise();
      } else {
        c += qe;
      }
    } else {
      if (a < qe) {
        c += qe;
      } else {
        a = qe;
      }
      mps[s.context] ^= state.switchMps;
      index[s.context] = state.nextLps;
      renormalise();
    }
  }
  // The plain flush, without a final 0xFF.
  const uint32_t sum = c + a;
  c |= 0xFFFF;
  if (c >= sum) c -= 0x8000;
  c <<= ct;
  byteOut();
  c <<= ct;
  byteOut();
  if (out.back() == 0xFF) out.pop_back();
  return {out.begin() + 1, out.end()};
}

// Symbols from nearly constant contexts to even ones, so that renormalisations take from one doubling to
// many and the bytes come due in the middle of them, with carries and 0xFF bytes.
TEST(MqEncoding, BothWaysOfEncodingWriteTheBytesOfTheStandard) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::vector<Symbol> symbols = BiasedSymbols(seed, 2000 + seed * 700);
    auto encode = [&](auto choose) {
      Vector<uint8_t> buffer;
      MqEncoder encoder;
      MqContexts contexts;
      contexts.Reset();
      encoder.Start(&buffer);
      for (const Symbol& s : symbols) {
        if (choose()) {
          encoder.EncodeUnpredictable(contexts.state[s.context], s.value);
        } else {
          encoder.Encode(contexts.state[s.context], s.value);
        }
      }
      encoder.Flush();
      return std::vector<uint8_t>(encoder.data(), encoder.data() + encoder.emitted());
    };
    std::mt19937 choice(seed);
    const std::vector<uint8_t> standard = EncodeBitByBit(symbols);
    EXPECT_EQ(encode([] { return false; }), standard) << "seed " << seed;
    EXPECT_EQ(encode([] { return true; }), standard) << "seed " << seed;
    EXPECT_EQ(encode([&] { return (choice() & 1) != 0; }), standard) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qz::test
