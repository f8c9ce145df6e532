/* The overlay exports as a C program uses them. Compiled as C11; the test beside it runs it. */
#include <stdio.h>
#include <string.h>

#include "qzocore/qzocore.h"

/* Works only in a function that returns int and has failure and failureSize in scope. The first
   false condition writes its line and text there and returns 1, so later steps do not run. The
   do-while wrapper makes it a single statement. */
#define REQUIRE(condition)                                                 \
  do {                                                                     \
    if (!(condition)) {                                                    \
      snprintf(failure, failureSize, "line %d: %s", __LINE__, #condition); \
      return 1;                                                            \
    }                                                                      \
  } while (0)

/* Stores the characters without the terminating zero, so "marks" takes five bytes. Returns NULL on
   failure, after disposing of an array that was already created; otherwise the caller must dispose
   of it. */
static Array1D_struct* NewName(const char* text) {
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

/* Returns 0 when every step succeeds. The steps build on each other: the group is filled first,
   then its properties, copies and saved form are tested, and clearing comes last. */
int RunOverlaysFromC(char* failure, size_t failureSize) {
  REQUIRE(SetThreadCore(0) == QZ_OK);
  Image* image = NULL;
  Image* copy = NULL;
  REQUIRE(NewImage(&image, QZ_IMAGE_RGB32, 40, 30, 0) == QZ_OK);
  REQUIRE(NewImage(&copy, QZ_IMAGE_RGB32, 40, 30, 0) == QZ_OK);
  Array1D_struct* group = NewName("marks");
  /* Left empty, this array selects all groups in the calls below. */
  Array1D_struct* everyGroup = NULL;
  REQUIRE(group != NULL);
  REQUIRE(NewArray1D(&everyGroup) == QZ_OK);

  const uint32_t red = 0x00FF0000u;
  const QzRect box = {2, 3, 12, 9};
  const QzPoint start = {0, 0}, end = {39, 29};
  REQUIRE(OverlayRect(image, &box, 0, &red, &group) == QZ_OK);
  REQUIRE(OverlayLine(image, &start, &end, &red, 1, &group, 0) == QZ_OK);
  /* The colour is required: a null pointer is reported as an error. */
  REQUIRE(OverlayLine(image, &start, &end, NULL, 1, &group, 0) == QZ_ERROR_NULL_POINTER);
  const uint32_t transparent = 0xFF000000u;
  REQUIRE(OverlayText(image, "label", 0, "DejaVu Sans", 12, 0, 0, 0, &red, &transparent, &start, 0, &group) ==
          QZ_OK);

  const QzOverlayProperties moved = {2, 2, 2, 2};
  /* Starts at zero, so reading back 2 shows that the values set through the empty name reached the
     "marks" group. */
  QzOverlayProperties read = {0, 0, 0, 0};
  REQUIRE(SetOverlayProperties(image, &everyGroup, &moved) == QZ_OK);
  REQUIRE(GetOverlayProperties(image, &group, &read) == QZ_OK);
  REQUIRE(read.shift == 2 && read.symmetry == 2);

  const QzPoint offset = {1, 1};
  REQUIRE(ShiftAndDuplicateImOverlays(image, copy, &offset) == QZ_OK);
  /* The same image is both source and destination, so this covers the in-place path. */
  REQUIRE(SymmetryAndDuplicateImOverlays(copy, copy, 1) == QZ_OK);
  REQUIRE(RotateAndDuplicateImOverlays(image, copy, 180.0f, 1, 0, 0) == QZ_OK);
  REQUIRE(ScaleImOverlays(copy, 0.5, 0.5) == QZ_OK);

  /* The call allocates the buffer and the caller releases it with FreeRPCBuffer. */
  uint8_t* saved = NULL;
  uint32_t size = 0;
  REQUIRE(Priv_SaveImageOverlay(copy, &saved, &size) == QZ_OK);
  REQUIRE(saved != NULL && size > 4);
  FreeRPCBuffer(saved);

  REQUIRE(ClearOverlays(image, &everyGroup) == QZ_OK);
  /* Clearing removes the group itself and not just its items, so looking it up by name now fails. */
  REQUIRE(GetOverlayProperties(image, &group, &read) == QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);
  REQUIRE(Priv_LoadImageOverlay() == QZ_OK);

  DisposeArray1D(everyGroup);
  DisposeArray1D(group);
  DisposeImage(copy);
  DisposeImage(image);
  return 0;
}
