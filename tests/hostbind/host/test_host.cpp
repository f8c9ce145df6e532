// A host for tests. Built three times: with every session function (TEST_HOST_SESSIONS 2), with the older
// registration and look-up only (1), and with memory only (0).
#include "test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hostbind/link/host_api.h"
#include "qzocore/wirefold.hpp"

namespace {

// Fills new handle bytes, so that code which counts on fresh memory being zero shows up in the
// tests.
constexpr uint8_t kJunk = 0xA5;
constexpr int32_t kHostFailure = 2;

struct Session {
  std::string typeName;
  std::string name;
  void* value;
  // The name of an exported function, looked up only when the program ends.
  std::string closeCallback;
};

// All state of the host. The helpers that take a Books& expect the caller to hold the mutex, which
// is not recursive, so they must not call the exported functions.
struct Books {
  std::mutex mutex;
  std::map<QzHostHandle, size_t> handles;
  // Disposed handles keep their master pointer, so that no new handle takes the address and a second
  // disposal, or any later use, is seen for what it is.
  std::set<QzHostHandle> disposed;
  std::map<uint64_t, Session> sessions;
  // Keyed by type name and value name, so that registering the same name again gives the same
  // cookie.
  std::map<std::pair<std::string, std::string>, uint64_t> namedCookies;
  std::vector<std::pair<QzCleanupProc, uint64_t>> procedures;
  std::map<uint32_t, void*> references;  // HBKT records by id
  // Starts above 0, because 0 stands for no cookie in reusedCookie and in UDUnregisterSesn.
  uint64_t nextCookie = 0x1000;
  uint64_t reusedCookie = 0;
  uint32_t nextReference = 1;
  // Counts down the allocations left until one fails; 0 means that none will.
  uint64_t failAt = 0;
  uint64_t faults = 0;
  uint64_t dialogSetups = 0;
  uint64_t dialogRestores = 0;
  std::string firstFault;
  std::string lastRegistration;
  std::string lastSiblingCall;
};

Books& books() {
  // Never deleted, so calls that arrive while the process is shutting down still find the books.
  static Books* theBooks = new Books;
  return *theBooks;
}

void Fault(Books& b, const std::string& what) {
  // All faults are counted but only the first is described, as later ones may just follow from it.
  if (b.faults++ == 0) b.firstFault = what;
}

// With failAt at 2 the first request brings it to 1 and succeeds, the second brings it to 0 and
// fails, and from then on requests succeed again. New handles, real changes of size and new
// references count as requests.
bool AllocationFails(Books& b) { return b.failAt != 0 && --b.failAt == 0; }

bool Known(Books& b, QzHostHandle handle, const char* use) {
  if (b.handles.contains(handle)) return true;
  Fault(b,
        std::string(use) + (b.disposed.contains(handle) ? " of a disposed handle" : " of an unknown handle"));
  return false;
}

// Moves the block, so that the library never keeps the old address; new bytes are junk.
bool Resize(Books& b, QzHostHandle handle, size_t size) {
  // The handle must have passed Known first, since the look-up would otherwise enter it with a
  // size of 0.
  size_t& held = b.handles[handle];
  // Returns before the failure count is touched: a resize to the same size neither moves the block
  // nor uses up a planned failure.
  if (held == size) return true;
  if (AllocationFails(b)) return false;
  // At least one byte is asked for, because malloc(0) may return null, which would look like a
  // failure.
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!block) return false;
  std::memcpy(block, *handle, std::min(held, size));
  if (size > held) std::memset(block + held, kJunk, size - held);
  // The old block goes only once the copy is made, so after any failure above the handle keeps its
  // old bytes and size.
  std::free(*handle);
  *handle = block;
  held = size;
  return true;
}

QzHostHandle NewHandle(Books& b, size_t size) {
  if (AllocationFails(b)) return nullptr;
  // A handle points to a master pointer, which points to the block. Resize can therefore move the
  // block while the library's handle stays the same.
  auto* handle = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*)));
  *handle = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  std::memset(*handle, kJunk, size);
  b.handles[handle] = size;
  return handle;
}

// Names may be the library's own counted strings: read and copy, never keep.
std::string Text(QzHostHandle handle) {
  if (!handle || !*handle) return {};
  int32_t length = 0;
  std::memcpy(&length, *handle, sizeof length);
  // The block is an int32 length followed by that many bytes, without a closing zero. A negative
  // length is read as 0.
  return {reinterpret_cast<const char*>(*handle + sizeof length), static_cast<size_t>(std::max(length, 0))};
}

// Chooses the cookie in this order: one set through TestHost_ReuseCookie, the one already held by
// this type and name, or a new one. Starting at 0x1000, a named value gets 0x1000 and gets it
// again when registered anew, while an unnamed one gets 0x1001.
[[maybe_unused]] uint64_t Register(const char* how, QzHostHandle name, void* value, QzHostHandle type,
                                   uint64_t* cookie, QzHostHandle close) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  b.lastRegistration = how;
  const std::string text = Text(name);
  const std::string typeName = Text(type);
  uint64_t given = 0;
  if (b.reusedCookie) {
    // Reads and clears in one step, so the planned cookie is given out once.
    given = std::exchange(b.reusedCookie, 0);
  } else if (const auto named = b.namedCookies.find({typeName, text});
             !text.empty() && named != b.namedCookies.end()) {
    given = named->second;
  } else {
    given = b.nextCookie++;
  }
  if (!text.empty()) b.namedCookies[{typeName, text}] = given;
  // Replaces whatever session the cookie had before, which is how a reused cookie comes to mean
  // another value.
  b.sessions[given] = {typeName, text, value, Text(close)};
  *cookie = given;
  return given;
}

// The descriptor that the library passes for its image values.
[[maybe_unused]] bool IsImageDescriptor(const void* descriptor) {
  const auto* bytes = static_cast<const uint8_t*>(descriptor);
  static const uint8_t kExpected[62] = {62,   0,    0xF1, 0,   0,   0,   0,   0,   14,  'Q', 'U', 'O', 'R',
                                        ' ',  'I',  'm',  'a', 'g', 'e', '.', 'c', 't', 'l', 0,   38,  0,
                                        0x70, 0x40, 29,   0,   9,   'Q', 'U', 'O', 'R', 'I', 'm', 'a', 'g',
                                        'e',  9,    'Q',  'U', 'O', 'R', 'I', 'm', 'a', 'g', 'e', 10,  'Q',
                                        'U',  'O',  'R',  ' ', 'I', 'm', 'a', 'g', 'e', 0};
  // Null is turned down before memcmp could read through it. Only the length of the table is
  // compared; bytes after it are not looked at.
  return descriptor && std::memcmp(bytes, kExpected, sizeof kExpected) == 0;
}

// Notes which function was reached and returns a fixed result, so that a test can tell both that
// the call arrived and that its result came back.
[[maybe_unused]] int32_t SiblingCall(const char* name) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  b.lastSiblingCall = name;
  return TEST_HOST_SIBLING_RESULT;
}

}  // namespace

extern "C" {

QzHostHandle DSNewHandle(size_t size) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  return NewHandle(b, size);
}

int32_t DSSetHandleSize(QzHostHandle handle, size_t size) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  if (!Known(b, handle, "DSSetHandleSize")) return kHostFailure;
  return Resize(b, handle, size) ? 0 : kHostFailure;
}

// Returns 0 for a handle that is not live, the same as for an empty one; only the fault in the
// books tells them apart.
size_t DSGetHandleSize(QzHostHandle handle) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  return Known(b, handle, "DSGetHandleSize") ? b.handles[handle] : 0;
}

// A second disposal stops at Known, because the handle has moved from handles to disposed, and so
// the block is freed just once.
int32_t DSDisposeHandle(QzHostHandle handle) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  if (!Known(b, handle, "DSDisposeHandle")) return kHostFailure;
  b.handles.erase(handle);
  std::free(*handle);
  b.disposed.insert(handle);
  return 0;
}

int32_t DSCheckHandle(QzHostHandle handle) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // Asking about a bad handle is a legitimate question, so unlike the calls above this notes no
  // fault.
  return b.handles.contains(handle) ? 0 : kHostFailure;
}

// Plain pointers stay out of the books: they are not counted and TestHost_FailAllocation does not
// affect them.
void* DSNewPtr(size_t size) { return std::malloc(size); }

int32_t DSDisposePtr(void* pointer) {
  std::free(pointer);
  return 0;
}

int32_t NumericArrayResize(int32_t typeCode, int32_t dimensions, QzHostHandle* handle, size_t count) {
  size_t elementSize = 0;
  switch (typeCode) {
    case 1:
    case 5:
      elementSize = 1;
      break;
    case 2:
      elementSize = 2;
      break;
    case 3:
      elementSize = 4;
      break;
    case 10:
      elementSize = 8;
      break;
    case 13:
      elementSize = 16;
      break;
    default:
      return kHostFailure;
  }
  if (dimensions < 1 || dimensions > 2) return kHostFailure;
  // One int32 count for each dimension stands before the elements. Only the room is made here; the
  // counts are left for the caller to write.
  const size_t counts = 4 * static_cast<size_t>(dimensions);
  // Elements of 8 or 16 bytes must start at a multiple of 8, so a single 4-byte count is padded.
  // Three 8-byte elements in one dimension take 8 + 24 = 32 bytes, three 4-byte ones 4 + 12 = 16.
  const size_t header = elementSize >= 8 ? std::max<size_t>(counts, 8) : counts;
  const size_t size = header + count * elementSize;
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // A null handle asks for a new array. If that fails it stays null.
  if (!*handle) {
    *handle = NewHandle(b, size);
    return *handle ? 0 : kHostFailure;
  }
  if (!Known(b, *handle, "NumericArrayResize")) return kHostFailure;
  return Resize(b, *handle, size) ? 0 : kHostFailure;
}

#if TEST_HOST_SESSIONS >= 2
int32_t UDCookieToSesn(const uint64_t* cookie, void** session) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // An unknown cookie still returns 0 and leaves the output alone, so the caller has to set it
  // beforehand and check it afterwards.
  if (const auto found = b.sessions.find(*cookie); found != b.sessions.end()) *session = found->second.value;
  return 0;
}

int32_t UDRegisterSesnFlatten2(QzHostHandle name, void* session, QzHostHandle typeName, QzHostHandle, int32_t,
                               uint64_t* cookie, int32_t, QzHostHandle, int32_t, QzHostHandle,
                               QzHostHandle close, QzHostHandle, QzHostHandle) {
  // Each registration function passes its own name, so that a test can see which of them the
  // library chose.
  Register("UDRegisterSesnFlatten2", name, session, typeName, cookie, close);
  return 0;
}
#endif

#if TEST_HOST_SESSIONS >= 1
int32_t TSCookieToSesn(const uint64_t* cookie, void** session, const void* typeDescriptor) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // Noted as a fault, but the look-up goes on, so the test fails on its books and not somewhere
  // later.
  if (!IsImageDescriptor(typeDescriptor)) Fault(b, "TSCookieToSesn with a foreign descriptor");
  if (const auto found = b.sessions.find(*cookie); found != b.sessions.end()) *session = found->second.value;
  return 0;
}

int32_t UDCookieToName(QzHostHandle* name, const uint64_t* cookie) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  const auto found = b.sessions.find(*cookie);
  if (found == b.sessions.end()) return kHostFailure;
  const std::string& text = found->second.name;
  // The caller gets a new handle of its own with a counted string: a name of three letters takes 4
  // + 3 = 7 bytes.
  QzHostHandle made = NewHandle(b, sizeof(int32_t) + text.size());
  if (!made) return kHostFailure;
  const auto length = static_cast<int32_t>(text.size());
  std::memcpy(*made, &length, sizeof length);
  std::memcpy(*made + sizeof length, text.data(), text.size());
  *name = made;
  return 0;
}

int32_t UDRemoveSesn(void* session, QzHostHandle, QzHostHandle, int32_t) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // Goes by value and not by cookie, so every session that holds the value is removed. The erase
  // returns the next position, which is why the loop header does not advance.
  for (auto it = b.sessions.begin(); it != b.sessions.end();) {
    if (it->second.value != session) {
      ++it;
      continue;
    }
    // Has to come before the session is erased, as the key is read from it.
    b.namedCookies.erase({it->second.typeName, it->second.name});
    it = b.sessions.erase(it);
  }
  return 0;
}

int32_t UDUnregisterSesn(const uint64_t* cookie) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // Only the session goes. Its name keeps the cookie, so registering that name again brings the
  // same cookie back, unlike after UDRemoveSesn.
  if (*cookie != 0) b.sessions.erase(*cookie);
  return 0;
}

int32_t UDRegisterSesnFlatten(QzHostHandle name, void* session, QzHostHandle typeName, QzHostHandle, int32_t,
                              uint64_t* cookie, int32_t, QzHostHandle, int32_t, QzHostHandle,
                              QzHostHandle close, QzHostHandle, QzHostHandle) {
  Register("UDRegisterSesnFlatten", name, session, typeName, cookie, close);
  return 0;
}

int32_t UDRegisterSesn(QzHostHandle name, void* session, QzHostHandle typeName, QzHostHandle,
                       uint64_t* cookie, int32_t, QzHostHandle, int32_t, QzHostHandle, QzHostHandle close) {
  Register("UDRegisterSesn", name, session, typeName, cookie, close);
  return 0;
}

int32_t RTSetCleanupProc(QzCleanupProc procedure, uint64_t argument, int32_t mode) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // Mode 2 adds the pair and mode 0 takes off the first equal one; other modes change nothing. A
  // pair added twice needs two removals.
  if (mode == 2) {
    b.procedures.emplace_back(procedure, argument);
  } else if (mode == 0) {
    const auto found = std::find(b.procedures.begin(), b.procedures.end(), std::pair{procedure, argument});
    if (found != b.procedures.end()) b.procedures.erase(found);
  }
  return 0;
}

int32_t WNativeDialogSetup(void) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // Only counted, so that a test can compare the number of set-ups with that of restores.
  ++b.dialogSetups;
  return 0;
}

int32_t WNativeDialogRestore(void) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  ++b.dialogRestores;
  return 0;
}

int32_t HBKT_CreateReference(uint32_t* reference, void** record) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  if (AllocationFails(b)) return kHostFailure;
  *record = std::calloc(1, 0x70);
  *reference = b.nextReference++;
  // The record stays the host's property until the reference is released. It begins as zeros, so a
  // callback that was never filled in reads as null.
  b.references[*reference] = *record;
  return 0;
}

int32_t HBKT_ReleaseRef(uint32_t reference) {
  Books& b = books();
  std::unique_lock lock(b.mutex);
  const auto found = b.references.find(reference);
  if (found == b.references.end()) {
    Fault(b, "HBKT_ReleaseRef of an unknown reference");
    return kHostFailure;
  }
  void* record = found->second;
  // Taken off the books before the callback runs, so that a second release of the same id is noted
  // as a fault and frees nothing.
  b.references.erase(found);
  // The callback enters the library, which may call the host again and would wait forever on a
  // held mutex.
  lock.unlock();
  void (*callback)(void*) = nullptr;
  // The callback fills the last 8 bytes of the record, 0x68 to 0x70.
  std::memcpy(&callback, static_cast<uint8_t*>(record) + 0x68, sizeof callback);
  if (callback) callback(record);
  // Comes after the callback, which still receives the record.
  std::free(record);
  return 0;
}

// The functions that only sibling modules call.
int32_t TrackSBarEvent(void*, QzPoint, int32_t, int32_t, int32_t, int32_t, void*, void*, int32_t, int32_t) {
  return SiblingCall("TrackSBarEvent");
}
void DrawSBar(void*, int32_t, int32_t, int32_t, void*, void*, int32_t, int32_t) { SiblingCall("DrawSBar"); }
int32_t StrLen(const uint8_t*) { return SiblingCall("StrLen"); }
void MoveBlock(const void*, void*, int32_t) { SiblingCall("MoveBlock"); }
int32_t FTextToPath(void*, int32_t, void*) { return SiblingCall("FTextToPath"); }
Wirefold::PathRef* FEmptyPath(Wirefold::PathRef* path) {
  SiblingCall("FEmptyPath");
  return path;
}
int32_t FAddPath(Wirefold::PathRef*, Wirefold::PathRef*, Wirefold::PathRef*) {
  return SiblingCall("FAddPath");
}
int32_t CToPStr(uint8_t*, uint8_t*) { return SiblingCall("CToPStr"); }
int32_t AZSetHandleSize(QzHostHandle, int32_t) { return SiblingCall("AZSetHandleSize"); }
QzHostHandle AZNewHandle(int32_t) {
  SiblingCall("AZNewHandle");
  // A handle cannot carry the fixed result, so the recorded name is the only sign of this call.
  return nullptr;
}
int32_t AZGetHandleSize(const QzHostHandle) { return SiblingCall("AZGetHandleSize"); }
int32_t AZDisposeHandle(QzHostHandle) { return SiblingCall("AZDisposeHandle"); }
#endif

void TestHost_Counts(TestHostCounts* counts) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  *counts = {b.handles.size(), b.sessions.size(), b.procedures.size(), b.faults,
             b.dialogSetups,   b.dialogRestores,  b.references.size()};
}

// Points into the books' own string, so it has to be read or copied before a call that changes it.
const char* TestHost_FirstFault(void) { return books().firstFault.c_str(); }

void TestHost_FailAllocation(uint64_t n) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  // 1 makes the very next counted request fail, and 0 calls off a failure that is still pending.
  b.failAt = n;
}

void TestHost_ReuseCookie(uint64_t cookie) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  b.reusedCookie = cookie;
}

void* TestHost_Reference(uint32_t id) {
  Books& b = books();
  const std::scoped_lock lock(b.mutex);
  const auto found = b.references.find(id);
  return found == b.references.end() ? nullptr : found->second;
}

void TestHost_ReleaseReferences(void) {
#if TEST_HOST_SESSIONS >= 1
  // The ids are collected first because HBKT_ReleaseRef takes the mutex itself and erases from the
  // map that this loop walks.
  std::vector<uint32_t> ids;
  {
    Books& b = books();
    const std::scoped_lock lock(b.mutex);
    for (const auto& [id, record] : b.references) ids.push_back(id);
  }
  for (const uint32_t id : ids) HBKT_ReleaseRef(id);
#endif
}

const char* TestHost_LastRegistration(void) { return books().lastRegistration.c_str(); }

const char* TestHost_LastSiblingCall(void) { return books().lastSiblingCall.c_str(); }

// Nothing is held while the library is called back: disposing of an image calls the host again.
void TestHost_EndProgram(void) {
  Books& b = books();
  std::unique_lock lock(b.mutex);
  // Emptied before the calls, so a procedure that takes itself off finds nothing to remove and
  // cannot disturb the loop over the copy.
  const auto procedures = std::exchange(b.procedures, {});
  lock.unlock();
  for (const auto& [procedure, argument] : procedures) procedure(reinterpret_cast<void*>(argument));
  lock.lock();
  // Taken only after the procedures have run, so sessions that they removed are not closed a
  // second time.
  const auto sessions = std::exchange(b.sessions, {});
  lock.unlock();
  for (const auto& [cookie, session] : sessions) {
    using Close = int32_t (*)(uint64_t);
    // Searches the symbols visible to the whole process, so the library must be loaded with its
    // symbols global. A name that is not found gives null and the session is skipped.
    if (auto close = reinterpret_cast<Close>(dlsym(RTLD_DEFAULT, session.closeCallback.c_str()))) {
      // Passes the session's value as an integer, not its cookie.
      close(reinterpret_cast<uint64_t>(session.value));
    }
  }
}

}  // extern "C"
