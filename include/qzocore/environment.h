/// The environment of the calling thread.
///
/// The thread core decides how the exports that serve both kinds of caller behave: 0 is the C environment,
/// any other value the host's. Every thread starts with 1, so a C program calls `SetThreadCore(0)` first
/// on each of its threads.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// Sets the calling thread's thread core.
QZ_API int32_t SetThreadCore(uint32_t core);

/// Stores the calling thread's thread core.
QZ_API int32_t GetThreadCore(uint32_t* core);

QZ_END_C
