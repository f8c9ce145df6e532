/*
 * Holds independent process-wide switches in atomics; relaxed order is enough because no value
 * announces other data.
 */
#include <atomic>

#include "core/settings/settings.h"

namespace qz {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The platform id of the family whose bitmaps have no size limit.
constexpr uint32_t kLargeBitmapPlatform = 2;

constinit std::atomic<bool> useIPP{true};
constinit std::atomic<bool> separateWindowThread{false};
constinit std::atomic<uint32_t> platformId{0};

}  // namespace

void SetPlatformId(uint32_t id) { platformId.store(id, kRelaxed); }

}  // namespace qz

using namespace qz;

uint32_t UseIPP() { return useIPP.load(kRelaxed); }
// A nonzero value of either sign turns it on, and `UseIPP` then returns 1.
void SetUseIPP(int32_t on) { useIPP.store(on != 0, kRelaxed); }

uint8_t UseSeparateWindowThread() { return separateWindowThread.load(kRelaxed); }
void SetSeparateWindowThread(int32_t on) { separateWindowThread.store(on != 0, kRelaxed); }

// Gives 0 until `SetPlatformId` has stored 2, since the id starts at 0.
uint32_t CanDisplayLargeBitmaps() { return platformId.load(kRelaxed) == kLargeBitmapPlatform; }
