/* For the plain C test programs, which load the library by its path as its users do: a check that counts
 * its failures and goes on, and the look-up of the library's functions into a table named `qz`. */
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static int failures;

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* The function `name` of `library`; a program whose library lacks one stops. */
static void* Find(void* library, const char* name) {
  void* function = dlsym(library, name);
  if (!function) {
    fprintf(stderr, "%s is not exported\n", name);
    exit(1);
  }
  return function;
}

/* Fills the entry `name` of the program's table `qz` from the open `library`. */
#define FIND(name) qz.name = (__typeof__(qz.name))Find(library, #name)
