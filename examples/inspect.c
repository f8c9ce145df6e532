/* One inspection of a camera frame, through the C interface alone. It grows with the library; for now it
 * makes a colour frame, paints a mark into it and reads the mark back. */
#include <qzocore/qzocore.h>
#include <stdio.h>

enum { kWidth = 640, kHeight = 480 };

/* Pixels of RGB32 images are bytes in the order blue, green, red, alpha. */
typedef struct Bgra {
  uint8_t blue, green, red, alpha;
} Bgra;

static int Failed(const char* what, int32_t status) {
  fprintf(stderr, "inspect: %s failed with status 0x%08X\n", what, (unsigned)status);
  return 1;
}

int main(void) {
  SetThreadCore(0); /* a C program, not the host environment */
  printf("The library runs parallel work on %u cores.\n", GetNumCores());

  Image* frame = NULL;
  int32_t status = NewImage(&frame, QZ_IMAGE_RGB32, kWidth, kHeight, 3);
  if (status != QZ_OK) return Failed("making the frame", status);
  printf("Made a %d x %d RGB frame with a border of 3 pixels.\n", kWidth, kHeight);

  const Bgra grey = {96, 96, 96, 0};
  const Bgra red = {0, 0, 255, 0};
  const QzRect mark = {300, 200, 340, 240};
  if ((status = FillImage(frame, &grey)) != QZ_OK) return Failed("filling the frame", status);
  if ((status = FillImageRect(frame, &mark, &red)) != QZ_OK) return Failed("painting the mark", status);
  printf("Filled it with grey and painted a red mark from (%d, %d) to (%d, %d).\n", mark.left, mark.top,
         mark.right - 1, mark.bottom - 1);

  const QzPoint probes[] = {{320, 220}, {10, 10}};
  for (size_t i = 0; i < sizeof probes / sizeof probes[0]; ++i) {
    void* address = NULL;
    if ((status = GetImagePixel(frame, probes[i].x, probes[i].y, &address)) != QZ_OK)
      return Failed("reading a pixel", status);
    const Bgra* pixel = address;
    printf("Pixel (%d, %d) reads red %u, green %u, blue %u.\n", probes[i].x, probes[i].y, pixel->red,
           pixel->green, pixel->blue);
  }

  DisposeImage(frame);
  printf("Disposed of the frame; no files were written.\n");
  return 0;
}
