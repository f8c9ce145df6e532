/* One inspection of a camera frame, through the C interface alone.
 *
 * The camera's colour mosaic is demosaiced, a preview is resampled from it, a round region around the part
 * is turned into a mask and measured, and the verdict goes into the frame as custom data and as overlays
 * with text. The frame is saved as PNG with its information and as JPEG 2000, a short movie is made of
 * the marked previews, and all of it is read back and compared.
 *
 * Usage: inspect [image file] [output folder]. Without a file, the camera sees a red part on a grey belt;
 * with one, the camera sees that picture. The pictures go to the output folder (default $TMPDIR, else
 * /tmp). */
#include <qzocore/qzocore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Pixels of RGB32 images are bytes in the order blue, green, red, fourth. */
typedef struct Bgra {
  uint8_t blue, green, red, fourth;
} Bgra;

/* The sensor's mosaic: red at even rows and columns, blue at odd ones, green elsewhere. */
enum { kMosaicPattern = 3, kBilinear = 0 };
enum { kMovieFrames = 8, kMovieRate = 10 };

/* The overlay group that holds what an operator sees of the inspection. */
static const char kMarks[] = "inspection";

static const char* outputFolder = "/tmp";

static int Failed(const char* what, int32_t status) {
  char* text = NULL; /* the library's own text for the status */
  GetErrorText((uint32_t)status, &text);
  fprintf(stderr, "inspect: %s failed with status 0x%08X: %s\n", what, (unsigned)status, text ? text : "");
  DisposeMemory(text);
  return 1;
}

static void OutputPath(char* path, size_t size, const char* name, const char* extension) {
  snprintf(path, size, "%s/qzocore-%s-%d.%s", outputFolder, name, (int)getpid(), extension);
}

static int32_t ImageSize(const Image* image, int32_t* width, int32_t* height) {
  uint32_t w = 0, h = 0;
  const int32_t status = GetImageSize(image, &w, &h);
  *width = (int32_t)w;
  *height = (int32_t)h;
  return status;
}

/* 1 when two RGB32 images have the same size and the same colours in every pixel. */
static int SameColours(Image* a, Image* b) {
  int32_t width, height, otherWidth, otherHeight;
  if (ImageSize(a, &width, &height) != QZ_OK || ImageSize(b, &otherWidth, &otherHeight) != QZ_OK) return 0;
  if (width != otherWidth || height != otherHeight) return 0;
  for (int32_t y = 0; y < height; ++y) {
    void* rowA = NULL;
    void* rowB = NULL;
    if (GetImagePixel(a, 0, y, &rowA) != QZ_OK || GetImagePixel(b, 0, y, &rowB) != QZ_OK) return 0;
    for (int32_t x = 0; x < width; ++x) {
      const Bgra p = ((const Bgra*)rowA)[x], q = ((const Bgra*)rowB)[x];
      if (p.blue != q.blue || p.green != q.green || p.red != q.red) return 0;
    }
  }
  return 1;
}

/* The scene that the camera sees, as RGB32: the user's picture, or a red disc on a grey belt. */
static int32_t LoadScene(Image* scene, const char* path, int32_t* width, int32_t* height) {
  if (path) {
    Image* picture = NULL;
    int32_t status = NewImage(&picture, QZ_IMAGE_RGB32, 0, 0, 0);
    if (status == QZ_OK) status = ReadImage(picture, path, NULL, 0, NULL, NULL, NULL);
    /* Whatever the file holds, the camera sees colours. */
    if (status == QZ_OK) status = Convert(picture, scene);
    DisposeImage(picture);
    if (status == QZ_OK) status = ImageSize(scene, width, height);
    return status;
  }
  *width = 640;
  *height = 480;
  int32_t status = ResizeImage(scene, *width, *height);
  for (int32_t y = 0; status == QZ_OK && y < *height; ++y) {
    void* row = NULL;
    status = GetImagePixel(scene, 0, y, &row);
    for (int32_t x = 0; status == QZ_OK && x < *width; ++x) {
      const int dx = x - *width / 2, dy = y - *height / 2;
      const Bgra belt = {96, 96, 96, 0}, part = {20, 30, 230, 0};
      ((Bgra*)row)[x] = dx * dx + dy * dy < 40 * 40 ? part : belt;
    }
  }
  return status;
}

/* What the sensor records through its colour filter. */
static int32_t ExposeMosaic(Image* scene, Image* mosaic, int32_t width, int32_t height) {
  int32_t status = ResizeImage(mosaic, width, height);
  for (int32_t y = 0; status == QZ_OK && y < height; ++y) {
    void* seen = NULL;
    void* sensed = NULL;
    status = GetImagePixel(scene, 0, y, &seen);
    if (status == QZ_OK) status = GetImagePixel(mosaic, 0, y, &sensed);
    for (int32_t x = 0; status == QZ_OK && x < width; ++x) {
      const Bgra p = ((const Bgra*)seen)[x];
      const int red = x % 2 == 0 && y % 2 == 0, blue = x % 2 == 1 && y % 2 == 1;
      ((uint8_t*)sensed)[x] = red ? p.red : blue ? p.blue : p.green;
    }
  }
  return status;
}

/* The mean red of the frame's pixels that the mask selects, and how many there are. */
static int32_t MeasureRed(Image* frame, Image* mask, double* meanRed, long* count) {
  int32_t width, height;
  int32_t status = ImageSize(frame, &width, &height);
  double sum = 0;
  *count = 0;
  for (int32_t y = 0; status == QZ_OK && y < height; ++y) {
    void* pixels = NULL;
    void* selected = NULL;
    status = GetImagePixel(frame, 0, y, &pixels);
    if (status == QZ_OK) status = GetImagePixel(mask, 0, y, &selected);
    for (int32_t x = 0; status == QZ_OK && x < width; ++x) {
      if (((const uint8_t*)selected)[x] == 0) continue;
      sum += ((const Bgra*)pixels)[x].red;
      ++*count;
    }
  }
  *meanRed = *count ? sum / (double)*count : 0;
  return status;
}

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
static int32_t MarkInspection(Image* frame, const QzRect* ring, const char* verdict) {
  Array1D_struct* group = NewGroupName(kMarks);
  if (!group) return QZ_ERROR_OUT_OF_MEMORY;
  Array1D_struct* const* name = &group;
  const uint32_t yellow = 0x00FFFF00, clear = 0xFF000000; /* blue in the low byte; the fourth: transparent */
  const QzPoint label = {(ring->left + ring->right) / 2, ring->top - 4};
  int32_t status = OverlayOval(frame, ring, 0, &yellow, name);
  if (status == QZ_OK)
    status = OverlayText(frame, verdict, 0, "DejaVu Sans", 20, 1, 1, 2, &yellow, &clear, &label, 0, name);
  DisposeArray1D(group);
  return status;
}

/* Saves the frame as PNG with its information, reads it back, and compares pixels, verdict and marks. */
static int32_t RoundTripPng(Image* frame, Image* mask, const char* verdict, double meanRed, int* same) {
  char path[256];
  OutputPath(path, sizeof path, "inspection-info", "png");
  Image* reread = NULL;
  int32_t status = WriteImageAndOculonInfo(frame, path, NULL);
  if (status == QZ_OK) status = NewImage(&reread, QZ_IMAGE_RGB32, 0, 0, 3);
  if (status == QZ_OK) status = ReadImageAndOculonInfo(reread, path, 0, NULL);
  void* stored = NULL;
  uint32_t size = 0;
  if (status == QZ_OK) status = ReadCustomData(reread, "verdict", &stored, &size);
  double rereadRed = 0;
  long count = 0;
  if (status == QZ_OK) status = MeasureRed(reread, mask, &rereadRed, &count);
  QzOverlayProperties marks;
  Array1D_struct* group = NewGroupName(kMarks);
  const int marked = group && GetOverlayProperties(reread, &group, &marks) == QZ_OK;
  if (status == QZ_OK) {
    *same = marked && size == strlen(verdict) && memcmp(stored, verdict, size) == 0 && rereadRed == meanRed &&
            SameColours(frame, reread);
    printf("Saved it as PNG with its information, read it back and removed it: verdict \"%.*s\", %s, %s.\n",
           (int)size, (const char*)stored, marked ? "marks shown" : "marks lost",
           *same ? "the same pixels" : "different pixels");
  }
  DisposeArray1D(group);
  DisposeMemory(stored);
  DisposeImage(reread);
  unlink(path);
  return status;
}

/* Saves the frame as JPEG 2000, which is lossless here, reads it back and compares. */
static int32_t RoundTripJpeg2000(Image* frame, int* same) {
  char path[256];
  OutputPath(path, sizeof path, "inspection", "jp2");
  Image* reread = NULL;
  int32_t status = WriteImage(frame, path, NULL, "JPEG2000", NULL);
  if (status == QZ_OK) status = NewImage(&reread, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status == QZ_OK) status = ReadImage(reread, path, NULL, 0, NULL, NULL, NULL);
  if (status == QZ_OK) {
    *same = SameColours(frame, reread);
    printf("Saved it as JPEG 2000 and read it back: %s.\n", *same ? "the same pixels" : "different pixels");
  }
  DisposeImage(reread);
  unlink(path);
  return status;
}

/* The preview of movie frame n: the marked preview with a white line that moves down by frame. */
static int32_t MovieFrame(Image* preview, Image* frame, int n) {
  int32_t width, height;
  int32_t status = DuplicateImage(preview, frame);
  if (status == QZ_OK) status = ImageSize(frame, &width, &height);
  void* row = NULL;
  if (status == QZ_OK) status = GetImagePixel(frame, 0, (n * 7) % height, &row);
  for (int32_t x = 0; status == QZ_OK && x < width; ++x) ((Bgra*)row)[x] = (Bgra){255, 255, 255, 0};
  return status;
}

/* Writes a short movie of the marked previews with the verdict as each frame's text, then reads its frames
 * back in another order and compares pictures and texts. */
static int32_t RoundTripMovie(Image* preview, const char* verdict, int* same) {
  char path[256];
  OutputPath(path, sizeof path, "inspection", "avi");
  char text[64];
  Image* frame = NULL;
  Image* reread = NULL;
  Array1D_struct* readText = NULL;
  int32_t writer = 0, reader = 0;
  int32_t status = NewImage(&frame, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&reread, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status == QZ_OK) status = NewArray1D(&readText);
  if (status == QZ_OK)
    status = imgDShowOutMovieCreate(&writer, path, NULL, -1, kMovieRate, 1, sizeof text, 1);
  for (int n = 0; status == QZ_OK && n < kMovieFrames; ++n) {
    const int length = snprintf(text, sizeof text, "frame %d: %s", n, verdict);
    status = MovieFrame(preview, frame, n);
    if (status == QZ_OK)
      status = imgDShowOutMoviePutFrame((uint32_t)writer, 0, text, (uint32_t)length, frame);
  }
  if (writer) {
    const int32_t closed = imgDShowClose(writer, 0);
    if (status == QZ_OK) status = closed;
  }
  if (status == QZ_OK) status = imgDShowMovieOpen(&reader, path);
  uint32_t frames = 0;
  if (status == QZ_OK) status = imgDShowGetInfo(reader, NULL, NULL, NULL, &frames, NULL, NULL, NULL, NULL);
  *same = status == QZ_OK && frames == kMovieFrames;
  for (int i = 0; status == QZ_OK && i < kMovieFrames; ++i) {
    const int n = (i * 3) % kMovieFrames; /* 0, 3, 6, 1, 4, 7, 2, 5 */
    const int length = snprintf(text, sizeof text, "frame %d: %s", n, verdict);
    status = imgDShowGetFrame(reader, (uint32_t)n, 0, readText, reread);
    if (status == QZ_OK) status = MovieFrame(preview, frame, n);
    uint32_t size = 0;
    const void* bytes = NULL;
    if (status == QZ_OK) status = GetArray1DSize(readText, &size);
    if (status == QZ_OK) status = GetConstArray1DPtr(readText, &bytes);
    if (status == QZ_OK)
      *same =
          *same && SameColours(frame, reread) && size == (uint32_t)length && memcmp(bytes, text, size) == 0;
  }
  if (reader) imgDShowClose(reader, 0);
  if (status == QZ_OK)
    printf("Made a movie of %u marked previews at %d frames a second and read them back out of order: %s.\n",
           frames, kMovieRate, *same ? "the same pictures and texts" : "different pictures or texts");
  DisposeArray1D(readText);
  DisposeImage(reread);
  DisposeImage(frame);
  unlink(path);
  return status;
}

int main(int argc, char** argv) {
  SetThreadCore(0); /* a C program, not the host environment */
  const char* temporary = getenv("TMPDIR");
  if (temporary && *temporary) outputFolder = temporary;
  if (argc > 2) outputFolder = argv[2];
  printf("The library runs parallel work on %u cores.\n", GetNumCores());

  Image *scene = NULL, *mosaic = NULL, *frame = NULL, *preview = NULL, *mask = NULL, *marked = NULL;
  int32_t status = NewImage(&scene, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&mosaic, QZ_IMAGE_U8, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&frame, QZ_IMAGE_RGB32, 0, 0, 3);
  if (status == QZ_OK) status = NewImage(&preview, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&mask, QZ_IMAGE_U8, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&marked, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status != QZ_OK) return Failed("making the images", status);

  const char* userFile = argc > 1 ? argv[1] : NULL;
  int32_t width = 0, height = 0;
  if ((status = LoadScene(scene, userFile, &width, &height)) != QZ_OK)
    return Failed("loading the scene", status);
  if ((status = ExposeMosaic(scene, mosaic, width, height)) != QZ_OK) return Failed("exposing", status);
  printf("Exposed a %d x %d frame of %s through the sensor's colour mosaic.\n", (int)width, (int)height,
         userFile ? userFile : "a red part on a grey belt");

  if ((status = CommonBayerDecode(frame, mosaic, kMosaicPattern, kBilinear, 1.0, 1.0, 1.0)) != QZ_OK)
    return Failed("demosaicing", status);
  if ((status = ResampleImpl(frame, preview, NULL, width / 2, height / 2, QZ_INTERPOLATE_BILINEAR)) != QZ_OK)
    return Failed("resampling", status);
  printf("Demosaiced it into an RGB frame, and resampled a preview of %d x %d.\n", (int)width / 2,
         (int)height / 2);

  /* The part sits in the middle; its inside, less a margin, is measured. */
  const int32_t radius = (width < height ? width : height) / 12;
  ROI* region = CreateROI();
  if (!region) return Failed("making the region", QZ_ERROR_OUT_OF_MEMORY);
  const TXRRect inside = {height / 2 - radius + 4, width / 2 - radius + 4, 2 * radius - 8, 2 * radius - 8};
  if ((status = AddOvalContour(region, &inside, NULL)) != QZ_OK) return Failed("adding the oval", status);
  status = ROIToMaskImpl2(mask, width, height, region, 255, 0, NULL);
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
  const QzRect ring = {width / 2 - radius - 6, height / 2 - radius - 6, width / 2 + radius + 6,
                       height / 2 + radius + 6};
  if ((status = MarkInspection(frame, &ring, verdict)) != QZ_OK) return Failed("marking the frame", status);
  char picture[256];
  OutputPath(picture, sizeof picture, "inspection", "png");
  if ((status = MergeOverlays(frame, marked, NULL, 0, 0, NULL)) != QZ_OK ||
      (status = WriteImage(marked, picture, NULL, "PNG", NULL)) != QZ_OK)
    return Failed("showing the marks", status);
  printf("Marked the part and the verdict on the frame's overlays; as an operator sees them: %s.\n", picture);

  int png = 0, jpeg2000 = 0, movie = 0;
  if ((status = RoundTripPng(frame, mask, verdict, meanRed, &png)) != QZ_OK)
    return Failed("the PNG file", status);
  if ((status = RoundTripJpeg2000(frame, &jpeg2000)) != QZ_OK) return Failed("the JPEG 2000 file", status);
  /* The movie shows the marks burned into the preview. */
  if ((status = ResampleImpl(marked, preview, NULL, width / 2, height / 2, QZ_INTERPOLATE_BILINEAR)) != QZ_OK)
    return Failed("resampling the marked frame", status);
  if ((status = RoundTripMovie(preview, verdict, &movie)) != QZ_OK) return Failed("the movie", status);

  DisposeImage(marked);
  DisposeImage(mask);
  DisposeImage(preview);
  DisposeImage(frame);
  DisposeImage(mosaic);
  DisposeImage(scene);
  const int same = png && jpeg2000 && movie;
  printf("%s\n", same ? "Everything read back as it was written." : "Something read back changed.");
  return same ? 0 : 1;
}
