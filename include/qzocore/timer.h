/// The process-wide timer: a monotonic count of ticks, and one deadline that all threads share.
///
/// The library makes the timer when it loads. A deadline is a point of the count; setting a new one replaces
/// the old one for every caller.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

typedef struct Timer Timer;

/// What `SetExpirationTime` reports when there was no deadline, or when the difference does not fit.
#define QZ_NO_OVERSHOOT ((int32_t)0x80000000)

/// Makes a new global timer without a deadline, and returns it; the earlier one stays valid. Every timer ends
/// when the library unloads. Null if it cannot be made, and then the earlier one stays in use.
QZ_API Timer* InitializeHiResTimer(void);

/// Stores the current count of the global timer.
QZ_API int32_t GetHiResTime(int64_t* now);

/// Stores the seconds from count `start` to count `end`, negative if `end` is earlier.
QZ_API int32_t DiffHiResTime(int64_t start, int64_t end, double* seconds);

/// Sets the deadline to `timeout` microseconds from now; a negative `timeout` clears it. `overshoot`, which
/// may be null, receives by how many microseconds the old deadline has passed (negative: how many were left),
/// or QZ_NO_OVERSHOOT.
QZ_API int32_t SetExpirationTime(int32_t timeout, int32_t* overshoot);

/// 1 once the count has passed the deadline, else 0; always 0 without a deadline.
QZ_API uint32_t HasTimeExpired(void);

QZ_END_C
