/*
 * Exercises the C-style handle functions: contexts that draw into a pixel buffer owned by the
 * caller, and metafile handles that are looked up before use. Bad arguments come back as status
 * codes from the Qz functions, while FindMetafile throws. A context is created, given a mapping
 * and a clip, drawn on through ContextOf and deleted; a metafile handle is valid from its creation
 * until it is deleted.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "graphics/handles.h"
#include "metafile_bytes.h"
#include "qzocore/qzocore.h"

namespace qz::test {
namespace {

TEST(QzCreateDC, DrawsIntoTheCallersPixelsAndRefusesBadSizes) {
  std::vector<uint32_t> pixels(16 * 8, 0x01010101);
  QzDC* context = nullptr;
  // Sixteen pixels of 4 bytes need 64 bytes a row, so 63 is one too few.
  EXPECT_EQ(QzCreateDC(pixels.data(), 16, 8, 63, &context), QZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(QzCreateDC(pixels.data(), 0, 8, 64, &context), QZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(QzCreateDC(nullptr, 16, 8, 64, &context), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(QzCreateDC(pixels.data(), 16, 8, 64, nullptr), QZ_ERROR_NULL_POINTER);
  ASSERT_EQ(QzCreateDC(pixels.data(), 16, 8, 64, &context), QZ_OK);
  // Two logical units a pixel, from (-2, -2) on; and only the right half may be painted.
  EXPECT_EQ(QzSetDCMapping(context, {-2, -2}, {2, 2}, {0, 0}, {1, 1}), QZ_OK);
  // A zero window extent is refused, and the earlier mapping stays in force: the fills below
  // depend on it.
  EXPECT_EQ(QzSetDCMapping(context, {0, 0}, {0, 2}, {0, 0}, {1, 1}), QZ_ERROR_INVALID_PARAMETER);
  const QzRect right{8, 0, 16, 8};
  EXPECT_EQ(QzSetDCClip(context, &right), QZ_OK);
  const QzRect upsideDown{8, 8, 16, 0};
  EXPECT_EQ(QzSetDCClip(context, &upsideDown), QZ_ERROR_INVALID_PARAMETER);
  // Device x is (x + 2) / 2, so the rectangle covers columns 0 to 15 of rows 0 and 1. The clip is
  // in device pixels and cuts it to columns 8 to 15, which also shows that the refused clip
  // changed nothing.
  ContextOf(context).FillRect({-2, -2, 30, 2}, Brush::Solid(Rgb(255, 0, 0)));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[x], x >= 8 ? 0x00FF0000u : 0x01010101u) << x;
  EXPECT_EQ(pixels[16 * 2 + 10], 0x01010101u);
  EXPECT_EQ(QzSetDCClip(context, nullptr), QZ_OK);
  ContextOf(context).FillRect({-2, -2, 0, 0}, Brush::Solid(Rgb(255, 0, 0)));
  EXPECT_EQ(pixels[0], 0x00FF0000u);
  QzDeleteDC(context);
  QzDeleteDC(nullptr);
}

TEST(QzCreateMetafile, OnlyLiveHandlesAreMetafiles) {
  const std::vector<uint8_t> emf = EmfBytes().Finish(kInchInHundredths, kInchInHundredths);
  QzMetafile* metafile = nullptr;
  ASSERT_EQ(QzCreateMetafile(emf.data(), emf.size(), &metafile), QZ_OK);
  EXPECT_TRUE(std::ranges::equal(FindMetafile(metafile)->bytes(), emf));
  // The shared pointer keeps the metafile alive after its handle is deleted; only the lookup by
  // handle ends.
  const std::shared_ptr<const Metafile> kept = FindMetafile(metafile);
  QzDeleteMetafile(metafile);
  EXPECT_EQ(kept->bytes().size(), emf.size());  // still usable by whoever holds it
  int stranger = 0;
  for (const void* other : {static_cast<const void*>(metafile), static_cast<const void*>(&stranger),
                            static_cast<const void*>(nullptr)}) {
    EXPECT_THROW(FindMetafile(static_cast<const QzMetafile*>(other)), KPLIBError_enum);
  }
  QzDeleteMetafile(reinterpret_cast<QzMetafile*>(&stranger));  // not a metafile: nothing happens
  const uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_EQ(QzCreateMetafile(junk, sizeof junk, &metafile), QZ_ERROR_INVALID_METAFILE_HANDLE);
  // The variable still held the deleted handle, so null here shows that a failed creation
  // overwrites the output.
  EXPECT_EQ(metafile, nullptr);
  EXPECT_EQ(QzCreateMetafile(nullptr, 0, &metafile), QZ_ERROR_INVALID_METAFILE_HANDLE);
  EXPECT_EQ(QzCreateMetafile(nullptr, 8, &metafile), QZ_ERROR_NULL_POINTER);
}

TEST(QzCreateMetafile, ThreadsMakeAndDeleteHandlesAtOnce) {
  const std::vector<uint8_t> emf = EmfBytes().Finish(kInchInHundredths, kInchInHundredths);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        QzMetafile* metafile = nullptr;
        ASSERT_EQ(QzCreateMetafile(emf.data(), emf.size(), &metafile), QZ_OK);
        EXPECT_EQ(FindMetafile(metafile)->bytes().size(), emf.size());
        QzDeleteMetafile(metafile);
      }
    });
  }
  // The threads use emf by reference, so they must end before it goes out of scope.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace qz::test
