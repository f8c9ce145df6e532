/// Process-wide settings: the instruction sets that kernels may use, a few flags, and the number of cores
/// that parallel work runs on.
///
/// The settings are filled in by the first `GetNumCores`, `SetNumCores`, `SetInstructionSetMask`,
/// `InitInstructionSetFlag` or `LockNumCoresForDuration` of the process (and by the first call of a host
/// export), so a mask set before any of them stays. Until then every instruction-set query answers 0 and the
/// core count is 0, so callers ask `GetNumCores` first. None of these functions fails or takes an image lock.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// The instruction sets, as bits of the detected set and of the mask.
typedef enum InstructionSet QZ_BASE_UINT32 {
  QZ_INSTRUCTION_SET_MMX = 1,
  QZ_INSTRUCTION_SET_EXTENDED_MMX = 2,
  QZ_INSTRUCTION_SET_SSE = 4,
  QZ_INSTRUCTION_SET_SSE2 = 8,
  QZ_INSTRUCTION_SET_SSE3 = 16,
  QZ_INSTRUCTION_SET_SSE4_1 = 32,
  QZ_INSTRUCTION_SET_SSE4_2 = 64,
} InstructionSet;

/// The instruction sets that the processor has.
QZ_API uint32_t GetInstructionSetBitField(void);

/// Allows the instruction sets of `mask` and returns those of them that the processor has.
QZ_API uint32_t SetInstructionSetMask(uint32_t mask);

/// Allows the instruction sets up to a level: 1 MMX, 2 extended MMX, 3 SSE, 4 SSE2 (5 and above count as
/// 4, and 0x7FFFFFFF allows every set); 0 and below allow none. The machine-wide file `MMX` in the folder
/// `qzocore` of the system configuration folder may hold one integer, which caps the level. Returns the level
/// in use, as `GetInstructionSetFlag`.
QZ_API uint32_t InitInstructionSetFlag(int32_t level);

/// The highest level, 0 to 4, whose instruction sets the processor has and the mask allows.
QZ_API uint32_t GetInstructionSetFlag(void);

/// Each answers the bit of its instruction set (1, 2, 4, ... 64) if the processor has it and the mask
/// allows it, else 0.
QZ_API uint32_t UseMMX(void);
QZ_API uint32_t UseExtendedMMX(void);
QZ_API uint32_t UseSSE(void);
QZ_API uint32_t UseSSE2(void);
QZ_API uint32_t UseSSE3(void);
QZ_API uint32_t UseSSE4_1(void);
QZ_API uint32_t UseSSE4_2(void);

/// A flag kept for other modules; initially 1.
QZ_API uint32_t UseIPP(void);
QZ_API void SetUseIPP(int32_t on);

/// A flag kept for other modules; initially 0. Saving an image's overlays sets it.
QZ_API uint8_t UseSeparateWindowThread(void);
QZ_API void SetSeparateWindowThread(int32_t on);

/// 1: the system displays bitmaps of any size.
QZ_API uint32_t CanDisplayLargeBitmaps(void);

/// The number of cores that parallel work runs on: the number of online processors unless `SetNumCores`
/// changed it.
QZ_API uint32_t GetNumCores(void);

/// Sets the number of cores, where 0 means the number of online processors, and returns it. A count above
/// the number of processors is refused with 0 and changes nothing. Waits until running parallel work ends.
QZ_API uint32_t SetNumCores(uint32_t count);

/// The lock that keeps the core count unchanged while parallel work runs.
typedef struct NumCoresLock NumCoresLock;

/// A shared hold on the core count. `held` is 1 while `lock` must be given back.
typedef struct NumCoresLockGuard {
  uint8_t held;
  NumCoresLock* lock;
} NumCoresLockGuard;

/// Makes sure that the task scheduler's threads can be used, and keeps them until the library unloads.
QZ_API void EnsureTBBInitialized(void);

/// Takes a shared hold on the core count and fills `guard`; holds may nest. A thread's first hold waits while
/// `SetNumCores` sets the count or waits to; a thread that already holds one takes another at once.
QZ_API int32_t LockNumCoresForDuration(NumCoresLockGuard* guard);

/// Gives back one shared hold of `LockNumCoresForDuration`: pass the guard's `lock`. Null is ignored.
QZ_API void UnlockNumCoresForDuration(NumCoresLock* lock);

QZ_END_C
