/* One inspection of a camera frame, through the C interface alone: the camera's mosaic is demosaiced, a
 * round region around the part is turned into a mask and measured, the verdict goes into the image as
 * custom data, and the image is saved with it and read back. */
#include <qzocore/qzocore.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kWidth = 640, kHeight = 480 };

/* The part: a red disc of radius 40 around (320, 240) on a grey belt. */
enum { kCentreX = 320, kCentreY = 240, kRadius = 40 };

/* The sensor's mosaic: red at even rows and columns, blue at odd ones, green elsewhere. */
enum { kMosaicPattern = 3, kBilinear = 0 };

/* Pixels of RGB32 images are bytes in the order blue, green, red, fourth. */
typedef struct Bgra {
  uint8_t blue, green, red, fourth;
} Bgra;

static int Failed(const char* what, int32_t status) {
  fprintf(stderr, "inspect: %s failed with status 0x%08X\n", what, (unsigned)status);
  return 1;
}

/* What the sensor sees at (x, y) through its colour filter. */
static uint8_t Sensed(int x, int y) {
  const int dx = x - kCentreX, dy = y - kCentreY;
  const int onPart = dx * dx + dy * dy < kRadius * kRadius;
  const int red = (x % 2 == 0 && y % 2 == 0), blue = (x % 2 == 1 && y % 2 == 1);
  if (!onPart) return 96;
  return red ? 230 : blue ? 20 : 30;
}

static int32_t ExposeFrame(Image* mosaic) {
  for (int y = 0; y < kHeight; ++y) {
    void* row = NULL;
    const int32_t status = GetImagePixel(mosaic, 0, y, &row);
    if (status != QZ_OK) return status;
    for (int x = 0; x < kWidth; ++x) ((uint8_t*)row)[x] = Sensed(x, y);
  }
  return QZ_OK;
}

/* The mean red of the frame's pixels that the mask selects, and how many there are. */
static int32_t MeasureRed(Image* frame, Image* mask, double* meanRed, long* count) {
  double sum = 0;
  *count = 0;
  for (int y = 0; y < kHeight; ++y) {
    void* pixels = NULL;
    void* selected = NULL;
    int32_t status = GetImagePixel(frame, 0, y, &pixels);
    if (status == QZ_OK) status = GetImagePixel(mask, 0, y, &selected);
    if (status != QZ_OK) return status;
    for (int x = 0; x < kWidth; ++x) {
      if (((const uint8_t*)selected)[x] == 0) continue;
      sum += ((const Bgra*)pixels)[x].red;
      ++*count;
    }
  }
  *meanRed = *count ? sum / (double)*count : 0;
  return QZ_OK;
}

/* The overlay group that holds what an operator sees of the inspection. */
static const char kMarks[] = "inspection";

static Array1D_struct* NewGroupName(const char* text) {
  Array1D_struct* name = NULL;
  void* bytes = NULL;
  if (NewArray1D(&name) != QZ_OK) return NULL;
  if (ResizeArray1D(name, 1, (uint32_t)strlen(text)) != QZ_OK || GetArray1DPtr(name, &bytes) != QZ_OK) {
    DisposeArray1D(name);
    return NULL;
  }
  memcpy(bytes, text, strlen(text));
  return name;
}

/* A yellow ring around the part and the verdict above it, as overlays that travel with the frame. */
static int32_t MarkInspection(Image* frame, const char* verdict) {
  Array1D_struct* group = NewGroupName(kMarks);
  if (!group) return QZ_ERROR_OUT_OF_MEMORY;
  Array1D_struct* const* name = &group;
  const uint32_t yellow = 0x00FFFF00,
                 clear = 0xFF000000; /* blue in the low byte; a fourth byte: transparent */
  const QzRect ring = {kCentreX - kRadius - 6, kCentreY - kRadius - 6, kCentreX + kRadius + 6,
                       kCentreY + kRadius + 6};
  const QzPoint label = {kCentreX, kCentreY - kRadius - 10};
  int32_t status = OverlayOval(frame, &ring, 0, &yellow, name);
  if (status == QZ_OK)
    status = OverlayText(frame, verdict, 0, "DejaVu Sans", 20, 1, 1, 0, &yellow, &clear, &label, 0, name);
  DisposeArray1D(group);
  return status;
}

int main(void) {
  SetThreadCore(0); /* a C program, not the host environment */
  printf("The library runs parallel work on %u cores.\n", GetNumCores());

  Image* mosaic = NULL;
  Image* frame = NULL;
  Image* mask = NULL;
  Image* reread = NULL;
  int32_t status = NewImage(&mosaic, QZ_IMAGE_U8, kWidth, kHeight, 0);
  if (status == QZ_OK) status = NewImage(&frame, QZ_IMAGE_RGB32, 0, 0, 3);
  if (status == QZ_OK) status = NewImage(&mask, QZ_IMAGE_U8, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&reread, QZ_IMAGE_RGB32, 0, 0, 3);
  if (status != QZ_OK) return Failed("making the images", status);

  if ((status = ExposeFrame(mosaic)) != QZ_OK) return Failed("exposing the frame", status);
  printf("Exposed a %d x %d frame through the sensor's colour mosaic.\n", kWidth, kHeight);

  if ((status = CommonBayerDecode(frame, mosaic, kMosaicPattern, kBilinear, 1.0, 1.0, 1.0)) != QZ_OK)
    return Failed("demosaicing", status);
  printf("Demosaiced it into an RGB frame.\n");

  ROI* region = CreateROI();
  if (!region) return Failed("making the region", QZ_ERROR_OUT_OF_MEMORY);
  const TXRRect around = {kCentreY - kRadius + 4, kCentreX - kRadius + 4, 2 * kRadius - 8, 2 * kRadius - 8};
  if ((status = AddOvalContour(region, &around, NULL)) != QZ_OK) return Failed("adding the oval", status);
  status = ROIToMaskImpl2(mask, kWidth, kHeight, region, 255, 0, NULL);
  DestroyROI(region);
  if (status != QZ_OK) return Failed("making the mask", status);

  double meanRed = 0;
  long count = 0;
  if ((status = MeasureRed(frame, mask, &meanRed, &count)) != QZ_OK) return Failed("measuring", status);
  const char* verdict = meanRed > 200 ? "part present" : "part missing";
  printf("Masked an oval of %ld pixels inside the part: mean red %.1f, so \"%s\".\n", count, meanRed,
         verdict);

  if ((status = WriteCustomData(frame, "verdict", verdict, (uint32_t)strlen(verdict))) != QZ_OK)
    return Failed("storing the verdict", status);
  if ((status = MarkInspection(frame, verdict)) != QZ_OK) return Failed("marking the frame", status);
  printf("Marked the part and the verdict on the frame's overlays.\n");

  char path[64];
  snprintf(path, sizeof path, "/tmp/qzocore-inspection-%d.png", (int)getpid());
  if ((status = WriteImageAndOculonInfo(frame, path, NULL)) != QZ_OK) return Failed("saving", status);
  printf("Saved the frame with its verdict to %s.\n", path);

  if ((status = ReadImageAndOculonInfo(reread, path, 0, NULL)) != QZ_OK)
    return Failed("reading back", status);
  void* stored = NULL;
  uint32_t size = 0;
  if ((status = ReadCustomData(reread, "verdict", &stored, &size)) != QZ_OK)
    return Failed("reading the verdict", status);
  double rereadRed = 0;
  long rereadCount = 0;
  if ((status = MeasureRed(reread, mask, &rereadRed, &rereadCount)) != QZ_OK)
    return Failed("measuring again", status);
  QzOverlayProperties marks;
  Array1D_struct* group = NewGroupName(kMarks);
  const int marked = group && GetOverlayProperties(reread, &group, &marks) == QZ_OK;
  DisposeArray1D(group);
  printf("Read it back: verdict \"%.*s\", mean red %.1f over the same mask, %s.\n", (int)size,
         (const char*)stored, rereadRed, marked ? "marks shown" : "marks lost");
  const int same =
      marked && size == strlen(verdict) && memcmp(stored, verdict, size) == 0 && rereadRed == meanRed;
  DisposeMemory(stored);

  DisposeImage(reread);
  DisposeImage(mask);
  DisposeImage(frame);
  DisposeImage(mosaic);
  printf("Disposed of the images; the saved frame stays at %s.\n", path);
  return same ? 0 : 1;
}
