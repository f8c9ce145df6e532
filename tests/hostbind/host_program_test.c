/* A program that is itself the host: it exports the host's mark and functions (it is linked with
 * -rdynamic), and the library looks there first, even with a host module loaded.
 * Usage: host_program_test <path of libqzocore.so>. */
#include <dlfcn.h>
#include <qzocore/qzocore.h>
#include <stdio.h>

int32_t gPXRTVersion = 1;

QzHostHandle DSNewHandle(size_t size) {
  (void)size;
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  void* other = dlopen(QZ_TEST_HOST, RTLD_NOW | RTLD_LOCAL);
  if (!library || !other) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  int32_t (*switchCore)(uint32_t) = (int32_t(*)(uint32_t))dlsym(library, "PX_SetThreadCore");
  int32_t (*getFunction)(const char*, void**) =
      (int32_t(*)(const char*, void**))dlsym(library, "PX_GetFunction_v2");
  switchCore(1);
  void* found = NULL;
  int failures = 0;
  if (getFunction("DSNewHandle", &found) != QZ_OK || found != (void*)DSNewHandle) {
    fprintf(stderr, "DSNewHandle was not found in the program\n");
    ++failures;
  }
  if (getFunction("DSDisposeHandle", &found) != QZ_ERROR_NOT_INITIALIZED || found != NULL) {
    fprintf(stderr, "the program's search went on to another module\n");
    ++failures;
  }
  /* The library's exported entries are what the program sees, filled by the first switch. */
  void** entry = (void**)dlsym(library, "_ZN8Wirefold18DSDisposeHandle_EXE");
  if (!entry || !*entry) {
    fprintf(stderr, "Wirefold::DSDisposeHandle_EX is not set\n");
    ++failures;
  }
  return failures;
}
