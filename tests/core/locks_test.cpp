/*
 * Checks how objects are registered, told apart by tag, locked in sets and destroyed. Most tests
 * register Session objects, whose hooks append a letter to a shared log, and compare that log to
 * see which hooks ran and in what order. Holds are recursive within a thread, so whether a lock is
 * really free is tested from a second thread, which would block on one left behind. Images go
 * through the same registry under tags of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qzocore/qzocore.h"
#include "qzocore/thread_safe_object.hpp"
#include "support/images.h"

namespace {

// A tag is a function: its address identifies the type, and the code it returns is the error
// reported when an object is not of that type.
KPLIBError_enum SessionTag() { return QZ_ERROR_INVALID_AVI_SESSION; }

// A registered object of a module's own, which writes down what it hears.
struct Session final : IThreadSafeObject {
  std::string* log;
  explicit Session(std::string* log) : log(log) {}
  void OnReadLock() override { *log += "r"; }
  void OnWriteLock() override { *log += "w"; }
  void OnReadUnlock() override { *log += "R"; }
  void OnWriteUnlock() override { *log += "W"; }
  void Destroy() override {
    *log += "d";
    delete this;
  }
};

Session* NewSession(std::string& log, ThreadSafeObjectTag tag = SessionTag) {
  auto* session = new Session(&log);
  // From here on the registry's destroy calls free the session, so a test must not delete it
  // itself.
  EXPECT_EQ(AddThreadSafeObject(session, session, tag), QZ_OK);
  return session;
}

LockObjectsArray Element(void* object, uint32_t exclusive, ThreadSafeObjectTag tag = nullptr) {
  return {object, exclusive, tag, 0};
}

TEST(LockObjects, CallsTheHooksOfEachElementInOrder) {
  std::string log;
  Session* session = NewSession(log);
  // The null element in the middle is skipped even though it asks for an exclusive hold.
  LockObjectsArray set[] = {Element(session, 0), Element(nullptr, 1), Element(session, 1)};
  ASSERT_EQ(LockObjects(set, 3), QZ_OK);
  EXPECT_EQ(set[0].tag, SessionTag) << "a null tag is filled in";
  EXPECT_EQ(log, "rw");
  // The unlock hooks run in the order of the array, not in reverse.
  ASSERT_EQ(UnlockObjects(set, 3), QZ_OK);
  EXPECT_EQ(log, "rwRW");
  ASSERT_EQ(UnlockObjects(set, 3), QZ_OK) << "nothing is held any more";
  EXPECT_EQ(log, "rwRW");
  EXPECT_EQ(DestroyThreadSafeObject(session), QZ_OK);
  EXPECT_EQ(log, "rwRWd");
}

TEST(LockObjects, AFailureHoldsNothing) {
  std::string log;
  Session* first = NewSession(log);
  Session* second = NewSession(log);
  int stranger = 0;
  struct Case {
    LockObjectsArray third;
    int32_t status;
  };
  // The first two elements are valid and the third fails. An unregistered object gives
  // QZ_ERROR_NOT_AN_OBJECT without a tag, but the tag's own code with one. A registered object
  // with the wrong tag also gives the code of the tag asked for.
  const Case cases[] = {
      {Element(&stranger, 1), QZ_ERROR_NOT_AN_OBJECT},
      {Element(&stranger, 0, SessionTag), QZ_ERROR_INVALID_AVI_SESSION},
      {Element(first, 0, GetImageThreadSafeObjectId()), QZ_ERROR_NOT_AN_IMAGE},
  };
  for (const Case& c : cases) {
    LockObjectsArray set[] = {Element(first, 1), Element(second, 0), c.third};
    EXPECT_EQ(LockObjects(set, 3), c.status);
    // Had anything stayed held, the exclusive hold of another thread could not be had now.
    std::thread([&] {
      LockObjectsArray other[] = {Element(first, 1), Element(second, 1)};
      ASSERT_EQ(LockObjects(other, 2), QZ_OK);
      ASSERT_EQ(UnlockObjects(other, 2), QZ_OK);
    }).join();
  }
  // Each round adds wwWW from the other thread. The failed sets add nothing, so no hook may run
  // before the whole set is held.
  EXPECT_EQ(log, "wwWWwwWWwwWW") << "only the other thread's holds were heard";
  EXPECT_EQ(DestroyAllThreadSafeObjects(SessionTag), QZ_OK);
  EXPECT_EQ(log, "wwWWwwWWwwWWdd");
}

TEST(LockObjects, AnArrayOfNothingLocksAndUnlocks) {
  LockObjectsArray set[] = {Element(nullptr, 1), Element(nullptr, 0)};
  EXPECT_EQ(LockObjects(set, 2), QZ_OK);
  EXPECT_EQ(UnlockObjects(set, 2), QZ_OK);
  EXPECT_EQ(LockObjects(nullptr, 0), QZ_OK);
  // A null array is fine with a count of 0 but not with a count of 1.
  EXPECT_EQ(LockObjects(nullptr, 1), QZ_ERROR_NULL_POINTER);
}

TEST(LockObjects, HoldsAreRecursiveAndUpgrade) {
  std::string log;
  Session* session = NewSession(log);
  LockObjectsArray shared[] = {Element(session, 0)};
  LockObjectsArray exclusive[] = {Element(session, 1)};
  ASSERT_EQ(LockObjects(shared, 1), QZ_OK);
  ASSERT_EQ(LockObjects(shared, 1), QZ_OK);
  ASSERT_EQ(LockObjects(exclusive, 1), QZ_OK) << "the only holder upgrades at once";
  ASSERT_EQ(LockObjects(shared, 1), QZ_OK);
  // Releases shared, shared, exclusive, shared. That matches the three shared holds and one
  // exclusive hold by kind, and need not be the reverse of the order they were taken in.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(UnlockObjects(i == 2 ? exclusive : shared, 1), QZ_OK);
  // All four holds are gone: another thread takes the object exclusively without waiting for us.
  std::thread([&] {
    ASSERT_EQ(LockObjects(exclusive, 1), QZ_OK);
    ASSERT_EQ(UnlockObjects(exclusive, 1), QZ_OK);
  }).join();
  EXPECT_EQ(DestroyThreadSafeObject(session), QZ_OK);
}

TEST(LockImages, RefusesWhatIsNoImage) {
  std::string log;
  Session* session = NewSession(log);
  const qz::test::TestImage image(QZ_IMAGE_U8, 2, 2);
  // The session is registered, so it can be locked, but its tag is not that of an image.
  Image* images[] = {image, reinterpret_cast<Image*>(session)};
  const uint32_t exclusive[] = {1, 1};
  EXPECT_EQ(LockImage(images, exclusive, 2), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(log, "wW") << "locked as a set, then given back";
  int stranger = 0;
  images[1] = reinterpret_cast<Image*>(&stranger);
  // An unregistered object is also reported as no image here, not with the more general code that
  // LockObjects gives.
  EXPECT_EQ(LockImage(images, exclusive, 2), QZ_ERROR_NOT_AN_IMAGE);
  // A negative count ends as lack of memory, not as a null pointer error.
  EXPECT_EQ(LockImages(nullptr, -1), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(LockImage(images, exclusive, 1), QZ_OK);
  EXPECT_EQ(UnlockImage(images, exclusive, 1), QZ_OK);
  EXPECT_EQ(DestroyThreadSafeObject(session), QZ_OK);
}

TEST(LockObjectsArray, IsAllocatedAndDisposed) {
  LockObjectsArray* array = nullptr;
  ASSERT_EQ(AllocateLockObjectsArray(&array, 3), QZ_OK);
  ASSERT_NE(array, nullptr);
  array[0] = Element(nullptr, 0);
  EXPECT_EQ(DisposeLockObjectsArray(array), QZ_OK);
  LockObjectsArray* untouched = reinterpret_cast<LockObjectsArray*>(8);
  // An element takes more than 16 bytes, so the size in bytes does not fit in 64 bits. A product
  // that wrapped round would ask for too little memory.
  EXPECT_EQ(AllocateLockObjectsArray(&untouched, UINT64_MAX / 16), QZ_ERROR_OUT_OF_MEMORY);
  // The address 8 is only a marker and is never followed; it shows that a failure leaves the
  // caller's pointer alone.
  EXPECT_EQ(untouched, reinterpret_cast<LockObjectsArray*>(8));
}

// Returning true ends the scan and makes that object its result. With wanted left null no object
// matches, so the scan visits all of them and returns null.
struct CountAll final : IThreadSafeObjectCallback {
  int seen = 0;
  void* wanted = nullptr;
  bool operator()(void* object) override {
    ++seen;
    return object == wanted;
  }
};

TEST(Registry, ScansAndTellsTypesApart) {
  std::string log;
  Session* a = NewSession(log);
  Session* b = NewSession(log);
  Session* untagged = NewSession(log, nullptr);
  CountAll all;
  EXPECT_EQ(CallbackThreadSafeObject(SessionTag, &all), nullptr);
  // The untagged session is not visited, so the count is 2 and not 3.
  EXPECT_EQ(all.seen, 2);
  all.wanted = b;
  EXPECT_EQ(CallbackThreadSafeObject(SessionTag, &all), b);
  EXPECT_EQ(IsThreadSafeObject(a, SessionTag), 1);
  EXPECT_EQ(IsThreadSafeObject(a, nullptr), 0) << "a null tag matches only null tags";
  EXPECT_EQ(IsThreadSafeObject(untagged, nullptr), 1);
  // Destroys a and b only; the untagged session remains and has to be destroyed by itself.
  EXPECT_EQ(DestroyAllThreadSafeObjects(SessionTag), QZ_OK);
  EXPECT_EQ(IsThreadSafeObject(a, SessionTag), 0);
  EXPECT_EQ(IsThreadSafeObject(untagged, nullptr), 1);
  EXPECT_EQ(DestroyThreadSafeObject(untagged), QZ_OK);
  EXPECT_EQ(log, "ddd");
  EXPECT_EQ(AddThreadSafeObject(nullptr, nullptr, SessionTag), QZ_ERROR_NULL_POINTER);
}

TEST(Registry, PrivateImagesHaveTheirOwnTag) {
  const qz::test::TestImage own(QZ_IMAGE_U8, 1, 1);
  Image* shared = nullptr;
  ASSERT_EQ(NewPublicImage(&shared, QZ_IMAGE_U8, 1, 1, 0), QZ_OK);
  const ThreadSafeObjectTag publicTag = GetImageThreadSafeObjectId();
  EXPECT_EQ(publicTag(), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(IsThreadSafeObject(shared, publicTag), 1);
  EXPECT_EQ(IsThreadSafeObject(own, publicTag), 0);
  LockObjectsArray set[] = {Element(own, 1)};
  ASSERT_EQ(LockObjects(set, 1), QZ_OK);
  // The null tag was filled in with that of private images, which returns another code than the
  // public one.
  EXPECT_EQ(set[0].tag(), QZ_ERROR_UNSUPPORTED_ACTION);
  EXPECT_EQ(IsThreadSafeObject(own, set[0].tag), 1);
  ASSERT_EQ(UnlockObjects(set, 1), QZ_OK);
  EXPECT_EQ(DisposeImage(shared), QZ_OK) << "its creator still holds it";
  EXPECT_EQ(IsImage(shared), 0);
}

}  // namespace
