/* The shortest useful program: reads a picture, converts it to grey and writes it as PNG.
 * Usage: grey <picture> <grey.png> */
#include <qzocore/qzocore.h>
#include <stdio.h>

/* Prints a failure with the library's own text for its status. */
static void ReportFailure(int32_t status) {
  char* text = NULL;
  GetErrorText((uint32_t)status, &text);
  fprintf(stderr, "grey: failed with status 0x%08X: %s\n", (unsigned)status, text ? text : "");
  DisposeMemory(text);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  SetThreadCore(0); /* every thread of a C program does this first */
  Image* colour = NULL;
  Image* grey = NULL;
  int32_t status = NewImage(&colour, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status == QZ_OK) status = NewImage(&grey, QZ_IMAGE_U8, 0, 0, 0);
  if (status == QZ_OK) status = ReadImage(colour, argv[1], NULL, 0, NULL, NULL, NULL);
  if (status == QZ_OK) status = Convert(colour, grey);
  if (status == QZ_OK) status = WriteImage(grey, argv[2], NULL, "PNG", NULL);
  if (status != QZ_OK) ReportFailure(status);
  DisposeImage(grey);
  DisposeImage(colour);
  return status == QZ_OK ? 0 : 1;
}
