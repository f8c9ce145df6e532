// A sibling module in plain C: it owns three codes between the library's ranges and answers for them from
// its own strings, registering them while it is loaded.
#include <qzocore/errors.h>

enum { kFirstCode = QZ_ERROR_INVALID_Y_STEP + 1, kCaptionId = 7 };

static const QzStringEntry kEntries[] = {
    {2, "The sibling's unknown error."},
    {kCaptionId, "Sibling"},
    {1000, "The sibling's first error."},
    {1001, "The sibling's second error."},
    // The third code has no string.
};
static const QzStringTable kStrings = {kEntries, sizeof kEntries / sizeof kEntries[0]};

static const ErrorRange kRanges[] = {{kFirstCode, kFirstCode + 2, kFirstCode, 1000}};
static const ErrorRangeTable kTable = {QZ_ERROR_RANGE_TABLE_VERSION, kRanges, 1, &kStrings};

// Claims the library's first two codes as well.
static const ErrorRange kGreedyRanges[] = {{kFirstCode + 3, kFirstCode + 3, kFirstCode, 1000},
                                           {QZ_ERROR_SYSTEM, QZ_ERROR_OUT_OF_MEMORY, QZ_ERROR_SYSTEM, 1000}};
static const ErrorRangeTable kGreedyTable = {QZ_ERROR_RANGE_TABLE_VERSION, kGreedyRanges, 2, &kStrings};

static uint32_t registered;

__attribute__((constructor)) static void Load(void) { registered = RegisterErrorCodes(&kTable); }
__attribute__((destructor)) static void Unload(void) { UnregisterErrorCodes(&kTable); }

QZ_API uint32_t SiblingRegistered(void) { return registered; }
QZ_API uint32_t SiblingRegisterGreedy(void) { return RegisterErrorCodes(&kGreedyTable); }
