/* The image exports as a C program uses them. Compiled as C11; the test beside it runs it. */
#include <stdio.h>
#include <string.h>

#include "qzocore/qzocore.h"

/* Writes the line and the text of the condition into the caller's buffer and returns 1 from the
   enclosing function, which therefore needs variables named failure and failureSize. The do-while
   makes it one statement, so it can stand under an if without braces. */
#define REQUIRE(condition)                                                 \
  do {                                                                     \
    if (!(condition)) {                                                    \
      snprintf(failure, failureSize, "line %d: %s", __LINE__, #condition); \
      return 1;                                                            \
    }                                                                      \
  } while (0)

int RunImagesFromC(char* failure, size_t failureSize) {
  REQUIRE(SetThreadCore(0) == QZ_OK);
  for (uint32_t type = QZ_IMAGE_U8; type <= QZ_IMAGE_U16; ++type) {
    Image* image = NULL;
    REQUIRE(NewNamedImage(&image, (ImageType)type, 31, 7, 2, "from C", 0) == QZ_OK);
    REQUIRE(FindPublicImageByName("FROM c") == image);

    uint32_t bytes = 0;
    REQUIRE(ImageBytesPerPixel(image, &bytes) == QZ_OK);
    /* Eight bytes hold the widest pixel; a narrower type uses just the first `bytes` of them. */
    uint8_t value[8];
    memset(value, 0xA5, sizeof value);
    REQUIRE(FillImage(image, value) == QZ_OK);
    REQUIRE(MirrorBorder(image) == QZ_OK);
    REQUIRE(ResizeImagePreserveData(image, 31, 5) == QZ_OK);

    const void* pixel = NULL;
    /* Column -2 of row 4 is the outermost left border pixel of the last row kept. It still holds
       the fill value only if shrinking from 7 rows to 5 preserved the border too. */
    REQUIRE(GetConstImagePixel(image, -2, 4, &pixel) == QZ_OK);
    REQUIRE(memcmp(pixel, value, bytes) == 0);

    Image* copy = NULL;
    REQUIRE(NewImage(&copy, QZ_IMAGE_U8, 1, 1, 0) == QZ_OK);
    REQUIRE(DuplicateImage(image, copy) == QZ_OK);
    uint32_t exclusive = 1;
    /* Creation by name hands the image over held exclusively, and that hold is given back before
       the set is locked. */
    REQUIRE(UnlockImage(&image, &exclusive, 1) == QZ_OK);

    LockObjectsArray* set = NULL;
    REQUIRE(AllocateLockObjectsArray(&set, 2) == QZ_OK);
    set[0].object = image;
    set[0].exclusive = 0;
    set[0].tag = NULL;
    set[0].reserved = 0;
    set[1].object = copy;
    set[1].exclusive = 1;
    set[1].tag = NULL;
    set[1].reserved = 0;
    REQUIRE(LockImages(set, 2) == QZ_OK);
    /* The tag went in as null, so locking has filled in the type id. */
    REQUIRE(set[0].tag == GetImageThreadSafeObjectId());
    REQUIRE(UnlockImages(set, 2) == QZ_OK);
    REQUIRE(DisposeLockObjectsArray(set) == QZ_OK);

    Array2D_struct* array = NULL;
    REQUIRE(NewArray2D(&array) == QZ_OK);
    REQUIRE(ConvertToArray(copy, array, NULL) == QZ_OK);
    REQUIRE(array->rows == 5 && array->columns == 31);
    REQUIRE(memcmp(array->data, value, bytes) == 0);
    REQUIRE(DisposeArray2D(array) == QZ_OK);

    REQUIRE(DisposeImage(copy) == QZ_OK);
    REQUIRE(DisposeImage(image) == QZ_OK);
    REQUIRE(IsImage(image) == 0);
  }
  return 0;
}
