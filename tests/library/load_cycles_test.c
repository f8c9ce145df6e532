/* Loads and unloads the library as a program that uses it from time to time would, then exits while it is
 * loaded and an image is alive. Usage: load_cycles_test <path of libqzocore.so>. */
#define _GNU_SOURCE
#include <qzocore/qzocore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/library_calls.h"

enum { kCycles = 25 };

static const char* libraryPath;
static char memoryModulePath[4096];
/* The library's exports, found by name. */
static struct {
  __typeof__(&GetNumCores) GetNumCores;
  __typeof__(&SetNumCores) SetNumCores;
  __typeof__(&UseSSE2) UseSSE2;
  __typeof__(&SetInstructionSetMask) SetInstructionSetMask;
  __typeof__(&UseIPP) UseIPP;
  __typeof__(&SetUseIPP) SetUseIPP;
  __typeof__(&EnsureTBBInitialized) EnsureTBBInitialized;
  __typeof__(&LockNumCoresForDuration) LockNumCoresForDuration;
  __typeof__(&UnlockNumCoresForDuration) UnlockNumCoresForDuration;
  __typeof__(&AllocateMemoryFromWhere) AllocateMemoryFromWhere;
  __typeof__(&DisposeMemory) DisposeMemory;
  __typeof__(&NewImage) NewImage;
  __typeof__(&FillImage) FillImage;
  __typeof__(&GetImagePixel) GetImagePixel;
  __typeof__(&DisposeImage) DisposeImage;
  __typeof__(&SetExpirationTime) SetExpirationTime;
  __typeof__(&Gen_BayerColorDecode2) Gen_BayerColorDecode2;
} qz;

static void* Load(void) {
  void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    exit(1);
  }
  FIND(GetNumCores);
  FIND(SetNumCores);
  FIND(UseSSE2);
  FIND(SetInstructionSetMask);
  FIND(UseIPP);
  FIND(SetUseIPP);
  FIND(EnsureTBBInitialized);
  FIND(LockNumCoresForDuration);
  FIND(UnlockNumCoresForDuration);
  FIND(AllocateMemoryFromWhere);
  FIND(DisposeMemory);
  FIND(NewImage);
  FIND(FillImage);
  FIND(GetImagePixel);
  FIND(DisposeImage);
  FIND(SetExpirationTime);
  FIND(Gen_BayerColorDecode2);
  return library;
}

static Image* FilledImage(uint8_t value) {
  Image* image = NULL;
  CHECK(qz.NewImage(&image, QZ_IMAGE_U8, 5, 3, 2) == QZ_OK);
  CHECK(qz.FillImage(image, &value) == QZ_OK);
  void* pixel = NULL;
  CHECK(qz.GetImagePixel(image, 4, 2, &pixel) == QZ_OK);
  CHECK(pixel && *(uint8_t*)pixel == value);
  return image;
}

/* Each load starts from the defaults, whatever the one before changed. */
static void Work(void) {
  CHECK(qz.UseSSE2() == 0);                /* not filled in before the first GetNumCores */
  CHECK(qz.SetInstructionSetMask(0) == 0); /* fills in the settings first, and the mask stays */
  CHECK(qz.GetNumCores() == (uint32_t)sysconf(_SC_NPROCESSORS_ONLN));
  CHECK(qz.UseSSE2() == 0);
  CHECK(qz.SetInstructionSetMask(0xFFFFFFFF) & QZ_INSTRUCTION_SET_SSE2);
  CHECK(qz.UseIPP() == 1);
  int32_t overshoot = 0;
  CHECK(qz.SetExpirationTime(1000, &overshoot) == QZ_OK && overshoot == QZ_NO_OVERSHOOT);

  qz.EnsureTBBInitialized();
  NumCoresLockGuard guard = {0, NULL};
  CHECK(qz.LockNumCoresForDuration(&guard) == QZ_OK && guard.held == 1);
  qz.UnlockNumCoresForDuration(guard.lock);
  /* Parallel work on every core starts the scheduler's threads, which the unload ends. */
  static uint8_t mosaic[64 * 48];
  static uint32_t colours[64 * 48];
  for (size_t i = 0; i < sizeof mosaic; ++i) mosaic[i] = (uint8_t)(i * 37);
  CHECK(qz.Gen_BayerColorDecode2(colours, mosaic, 48, 64, 64, 64, 1, 8, 1, 1, QZ_IMAGE_RGB32, 1.0, 1.0,
                                 1.0) == QZ_OK);
  CHECK(qz.SetNumCores(1) == 1);
  qz.SetUseIPP(0);

  void* block = NULL;
  CHECK(qz.AllocateMemoryFromWhere(&block, 4096, QZ_SOURCE_PHYSICAL, 0) == QZ_OK);
  qz.DisposeMemory(block);

  CHECK(qz.DisposeImage(FilledImage(0x5A)) == QZ_OK);
}

static int Threads(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  int threads = -1;
  while (status && fgets(line, sizeof line, status))
    if (sscanf(line, "Threads: %d", &threads) == 1) break;
  if (status) fclose(status);
  return threads;
}

/* Runs `action` with standard output and standard error caught, and checks that it printed nothing. */
static void ExpectSilent(void (*action)(void)) {
  fflush(stdout);
  fflush(stderr);
  FILE* caught = tmpfile();
  const int out = dup(1), err = dup(2);
  dup2(fileno(caught), 1);
  dup2(fileno(caught), 2);
  action();
  fflush(stdout);
  fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  struct stat caughtStatus;
  fstat(fileno(caught), &caughtStatus);
  if (caughtStatus.st_size != 0) {
    fprintf(stderr, "the library printed:\n");
    rewind(caught);
    for (int c; (c = fgetc(caught)) != EOF;) fputc(c, stderr);
    ++failures;
  }
  fclose(caught);
}

static void Cycle(void) {
  void* library = Load();
  Work();
  CHECK(dlclose(library) == 0);
  CHECK(dlopen(libraryPath, RTLD_NOW | RTLD_NOLOAD) == NULL);
  CHECK(dlopen(memoryModulePath, RTLD_NOW | RTLD_NOLOAD) == NULL);
}

static void LoadStartsNoThread(void) {
  const int before = Threads();
  void* library = Load();
  CHECK(before > 0 && Threads() == before);
  CHECK(dlclose(library) == 0);
}

/* A copy of the library in a folder of its own does not find the image-memory module beside it. */
static void ImageMemoryModuleMissing(void) {
  char folder[] = "/tmp/qzocore-alone-XXXXXX";
  CHECK(mkdtemp(folder) != NULL);
  char copy[4200];
  snprintf(copy, sizeof copy, "%s/libqzocore.so", folder);
  FILE* from = fopen(libraryPath, "rb");
  FILE* to = fopen(copy, "wb");
  CHECK(from && to);
  char buffer[65536];
  for (size_t n; from && to && (n = fread(buffer, 1, sizeof buffer, from)) > 0;) fwrite(buffer, 1, n, to);
  if (from) fclose(from);
  if (to) fclose(to);

  const char* original = libraryPath;
  libraryPath = copy;
  void* library = Load();
  void* block = &block;
  CHECK(qz.AllocateMemoryFromWhere(&block, 64, QZ_SOURCE_PHYSICAL, 0) == QZ_ERROR_DLL_NOT_FOUND);
  CHECK(block == NULL);
  CHECK(qz.AllocateMemoryFromWhere(&block, 64, QZ_SOURCE_HEAP, 0) == QZ_OK);
  qz.DisposeMemory(block);
  CHECK(dlclose(library) == 0);
  libraryPath = original;
  remove(copy);
  rmdir(folder);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <libqzocore.so>\n", argv[0]);
    return 2;
  }
  libraryPath = argv[1];
  snprintf(memoryModulePath, sizeof memoryModulePath, "%.*s/libqzquormem.so",
           (int)(strrchr(libraryPath, '/') - libraryPath), libraryPath);

  LoadStartsNoThread();
  /* Nothing is printed unasked, neither at loading and unloading nor by the work in between. */
  ExpectSilent(Cycle);
  for (int cycle = 1; cycle < kCycles; ++cycle) Cycle();
  ImageMemoryModuleMissing();

  /* The library unloads at exit with an image that nobody disposed. */
  Load();
  FilledImage(0x33);
  printf("%d cycles of loading and unloading, %d failed checks\n", kCycles, failures);
  return failures != 0;
}
