/* A C program draws nothing yet, but makes device contexts over its own pixels and metafiles from bytes,
 * through the library as it is loaded. Usage: device_context_test <path of libqzocore.so>. */
#include <qzocore/device_context.h>
#include <qzocore/status.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/library_calls.h"

// Loads the library at run time and calls it through this table, so the program needs no link to
// it. The pointer types come from the public header and the addresses from FIND, which must run
// before any call. The exit code is 2 without a path, 1 when loading or a check fails, otherwise
// 0.
static struct {
  __typeof__(&QzCreateDC) QzCreateDC;
  __typeof__(&QzDeleteDC) QzDeleteDC;
  __typeof__(&QzSetDCMapping) QzSetDCMapping;
  __typeof__(&QzSetDCClip) QzSetDCClip;
  __typeof__(&QzCreateMetafile) QzCreateMetafile;
  __typeof__(&QzDeleteMetafile) QzDeleteMetafile;
} qz;

/* The smallest enhanced metafile: its header and its end record. */
static size_t EmptyMetafile(uint32_t words[27]) {
  // 22 words of header and 5 of end record make 88 + 20 = 108 bytes, the total the header states
  // along with its 2 records.
  static const uint32_t header[22] = {1,       88,      0, 0, 95, 95, 0, 0,    2540, 2540, 0x464D4520,
                                      0x10000, 88 + 20, 2, 1, 0,  0,  0, 1920, 1080, 508,  286};
  memcpy(words, header, sizeof header);
  const uint32_t end[5] = {14, 20, 0, 16, 20};
  memcpy(words + 22, end, sizeof end);
  return 27 * 4;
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
  FIND(QzSetDCMapping);
  FIND(QzSetDCClip);
  FIND(QzCreateMetafile);
  FIND(QzDeleteMetafile);

  uint32_t pixels[8 * 4] = {0};
  QzDC* context = NULL;
  CHECK(qz.QzCreateDC(pixels, 8, 4, 32, &context) == QZ_OK && context);
  // The calls below go on using the first context, so a refused call must leave the pointer as it
  // was.
  CHECK(qz.QzCreateDC(pixels, 8, 4, 31, &context) == QZ_ERROR_INVALID_PARAMETER);
  const QzPoint origin = {0, 0}, one = {1, 1}, none = {0, 1};
  CHECK(qz.QzSetDCMapping(context, origin, one, origin, one) == QZ_OK);
  CHECK(qz.QzSetDCMapping(context, origin, none, origin, one) == QZ_ERROR_INVALID_PARAMETER);
  const QzRect clip = {1, 1, 4, 3};
  CHECK(qz.QzSetDCClip(context, &clip) == QZ_OK);
  CHECK(qz.QzSetDCClip(NULL, &clip) == QZ_ERROR_NULL_POINTER);
  qz.QzDeleteDC(context);

  uint32_t words[27];
  const size_t size = EmptyMetafile(words);
  QzMetafile* metafile = NULL;
  CHECK(qz.QzCreateMetafile(words, size, &metafile) == QZ_OK && metafile);
  qz.QzDeleteMetafile(metafile);
  words[10] = 0;  // no signature
  // The pointer still held the deleted metafile, so this also shows that a failure sets it to
  // null.
  CHECK(qz.QzCreateMetafile(words, size, &metafile) == QZ_ERROR_INVALID_METAFILE_HANDLE && !metafile);

  dlclose(library);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
