/* One inspection through the public C interface: make a camera frame, look at it, and say what was done. */
#include <qzocore/qzocore.h>
#include <stdio.h>

int main(void) {
  Image* frame = NULL;
  int32_t status = NewImage(&frame, QZ_IMAGE_U8, 640, 480, 0);
  if (status != QZ_OK) {
    fprintf(stderr, "could not make a frame: status 0x%08X\n", (unsigned)status);
    return 1;
  }
  const uint8_t grey = 128;
  status = FillImage(frame, &grey);
  const void* pixel = NULL;
  if (status == QZ_OK) status = GetConstImagePixel(frame, 320, 240, &pixel);
  if (status == QZ_OK) {
    printf("made a 640 x 480 U8 frame, filled it with %u, and read %u back at (320, 240)\n", grey,
           *(const uint8_t*)pixel);
  } else {
    fprintf(stderr, "inspection failed: status 0x%08X\n", (unsigned)status);
  }
  DisposeImage(frame);
  return status == QZ_OK ? 0 : 1;
}
