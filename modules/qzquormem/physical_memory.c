/* libqzquormem.so: resident memory for image buffers.
 *
 * Each block is an anonymous mapping of its own, locked in memory where the process limit allows, with its
 * length kept in front of the caller's bytes so that FreePhysMem can unmap it. */
#define _GNU_SOURCE
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>

#define EXPORT __attribute__((visibility("default")))

/* Keeps the caller's bytes on a 64-byte boundary, as image rows want. */
enum { kPrefix = 64 };

static void* Map(uint32_t size, int flags) {
  const size_t length = (size_t)size + kPrefix;
  uint8_t* start = mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
  if (start == MAP_FAILED) return NULL;
  (void)mlock(start, length); /* Not resident past the process limit, but usable. */
  *(size_t*)start = length;
  return start + kPrefix;
}

/* A block of at least `size` bytes, or null. */
EXPORT void* AllocPhysMem(uint32_t size) { return Map(size, 0); }

/* The same at an address below 4 GiB. */
EXPORT void* AllocPhysMem32(uint32_t size) { return Map(size, MAP_32BIT); }

/* Releases a block of either function. Null is ignored. */
EXPORT void FreePhysMem(void* block) {
  if (!block) return;
  uint8_t* start = (uint8_t*)block - kPrefix;
  munmap(start, *(size_t*)start);
}
