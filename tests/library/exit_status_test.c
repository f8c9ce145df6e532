/* Ends processes that use the library in every way a program ends, and checks that each keeps its own exit
 * status and its unflushed output: returning from main and calling exit() from another thread, after the
 * scheduler was set up and used in each way, with the library loaded by dlopen and never unloaded, or
 * (built with QZ_LINKED) linked. Usage: exit_status_test <path of libqzocore.so>; each case runs in a
 * program of its own, this one run again with the case's number. */
#define _GNU_SOURCE
#include <pthread.h>
#include <qzocore/qzocore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/library_calls.h"

enum { kExitStatus = 7, kSeconds = 10 };

static struct {
  __typeof__(&EnsureTBBInitialized) EnsureTBBInitialized;
  __typeof__(&SetNumCores) SetNumCores;
  __typeof__(&GetNumCores) GetNumCores;
  __typeof__(&NewImage) NewImage;
  __typeof__(&DisposeImage) DisposeImage;
  __typeof__(&ClearImage) ClearImage;
  __typeof__(&ResampleImpl) ResampleImpl;
  __typeof__(&Gen_BayerColorDecode2) Gen_BayerColorDecode2;
} qz;

static void Load(const char* path) {
#ifdef QZ_LINKED
  (void)path;
  (void)Find;
  qz.EnsureTBBInitialized = EnsureTBBInitialized;
  qz.SetNumCores = SetNumCores;
  qz.GetNumCores = GetNumCores;
  qz.NewImage = NewImage;
  qz.DisposeImage = DisposeImage;
  qz.ClearImage = ClearImage;
  qz.ResampleImpl = ResampleImpl;
  qz.Gen_BayerColorDecode2 = Gen_BayerColorDecode2;
#else
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    exit(1);
  }
  FIND(EnsureTBBInitialized);
  FIND(SetNumCores);
  FIND(GetNumCores);
  FIND(NewImage);
  FIND(DisposeImage);
  FIND(ClearImage);
  FIND(ResampleImpl);
  FIND(Gen_BayerColorDecode2);
#endif
}

static void Resample(InterpolationMethod method) {
  Image* source = NULL;
  Image* destination = NULL;
  CHECK(qz.NewImage(&source, QZ_IMAGE_U8, 64, 48, 0) == QZ_OK && qz.ClearImage(source) == QZ_OK);
  CHECK(qz.NewImage(&destination, QZ_IMAGE_U8, 1, 1, 0) == QZ_OK);
  CHECK(qz.ResampleImpl(source, destination, NULL, 100, 75, method) == QZ_OK);
  qz.DisposeImage(source);
  qz.DisposeImage(destination);
}

static void Demosaic(uint32_t height) {
  static uint8_t mosaic[64 * 48];
  static uint32_t colours[64 * 48];
  CHECK(qz.Gen_BayerColorDecode2(colours, mosaic, height, 64, 64, 64, 1, 8, 1, 1, QZ_IMAGE_RGB32, 1.0, 1.0,
                                 1.0) == QZ_OK);
}

static void* ParallelWorkThenExit(void* unused) {
  (void)unused;
  Resample(QZ_INTERPOLATE_BILINEAR);
  printf("exit from a thread");
  exit(kExitStatus);
}

/* Its status is not checked: work that starts while the process ends may be refused. */
static _Noreturn void* ParallelWorkUntilTheEnd(void* unused) {
  (void)unused;
  Image* source = NULL;
  Image* destination = NULL;
  CHECK(qz.NewImage(&source, QZ_IMAGE_U8, 64, 48, 0) == QZ_OK && qz.ClearImage(source) == QZ_OK);
  CHECK(qz.NewImage(&destination, QZ_IMAGE_U8, 1, 1, 0) == QZ_OK);
  for (;;) qz.ResampleImpl(source, destination, NULL, 100, 75, QZ_INTERPOLATE_BILINEAR);
}

static void SchedulerOnly(void) { qz.EnsureTBBInitialized(); }
static void SplineOnTheCallingThread(void) { Resample(QZ_INTERPOLATE_SPLINE); }
static void ParallelWorkOnOneCore(void) {
  CHECK(qz.SetNumCores(1) == 1);
  Resample(QZ_INTERPOLATE_BILINEAR);
}
static void DemosaicOfTwoRows(void) { Demosaic(2); }
static void ParallelWorkOnEveryCore(void) {
  Resample(QZ_INTERPOLATE_BILINEAR);
  Demosaic(48);
}

/* Neither returns: another thread ends the process while this one waits, or works. */
static void ExitFromAThread(void) {
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, ParallelWorkThenExit, NULL) == 0);
  pthread_join(thread, NULL);
}

static void ExitFromAThreadWhileAnotherWorks(void) {
  pthread_t worker, ender;
  CHECK(pthread_create(&worker, NULL, ParallelWorkUntilTheEnd, NULL) == 0);
  usleep(20000);
  CHECK(pthread_create(&ender, NULL, ParallelWorkThenExit, NULL) == 0);
  pthread_join(ender, NULL);
}

static const struct {
  const char* name;
  void (*run)(void);
} kCases[] = {
    {"the scheduler set up and not used", SchedulerOnly},
    {"a spline on the calling thread", SplineOnTheCallingThread},
    {"parallel work on one core", ParallelWorkOnOneCore},
    {"a demosaic of two rows", DemosaicOfTwoRows},
    {"parallel work on every core", ParallelWorkOnEveryCore},
    {"exit() from a thread", ExitFromAThread},
    {"exit() from a thread while another works", ExitFromAThreadWhileAnotherWorks},
};
enum { kCaseCount = sizeof kCases / sizeof kCases[0] };

/* Runs case `index` in a program of its own and checks how that program ended. */
static void Check(const char* program, const char* library, int index) {
  int output[2];
  CHECK(pipe(output) == 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], 1);
    close(output[0]);
    close(output[1]);
    char number[16];
    snprintf(number, sizeof number, "%d", index);
    alarm(kSeconds);
    execl(program, program, library, number, (char*)NULL);
    _exit(127);
  }
  close(output[1]);
  char text[256] = {0};
  size_t length = 0;
  for (ssize_t n; (n = read(output[0], text + length, sizeof text - 1 - length)) > 0;) length += (size_t)n;
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);

  const int returns =
      kCases[index].run != ExitFromAThread && kCases[index].run != ExitFromAThreadWhileAnotherWorks;
  const char* expected = returns ? "returned from main" : "exit from a thread";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kExitStatus || strcmp(text, expected) != 0) {
    fprintf(stderr, "%s: ", kCases[index].name);
    if (WIFSIGNALED(status))
      fprintf(stderr, "ended by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else
      fprintf(stderr, "exit status %d", WEXITSTATUS(status));
    fprintf(stderr, ", printed \"%s\"; expected status %d and \"%s\"\n", text, kExitStatus, expected);
    ++failures;
  }
}

int main(int argc, char** argv) {
  if (argc == 3) {
    Load(argv[1]);
    kCases[atoi(argv[2])].run();
    if (failures) return 1;
    /* Buffered, since standard output is a pipe: only an orderly end writes it. */
    printf("returned from main");
    return kExitStatus;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: %s <libqzocore.so>\n", argv[0]);
    return 2;
  }
  /* The program's own path, which a tool that runs it (valgrind, say) would take for its own. */
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = 0;
  for (int index = 0; index < kCaseCount; ++index) Check(self, argv[1], index);
  printf("%d ways to end a process, %d failed\n", kCaseCount, failures);
  return failures != 0;
}
