/*
 * Tests the exchange objects that size, save and load values, over memory, files and streams, and
 * the byte arrays that go through them. `Record` shows the pattern: a single `Exchange` function
 * names the fields in order, and the object handed to it decides the direction, so the sized,
 * saved and loaded layouts agree. Failures are collected with `StatusOf`, which gives what stopped
 * a lambda as a status code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/extrainfo/byte_arrays.h"
#include "core/guard.h"
#include "qzocore/qzocore.h"
#include "support/allocation.h"

namespace qz::test {
namespace {

using Oculon::PropertyExchange;

// A record with a field of every width, a version and a byte array, exchanged by one function.
struct Record {
  uint8_t small = 0x11;
  int16_t middle = -2;
  float single = 1.5f;
  uint64_t wide = 0x0102030405060708;
  Array1D_struct* bytes = nullptr;

  Record() {
    SetThreadCore(0);  // a record of the library's own
    EXPECT_EQ(NewArray1D(&bytes), QZ_OK);
  }
  ~Record() { DisposeArray1D(bytes); }

  void Exchange(PropertyExchange& exchange) {
    // Comes first, so the version is stored ahead of the fields. The scope must live to the end of
    // the function, because its end gives `exchange` its earlier version back.
    const Oculon::ExchangeVersionScope scope(0x20, QZ_ERROR_DATA_TOO_NEW, exchange);
    exchange.Exchange8(&small);
    exchange.Exchange16(&middle);
    exchange.Exchange32(&single);
    exchange.Exchange64(&wide);
    ExchangeByteArray1D(*bytes, exchange);
  }
};

std::vector<uint8_t> Bytes(Array1D_struct* array) {
  const auto* data = static_cast<const uint8_t*>(array->data);
  return std::vector<uint8_t>(data, data + array->count);
}

TEST(PropertyExchange, SizesSavesAndLoadsOneRecordAlike) {
  Record record;
  AssignByteArray1D(record.bytes, "abc", 3);
  Oculon::PropertyExchangeGetSize sizing;
  record.Exchange(sizing);
  // The version takes 4 bytes, the fields 1, 2, 4 and 8, the array's length 4 and its content 3,
  // which makes 26.
  ASSERT_EQ(sizing.count, 4u + 1 + 2 + 4 + 8 + 4 + 3);

  std::vector<uint8_t> saved(sizing.count);
  Oculon::StrPropertyExchangeSave saving(saved.data(), saved.size());
  record.Exchange(saving);
  EXPECT_EQ(saving.remaining, 0u);
  const std::vector<uint8_t> expected = {0x20, 0, 0, 0, 0x11, 0xFE, 0xFF, 0, 0, 0xC0, 0x3F, 8,   7,
                                         6,    5, 4, 3, 2,    1,    3,    0, 0, 0,    'a',  'b', 'c'};
  EXPECT_EQ(saved, expected) << "little-endian, unpadded";

  Record loaded;
  // A fresh record holds the same defaults as the saved one, so these two are cleared to show that
  // the load really sets them.
  loaded.small = 0;
  loaded.wide = 0;
  Oculon::StrPropertyExchangeLoad loading(saved.data(), saved.size());
  loading.version = 7;
  loaded.Exchange(loading);
  EXPECT_EQ(loading.version, 7) << "the scope gives the version back";
  EXPECT_EQ(std::tie(loaded.small, loaded.middle, loaded.single, loaded.wide),
            std::tie(record.small, record.middle, record.single, record.wide));
  EXPECT_EQ(Bytes(loaded.bytes), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(PropertyExchange, AShortStringFailsWithoutMoving) {
  const uint8_t three[] = {1, 2, 3};
  Oculon::StrPropertyExchangeLoad loading(three, sizeof three);
  uint32_t word = 0;
  EXPECT_EQ(StatusOf([&] { loading.Exchange32(&word); }), QZ_ERROR_DATA_CORRUPTED);
  EXPECT_EQ(loading.remaining, 3u);
  uint8_t byte = 0;
  // The refused 4-byte read has taken nothing, so the 3 bytes can still be read one at a time.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StatusOf([&] { loading.Exchange8(&byte); }), QZ_OK);
  EXPECT_EQ(byte, 3);
  EXPECT_EQ(loading.remaining, 0u);
}

// Versions compare signed: a stored word of 2^31 or more is an old version, not a newer one.
TEST(PropertyExchange, VersionsAreReadAndNewerDataIsRefused) {
  for (const uint32_t stored : {0x20u, 0x21u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    uint8_t data[4];
    std::memcpy(data, &stored, sizeof data);
    // Of these words, 0x21 and 0x7FFFFFFF exceed 0x20 as signed numbers; 0x80000000 is the
    // smallest int32_t and 0xFFFFFFFF is -1.
    const bool newer = stored == 0x21 || stored == 0x7FFFFFFF;
    Oculon::StrPropertyExchangeLoad loading(data, sizeof data);
    loading.version = 5;
    int32_t inside = 0;
    const int32_t status = StatusOf([&] {
      const Oculon::ExchangeVersionScope scope(0x20, QZ_ERROR_DATA_TOO_NEW, loading);
      inside = loading.version;
    });
    EXPECT_EQ(status, newer ? QZ_ERROR_DATA_TOO_NEW : QZ_OK) << stored;
    EXPECT_EQ(inside, newer ? 0 : static_cast<int32_t>(stored)) << stored;
    // When the scope's constructor fails, its destructor does not run, so nothing puts the 5 back.
    // `inside` stays 0 because the lambda stops before setting it.
    EXPECT_EQ(loading.version, newer ? static_cast<int32_t>(stored) : 5)
        << "a scope that failed to start keeps what it read";
  }
  const uint8_t data[] = {0x20, 0, 0, 0};
  Oculon::StrPropertyExchangeLoad loading(data, sizeof data);
  Oculon::ExchangeVersion(loading, 0x20);
  EXPECT_TRUE(loading.IsAtLeastVersion(0x20));
  EXPECT_FALSE(loading.IsAtLeastVersion(0x21));
  EXPECT_TRUE(loading.IsOlderThan(0x21));
  EXPECT_FALSE(loading.IsOlderThan(0x20));
}

TEST(ByteArrays, KeepZeroAndRefuseImpossibleLengths) {
  SetThreadCore(0);
  Array1D_struct* array = nullptr;
  ASSERT_EQ(NewArray1D(&array), QZ_OK);
  AssignByteArray1D(array, "xyz", 3);
  // Both calls return 3, the smaller of the old and the new count: 3 bytes are kept while growing
  // to 5, and 3 while shrinking from 5.
  EXPECT_EQ(SetByteArray1DSizeZeroed(*array, 5), 3u);
  EXPECT_EQ(Bytes(array), (std::vector<uint8_t>{'x', 'y', 'z', 0, 0}));
  EXPECT_EQ(SetByteArray1DSizeZeroed(*array, 3), 3u);
  EXPECT_EQ(StatusOf([&] { ResizeByteArray1D(*array, 0xFFFFFFFF); }), QZ_ERROR_CONTAINER_LIMIT_UINT32);
  EXPECT_EQ(array->count, 3u);

  // A stored length beyond the data is refused before anything is allocated for it.
  const uint8_t forged[] = {0xFF, 0xFF, 0xFF, 0xFE, 'a'};
  // The length reads as little-endian 0xFEFFFFFF with a single byte behind it. It is below the
  // 0xFFFFFFFF refused above, so the comparison with the remaining data has to stop it.
  Oculon::StrPropertyExchangeLoad loading(forged, sizeof forged);
  {
    const FailingAllocation noMemory(0);
    EXPECT_EQ(StatusOf([&] { ExchangeByteArray1D(*array, loading); }), QZ_ERROR_DATA_CORRUPTED);
    EXPECT_FALSE(noMemory.happened());
  }
  EXPECT_EQ(Bytes(array), (std::vector<uint8_t>{'x', 'y', 'z'}));
  DisposeArray1D(array);

  Array1D_struct* empty = nullptr;
  ASSERT_EQ(NewArray1D(&empty), QZ_OK);
  // Filled with nines so that the four zeros of the length must have been written.
  uint8_t saved[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  Oculon::StrPropertyExchangeSave saving(saved, sizeof saved);
  ExchangeByteArray1D(*empty, saving);
  EXPECT_EQ(saving.remaining, 4u) << "an empty array is its length alone";
  EXPECT_EQ(saved[0] | saved[1] | saved[2] | saved[3], 0);
  DisposeArray1D(empty);

  uint8_t word[] = {1, 2, 3, 4};
  ReverseBytes32(word);
  EXPECT_EQ(std::vector<uint8_t>(word, word + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(OpenFileIfNamed(nullptr, "rb"), nullptr);
}

TEST(FilePropertyExchange, ReadsScalarsAndGivesTheFileErrorOfAShortFile) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("\x01\x02\x03\x04\x05", file);
  std::rewind(file);
  Oculon::FilePropertyExchangeLoad loading(file);
  uint32_t word = 0;
  loading.Exchange32(&word);
  EXPECT_EQ(word, 0x04030201u);
  // A read that stops at the end of a file need not set errno, so a value left from before must
  // not turn the status into that of a missing file.
  errno = ENOENT;  // an earlier failure is not this one
  EXPECT_EQ(StatusOf([&] { loading.Exchange32(&word); }), QZ_ERROR_FILE_IO);
  uint8_t run[16];
  // With the file used up, a run of bytes and a reservation report corrupted data, not the file
  // error of the scalar above.
  EXPECT_EQ(StatusOf([&] { loading.ExchangeBytes(run, 2); }), QZ_ERROR_DATA_CORRUPTED);
  EXPECT_EQ(StatusOf([&] { loading.ReserveBytes(9); }), QZ_ERROR_DATA_CORRUPTED);
  std::fclose(file);
}

TEST(StreamPropertyExchange, SavesEachValueWhenTheNextIsAskedFor) {
  std::ostringstream out;
  Oculon::StreamPropertyExchangeSave saving(out);
  uint32_t first = 0x04030201;
  uint16_t second = 0x0605;
  saving.Exchange32(&first);
  saving.Exchange16(&second);
  // The 16-bit value is still held back: asking for it wrote the first one. The last value of a
  // stream therefore needs `Flush`.
  EXPECT_EQ(out.str(), std::string("\x01\x02\x03\x04", 4));
  saving.Flush();
  EXPECT_EQ(out.str(), std::string("\x01\x02\x03\x04\x05\x06", 6));

  std::istringstream in(out.str());
  Oculon::StreamPropertyExchangeLoad loading(in);
  uint32_t word = 0;
  loading.Exchange32(&word);
  EXPECT_EQ(word, first);
  EXPECT_EQ(StatusOf([&] { loading.Exchange32(&word); }), QZ_ERROR_FILE_IO);
}

}  // namespace
}  // namespace qz::test
