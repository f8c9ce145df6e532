/* A C program without a host, as the public header tells it to work. Returns the number of surprises. */
#include <stdio.h>

#include "qzocore/qzocore.h"

static int Expect(int32_t status, int32_t expected, const char* what) {
  if (status == expected) return 0;
  fprintf(stderr, "%s: %d, not %d\n", what, status, expected);
  return 1;
}

int RunWithoutHost(void) {
  int surprises = 0;
  Array1D_struct* array = NULL;
  Image* image = NULL;
  int32_t corners[4] = {10, 40, 2, 30};

  /* The region conversions work on host handles in either environment, and prepare no host. */
  ROI* region = CreateROI();
  PXROI value = {NULL, NULL};
  surprises += Expect(ConvertToPXROI(NULL, NULL), QZ_ERROR_NULL_POINTER, "ConvertToPXROI(NULL, NULL)");
  surprises += Expect(CreateFromPXROI(NULL) == NULL, 1, "CreateFromPXROI(NULL)");
  surprises += Expect(ConvertToPXROI(region, &value), QZ_ERROR_MEMORY, "ConvertToPXROI without arrays");
  surprises +=
      Expect(ConvertToBoundedPXROI(region, &value), QZ_ERROR_MEMORY, "ConvertToBoundedPXROI without arrays");
  DisposePXROI(&value);
  DestroyROI(region);
  surprises += Expect((int32_t)IsWirefold(), 0, "IsWirefold after the region conversions");

  /* Before the switch, a thread is in the host environment; what needs a host says there is none. */
  surprises += Expect(NewArray1D(&array), QZ_OK, "NewArray1D");
  surprises += Expect(ResizeArray1D(array, 4, 3), QZ_ERROR_NOT_INITIALIZED, "ResizeArray1D without a host");
  surprises += Expect(DisposeArray1D(array), QZ_OK, "DisposeArray1D");
  surprises +=
      Expect(TXR_CoordToRect_v2(corners), QZ_ERROR_SYSTEM, "TXR_CoordToRect_v2 in the host environment");

  surprises += Expect(SetThreadCore(0), QZ_OK, "SetThreadCore");
  surprises += Expect(NewArray1D(&array), QZ_OK, "NewArray1D");
  surprises += Expect(NewImage(&image, QZ_IMAGE_U8, 3, 2, 0), QZ_OK, "NewImage");
  surprises += Expect(GetAllImageInfo(array), QZ_OK, "GetAllImageInfo");
  surprises += Expect(DisposeImage(image), QZ_OK, "DisposeImage");
  surprises += Expect(DisposeArray1D(array), QZ_OK, "DisposeArray1D");
  surprises += Expect(TXR_CoordToRect_v2(corners), QZ_OK, "TXR_CoordToRect_v2");
  surprises += Expect(TXR_ProcessError(QZ_ERROR_MEMORY, 40181), QZ_ERROR_MEMORY, "TXR_ProcessError");
  surprises += Expect(PX_ProcessError_v2(QZ_ERROR_MEMORY, NULL, 109), QZ_ERROR_SYSTEM, "PX_ProcessError_v2");
  surprises += Expect(SetCleanupProc(NULL, 0), QZ_OK, "SetCleanupProc");
  surprises += Expect((int32_t)IsWirefold(), 0, "IsWirefold");
  return surprises;
}
