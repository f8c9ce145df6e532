// The controls of the test host, a stand-in for the host's run-time module that keeps books of what the
// library does with it. Tests load it with `dlopen` and find these by name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestHostCounts {
  uint64_t liveHandles;
  uint64_t sessions;
  uint64_t procedures;
  uint64_t faults;  ///< uses of handles that the host never made or has disposed of, disposals included
  uint64_t dialogSetups;
  uint64_t dialogRestores;
  uint64_t references;  ///< external data references not yet released
} TestHostCounts;

void TestHost_Counts(TestHostCounts* counts);
/// The first fault, for a message.
const char* TestHost_FirstFault(void);
/// Makes the allocation `n` from now fail (1 is the next one); 0 lets every allocation succeed.
void TestHost_FailAllocation(uint64_t n);
/// The next registration of a session receives `cookie`.
void TestHost_ReuseCookie(uint64_t cookie);
/// The registration function last called, or "".
const char* TestHost_LastRegistration(void);
/// The end of the host's program: runs the clean-up procedures, then the close callbacks of the sessions.
void TestHost_EndProgram(void);
/// The record of the external data reference `id`, or null.
void* TestHost_Reference(uint32_t id);
/// Releases every external data reference, as the host does when it drops them.
void TestHost_ReleaseReferences(void);
/// The name of the sibling-only function last called, and the value that each of them returns.
const char* TestHost_LastSiblingCall(void);
#define TEST_HOST_SIBLING_RESULT 4242

#ifdef __cplusplus
}
#endif
