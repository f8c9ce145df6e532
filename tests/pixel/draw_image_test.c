/* A C program draws images of every pixel type into its own buffer through a device context, with the
 * library as it is loaded. Usage: draw_image_test <path of libqzocore.so>. */
#include <qzocore/colour.h>
#include <qzocore/device_context.h>
#include <qzocore/display.h>
#include <qzocore/image.h>
#include <qzocore/status.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/library_calls.h"

static struct {
  __typeof__(&QzCreateDC) QzCreateDC;
  __typeof__(&QzDeleteDC) QzDeleteDC;
  __typeof__(&NewImage) NewImage;
  __typeof__(&DisposeImage) DisposeImage;
  __typeof__(&FakeImage) FakeImage;
  __typeof__(&DrawImageToDC) DrawImageToDC;
  __typeof__(&DrawImageBackground) DrawImageBackground;
  __typeof__(&DrawImageBackground2) DrawImageBackground2;
  __typeof__(&QzSetDCMapping) QzSetDCMapping;
  __typeof__(&ConvertHSLtoRGB) ConvertHSLtoRGB;
} qz;

enum { kWidth = 8, kHeight = 6, kUntouched = 0x55AA55AAu };

static uint32_t surface[kWidth * kHeight];

static void Clear(void) {
  for (int i = 0; i < kWidth * kHeight; ++i) surface[i] = kUntouched;
}

static uint32_t Grey(uint32_t v) { return v | v << 8 | v << 16; }

static Image* MakeImage(ImageType type, int width, int height, const void* pixels, size_t pixelBytes) {
  Image* image = NULL;
  if (qz.NewImage(&image, type, width, height, 2) != QZ_OK) return NULL;
  for (int y = 0; y < height; ++y) {
    memcpy((char*)image->pixels + (size_t)y * image->lineWidth * pixelBytes,
           (const char*)pixels + (size_t)y * width * pixelBytes, width * pixelBytes);
  }
  return image;
}

/* One row of three pixels of each type, drawn 1:1 at (1, 1), against the display form worked out by hand. */
static void DrawsEveryType(QzDC* context) {
  static const uint8_t u8[3] = {0, 77, 255};
  static const int16_t i16[3] = {100, 200, 300};
  static const uint16_t u16[3] = {1000, 2000, 3000};
  static const float sgl[3] = {-1.0f, 0.0f, 1.0f};
  static const uint8_t rgb[12] = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF};
  static const uint16_t u64[12] = {0x0180, 0, 0xFFFF, 0, 0, 0x0200, 0, 0, 0, 0, 0x0100, 0};
  static const struct {
    ImageType type;
    const void* pixels;
    size_t bytes;
    uint16_t bitCount;
    uint32_t expected[3];
  } cases[] = {
      {QZ_IMAGE_U8, u8, 1, 8, {0, 0x4D4D4D, 0xFFFFFF}},
      {QZ_IMAGE_I16, i16, 2, 8, {0, 0x7F7F7F, 0xFFFFFF}},
      {QZ_IMAGE_U16, u16, 2, 8, {0, 0x7F7F7F, 0xFFFFFF}},
      {QZ_IMAGE_SGL, sgl, 4, 8, {0, 0x7F7F7F, 0xFFFFFF}},
      {QZ_IMAGE_RGB32, rgb, 4, 32, {0x030201, 0x060504, 0x090807}},
      {QZ_IMAGE_RGBU64, u64, 8, 32, {0xFF0001, 0x000200, 0x010000}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Image* image = MakeImage(cases[i].type, 3, 1, cases[i].pixels, cases[i].bytes);
    CHECK(image);
    if (!image) continue;
    Clear();
    QzBitmapInfo info;
    memset(&info, 0, sizeof info);
    for (int c = 0; c < 256; ++c) info.colours[c] = (QzRgbQuad){(uint8_t)c, (uint8_t)c, (uint8_t)c, 0};
    qz.DrawImageToDC(context, 1, 1, 3, 1, image, 0, 0, 3, 1, 1, 0, &info, NULL, NULL);
    for (int x = 0; x < 3; ++x) {
      if (surface[kWidth + 1 + x] != cases[i].expected[x]) {
        fprintf(stderr, "type %d, pixel %d: %06X\n", (int)cases[i].type, x, surface[kWidth + 1 + x]);
        ++failures;
      }
    }
    CHECK(surface[kWidth] == kUntouched && surface[kWidth + 4] == kUntouched && surface[1] == kUntouched);
    CHECK(info.header.height == -1 && info.header.bitCount == cases[i].bitCount);
    qz.DisposeImage(image);
  }
}

/* HSL pixels are shown as the colour that the colour conversion gives them. */
static void ShowsHslAsItsColour(QzDC* context) {
  static const QzPixelHSL32 hsl[3] = {{100, 50, 30, 7}, {200, 255, 170, 0}, {0, 0, 0, 0}};
  Image* image = MakeImage(QZ_IMAGE_HSL32, 3, 1, hsl, 4);
  CHECK(image);
  if (!image) return;
  Clear();
  qz.DrawImageToDC(context, 2, 2, 3, 1, image, 0, 0, 3, 1, 1, 0, NULL, NULL, NULL);
  for (int x = 0; x < 3; ++x) {
    QzPixelRGB32 rgb;
    qz.ConvertHSLtoRGB(&hsl[x], &rgb);
    CHECK(surface[2 * kWidth + 2 + x] == ((uint32_t)rgb.red << 16 | (uint32_t)rgb.green << 8 | rgb.blue));
  }
  CHECK(surface[2 * kWidth + 5] == kUntouched);
  qz.DisposeImage(image);
}

/* The spectrum of a 4 x 4 complex image is shown centred. */
static void CentresTheSpectrum(QzDC* context) {
  float pixels[32] = {16.0f};
  Image* image = MakeImage(QZ_IMAGE_COMPLEX, 4, 4, pixels, 8);
  CHECK(image);
  Clear();
  qz.DrawImageToDC(context, 0, 0, 4, 4, image, 0, 0, 4, 4, 1, 0, NULL, NULL, NULL);
  CHECK(surface[2 * kWidth + 2] == Grey(128) && surface[0] == 0);
  qz.DisposeImage(image);
}

/* A zoom of 2 repeats each pixel twice in both directions; a source rectangle that reaches past the
 * image leaves the pixels that it would have read from outside alone. */
static void StretchesAndStaysInside(QzDC* context) {
  static const uint8_t u8[4] = {10, 20, 30, 40};
  Image* image = MakeImage(QZ_IMAGE_U8, 2, 2, u8, 1);
  CHECK(image);
  Clear();
  qz.DrawImageToDC(context, 0, 0, 4, 4, image, 0, 0, 2, 2, 1, 0, NULL, NULL, NULL);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) CHECK(surface[y * kWidth + x] == Grey(u8[(y / 2) * 2 + x / 2]));
  }
  CHECK(surface[4] == kUntouched && surface[4 * kWidth] == kUntouched);

  Clear();
  qz.DrawImageToDC(context, 0, 0, 4, 4, image, 1, 1, 4, 4, 1, 0, NULL, NULL, NULL);
  CHECK(surface[0] == Grey(40));
  CHECK(surface[1] == kUntouched && surface[kWidth] == kUntouched && surface[3 * kWidth + 3] == kUntouched);
  qz.DisposeImage(image);
}

/* Records over a caller's pixels: packed 3-byte colour, and I16 words that hold unsigned data. They are
 * no registered images, so they draw only without the lock flag. */
static void DrawsFakeRecords(QzDC* context) {
  uint8_t packed[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  Image record;
  CHECK(qz.FakeImage(&record, packed, QZ_IMAGE_RGB32, 2, 1, 4) == QZ_OK);
  Clear();
  qz.DrawImageToDC(context, 0, 0, 2, 1, &record, 0, 0, 2, 1, 1, 0, NULL, NULL, NULL);
  CHECK(surface[0] == kUntouched);
  qz.DrawImageToDC(context, 0, 0, 2, 1, &record, 0, 0, 2, 1, 0, 0, NULL, NULL, NULL);
  CHECK(surface[0] == 0x030201 && surface[1] == 0x060504 && surface[2] == kUntouched);

  uint16_t words[2] = {0x7000, 0x9000};
  CHECK(qz.FakeImage(&record, words, QZ_IMAGE_I16, 2, 1, 2) == QZ_OK);
  Clear();
  qz.DrawImageToDC(context, 0, 0, 2, 1, &record, 0, 0, 2, 1, 0, 0, NULL, NULL, NULL);
  CHECK(surface[0] == 0 && surface[1] == 0xFFFFFF); /* 0x9000 is the larger when unsigned */
}

/* Bad arguments draw nothing. */
static void RefusesQuietly(QzDC* context) {
  Image fake;
  memset(&fake, 0, sizeof fake);
  Clear();
  qz.DrawImageToDC(context, 0, 0, 4, 4, NULL, 0, 0, 4, 4, 1, 0, NULL, NULL, NULL);
  qz.DrawImageToDC(context, 0, 0, 4, 4, &fake, 0, 0, 4, 4, 1, 0, NULL, NULL, NULL);
  qz.DrawImageToDC(NULL, 0, 0, 4, 4, NULL, 0, 0, 4, 4, 1, 0, NULL, NULL, NULL);
  for (int i = 0; i < kWidth * kHeight; ++i) CHECK(surface[i] == kUntouched);
}

/* The background pattern: two rows of the button face, then two rows of white and face pairs. */
static void PaintsTheBackground(QzDC* context) {
  static const uint8_t u8[1] = {0};
  Image* image = MakeImage(QZ_IMAGE_U8, 1, 1, u8, 1);
  Clear();
  QzRect area = {0, 0, kWidth, kHeight};
  qz.DrawImageToDC(context, 5, 5, 1, 1, image, 0, 0, 1, 1, 1, 0, NULL, &area, NULL);
  const uint32_t face = 0xF0F0F0, white = 0xFFFFFF;
  CHECK(surface[0] == face && surface[kWidth + 7] == face);
  CHECK(surface[2 * kWidth] == white && surface[2 * kWidth + 1] == white);
  CHECK(surface[2 * kWidth + 2] == face && surface[3 * kWidth + 4] == white);
  CHECK(surface[5 * kWidth + 5] == 0);

  uint32_t pattern[kWidth * kHeight];
  memcpy(pattern, surface, sizeof pattern);
  QzRect again = {0, 0, kWidth, kHeight};
  const QzRect hole = {5, 5, 6, 6};
  Clear();
  CHECK(qz.DrawImageBackground2(context, &again, &hole, 0, 0, 6, 0) == 1);
  surface[5 * kWidth + 5] = 0;
  CHECK(memcmp(pattern, surface, sizeof pattern) == 0);
  CHECK(qz.DrawImageBackground2(context, &again, NULL, 0, 0, 4, 0) == 0);
  qz.DisposeImage(image);
}

/* The header takes the line width only for grey pixels that a display can take as they are: at an
 * address and a width that are multiples of 4. Otherwise it says the image's width. */
static void GivesTheWidthOfWhatIsShown(QzDC* context) {
  static uint32_t words[16];
  uint8_t* bytes = (uint8_t*)words;
  static const struct {
    int width, lineWidth, offset, headerWidth;
  } cases[] = {{7, 64, 0, 7}, {8, 12, 0, 12}, {8, 12, 1, 8}, {3, 3, 0, 3}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Image record;
    CHECK(qz.FakeImage(&record, bytes + cases[i].offset, QZ_IMAGE_U8, cases[i].width, 1, 1) == QZ_OK);
    record.lineWidth = cases[i].lineWidth; /* rows of a wider buffer */
    QzBitmapInfo info;
    memset(&info, 0, sizeof info);
    qz.DrawImageToDC(context, 0, 0, cases[i].width, 1, &record, 0, 0, cases[i].width, 1, 0, 0, &info, NULL,
                     NULL);
    if (info.header.width != cases[i].headerWidth) {
      fprintf(stderr, "width %d at offset %d: header width %d\n", cases[i].width, cases[i].offset,
              (int)info.header.width);
      ++failures;
    }
  }
}

/* A background in logical units lands where the window origin puts it: with the origin at (3, 0), the
 * area (3, 0, 11, 6) is device columns 0 to 7. Drawing a background leaves the context unmapped. */
static void PaintsTheBackgroundAtTheWindowOrigin(QzDC* context) {
  const QzPoint origin = {3, 0}, unit = {1, 1}, none = {0, 0};
  for (int call = 0; call < 2; ++call) {
    Clear();
    CHECK(qz.QzSetDCMapping(context, origin, unit, none, unit) == QZ_OK);
    QzRect area = {3, 0, 11, 6};
    if (call == 0) {
      CHECK(qz.DrawImageBackground(context, &area, NULL, 0) == 1);
    } else {
      static const uint8_t u8[1] = {0};
      Image* image = MakeImage(QZ_IMAGE_U8, 1, 1, u8, 1);
      qz.DrawImageToDC(context, 3, 0, 0, 0, image, 0, 0, 1, 1, 1, 0, NULL, &area, NULL);
      qz.DisposeImage(image);
    }
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (surface[i] == kUntouched) {
        fprintf(stderr, "call %d: pixel (%d, %d) not painted\n", call, i % kWidth, i / kWidth);
        ++failures;
        break;
      }
    }
    CHECK(area.left == 0 && area.top == 0 && area.right == 8 && area.bottom == 6);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  FIND(QzCreateDC);
  FIND(QzDeleteDC);
  FIND(NewImage);
  FIND(DisposeImage);
  FIND(FakeImage);
  FIND(DrawImageToDC);
  FIND(DrawImageBackground);
  FIND(DrawImageBackground2);
  FIND(QzSetDCMapping);
  FIND(ConvertHSLtoRGB);

  QzDC* context = NULL;
  if (qz.QzCreateDC(surface, kWidth, kHeight, kWidth * 4, &context) != QZ_OK) return 1;
  DrawsEveryType(context);
  ShowsHslAsItsColour(context);
  CentresTheSpectrum(context);
  StretchesAndStaysInside(context);
  DrawsFakeRecords(context);
  RefusesQuietly(context);
  PaintsTheBackground(context);
  GivesTheWidthOfWhatIsShown(context);
  PaintsTheBackgroundAtTheWindowOrigin(context);
  qz.QzDeleteDC(context);

  dlclose(library);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
