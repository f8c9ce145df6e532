/* Loads the library, asks for what it makes on first use (the settings and the processor information, the
 * timer's deadline), and unloads it, a few times: every block that a load took is given back by the unload.
 * Where valgrind is installed and the library is not built with a sanitizer, the program runs itself under
 * valgrind and fails on any block definitely lost; otherwise it runs the cycles alone.
 * Usage: unload_leaks_test <path of libqzocore.so>. */
#define _GNU_SOURCE
#include <qzocore/qzocore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/library_calls.h"

enum { kCycles = 3, kLeakStatus = 99 };

static struct {
  __typeof__(&GetNumCores) GetNumCores;
  __typeof__(&SetExpirationTime) SetExpirationTime;
  __typeof__(&InitializeHiResTimer) InitializeHiResTimer;
} qz;

static void Cycles(const char* path) {
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      fprintf(stderr, "%s\n", dlerror());
      exit(1);
    }
    FIND(GetNumCores);
    FIND(SetExpirationTime);
    FIND(InitializeHiResTimer);
    CHECK(qz.GetNumCores() > 0);
    CHECK(qz.InitializeHiResTimer() != NULL);
    int32_t overshoot = 0;
    CHECK(qz.SetExpirationTime(1000, &overshoot) == QZ_OK);
    CHECK(dlclose(library) == 0);
  }
}

static int HasSanitizer(void) {
  return dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init");
}

static int HasValgrind(void) { return system("valgrind --version >/dev/null 2>&1") == 0; }

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[2], "cycles") == 0) {
    Cycles(argv[1]);
    return failures != 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: %s <libqzocore.so>\n", argv[0]);
    return 2;
  }
  if (HasSanitizer() || !HasValgrind()) {
    Cycles(argv[1]);
    printf("%d cycles without a leak check (valgrind not usable here), %d failed checks\n", kCycles,
           failures);
    return failures != 0;
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  CHECK(length > 0);
  self[length > 0 ? length : 0] = 0;
  char leakStatus[32];
  snprintf(leakStatus, sizeof leakStatus, "--error-exitcode=%d", kLeakStatus);
  const pid_t child = fork();
  if (child == 0) {
    execlp("valgrind", "valgrind", "-q", "--leak-check=full", "--errors-for-leak-kinds=definite",
           "--show-leak-kinds=definite", leakStatus, self, argv[1], "cycles", (char*)NULL);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  printf("%d cycles under valgrind: %s\n", kCycles,
         code == 0             ? "nothing lost"
         : code == kLeakStatus ? "blocks lost or memory errors"
                               : "failed");
  return code != 0;
}
