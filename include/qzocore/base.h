/// What every other header needs: linkage macros, points and rectangles.
#pragma once

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#define QZ_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QZ_BEGIN_C extern "C" {
#define QZ_END_C }
/// These follow the name of an enumeration, so that C++ may hold any 32-bit value in it, as C may.
#define QZ_BASE_INT32 : int32_t
#define QZ_BASE_UINT32 : uint32_t
#else
#define QZ_BEGIN_C
#define QZ_END_C
#define QZ_BASE_INT32
#define QZ_BASE_UINT32
#endif

typedef struct Image Image;

typedef struct QzPoint {
  int32_t x;
  int32_t y;
} QzPoint;

/// `right` and `bottom` lie just outside the rectangle, unless a function says otherwise.
typedef struct QzRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QzRect;

static_assert(sizeof(QzPoint) == 8 && sizeof(QzRect) == 16, "points and rectangles are plain words");
