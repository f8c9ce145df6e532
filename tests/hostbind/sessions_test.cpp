/*
 * Checks how a host value, a cookie beside an image pointer, is tied to a library image from
 * creation to disposal. Create and Dispose go through the PX_ calls, ResolveStatus turns a value
 * back into a pointer, and IsImage then tells a live image from a disposed one. The Sessions tests
 * get a new TestHost from their fixture; the OlderHosts tests build one that offers less and set
 * the thread core themselves. Tests end with ExpectCleanBooks, whose argument counts the names
 * still held for disposed cookies, so string handles that a test owns must be disposed before it.
 */
#include <thread>
#include <vector>

#include "host_support.h"

namespace qz::testing {
namespace {

// Makes an unnamed image through the host, as a host program does.
QzHostImage Create(QzHostHandle name = nullptr, ImageType type = QZ_IMAGE_U8) {
  QzHostImage value{};
  Cluster cluster;
  PX_Create(name, 0, type, 4, 3, 0, &value, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK) << cluster.source();
  return value;
}

// Passes status 0 in, so an error in the cluster comes from the disposal itself and not from an
// earlier call.
void Dispose(QzHostImage& value) {
  Cluster cluster;
  PX_Dispose(&value, 0, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);
}

// Status and pointer must be read together. A remembered cookie of a disposed image gives QZ_OK
// and a pointer that IsImage rejects; an unknown cookie gives QZ_ERROR_NOT_AN_IMAGE and the
// pointer that the value carried.
int32_t ResolveStatus(const QzHostImage& value, Image** image) { return PX_PXDTToKPImage(&value, image); }

class Sessions : public ::testing::Test {
 protected:
  // Core 1 makes the test's thread a host thread; tests that need a C thread start one and set
  // core 0 there.
  void SetUp() override { PX_SetThreadCore(1); }

  const TestHost host;
};

TEST_F(Sessions, AnUnnamedImageIsASessionThatTheEndOfTheProgramDisposes) {
  QzHostImage value = Create();
  EXPECT_NE(value.cookie, 0u);
  EXPECT_EQ(host.LastRegistration(), "UDRegisterSesnFlatten2");
  Image* image = nullptr;
  ASSERT_EQ(ResolveStatus(value, &image), QZ_OK);
  EXPECT_EQ(IsImage(image), 1);
  EXPECT_EQ(image->hostCookie, value.cookie);
  // An unnamed image has a session and also one procedure, which disposes it when the program
  // ends. A named image has the session alone.
  const TestHostCounts counts = host.Counts();
  EXPECT_EQ(counts.sessions, 1u);
  EXPECT_EQ(counts.procedures, 1u);

  host.EndProgram();
  EXPECT_EQ(IsImage(image), 0);
  EXPECT_EQ(host.Counts().procedures, 0u);
  host.ExpectCleanBooks(1);  // the disposed session's name
}

TEST_F(Sessions, TheCookieOfADisposedImageFailsAtTheLock) {
  const QzHostHandle name = host.NewString("camera");
  QzHostImage value = Create(name);
  EXPECT_EQ(host.Counts().procedures, 0u) << "a named image outlives the program";
  Dispose(value);
  EXPECT_EQ(host.Counts().sessions, 0u);

  // The lookup itself succeeds and yields a pointer that is not null; the call that uses the
  // image, PX_GetImageSize here, is the one that reports the error.
  Image* image = nullptr;
  EXPECT_EQ(ResolveStatus(value, &image), QZ_OK);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(IsImage(image), 0);
  Cluster cluster;
  uint32_t width = 0, height = 0;
  PX_GetImageSize(&value, &width, &height, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(cluster.source(), "QUOR Get Image Size\n  ");

  Cluster again;
  PX_Dispose(&value, 0, &again);
  EXPECT_EQ(again.status, 0) << "disposing twice is no failure";
  // The qualified name reaches the string handle in the base class, which the method source() of
  // Cluster hides. The test owns that handle, and leaving it would upset the count below.
  host.Dispose(cluster.QzErrorCluster::source);
  host.Dispose(name);
  host.ExpectCleanBooks(1);
}

// An image handed to the host twice is two sessions; its disposal ends both, so that neither value can
// reach an image that later takes its address.
TEST_F(Sessions, DisposingAnImageEndsEverySessionRegisteredForIt) {
  QzHostImage first = Create();
  Image* image = nullptr;
  ASSERT_EQ(ResolveStatus(first, &image), QZ_OK);
  const QzHostHandle name = host.NewString("again");
  QzHostImage second{};
  // A second registration under another name gives the same image a second cookie and leaves the
  // first one valid.
  ASSERT_EQ(PX_RegisterPXImage(&second, name, image), QZ_OK);
  ASSERT_NE(second.cookie, first.cookie);
  EXPECT_EQ(host.Counts().sessions, 2u);

  // Disposes by pointer and names no cookie, so the library must find both sessions from the
  // image.
  EXPECT_EQ(DisposeImage(image), QZ_OK);
  EXPECT_EQ(host.Counts().sessions, 0u);
  std::vector<QzHostImage> later;
  // Eight new images give the allocator a chance to hand out the freed address again. A stale
  // cookie that still led to that address would then reach a live image.
  for (int i = 0; i < 8; ++i) later.push_back(Create());
  for (const QzHostImage* value : {&first, &second}) {
    Image* resolved = nullptr;
    EXPECT_EQ(ResolveStatus(*value, &resolved), QZ_OK);
    EXPECT_EQ(IsImage(resolved), 0) << "the cookie of a disposed image resolves to no image";
    Cluster cluster;
    uint32_t width = 0, height = 0;
    PX_GetImageSize(const_cast<QzHostImage*>(value), &width, &height, &cluster);
    EXPECT_EQ(cluster.code, QZ_ERROR_NOT_AN_IMAGE);
    host.Dispose(cluster.QzErrorCluster::source);
  }
  host.EndProgram();
  host.Dispose(name);
  // Two names for the cookies of the first image and one for each of the eight later images, which
  // the end of the program disposed: 10.
  host.ExpectCleanBooks(2 + later.size());
}

// A cookie that the host gives to another image belongs to that image from then on.
TEST_F(Sessions, ACookieTakenOverByAnotherImageSurvivesTheFirstImage) {
  const QzHostHandle name = host.NewString("shared name");
  QzHostImage first = Create();
  QzHostImage second = Create();
  Image *one = nullptr, *two = nullptr;
  ResolveStatus(first, &one);
  ResolveStatus(second, &two);
  QzHostImage a{}, b{};
  // Both calls use one name, so the host answers with one cookie. The second call moves it from
  // `one` to `two`, and disposing `one` must then leave it alone.
  PX_RegisterPXImage(&a, name, one);
  PX_RegisterPXImage(&b, name, two);
  ASSERT_EQ(a.cookie, b.cookie) << "the test host gives one name one cookie";
  EXPECT_EQ(DisposeImage(one), QZ_OK);
  Image* resolved = nullptr;
  EXPECT_EQ(ResolveStatus(b, &resolved), QZ_OK);
  EXPECT_EQ(resolved, two);
  host.EndProgram();
  host.Dispose(name);
  // Four registrations but three distinct cookies: one from each Create and the shared one.
  host.ExpectCleanBooks(3);
}

TEST_F(Sessions, OnlyTheLast256DisposedCookiesAreRemembered) {
  std::vector<QzHostImage> values;
  for (int i = 0; i < 257; ++i) values.push_back(Create());
  // Disposes 257 images, one more than are remembered, so the cookie of values[0] drops out and
  // that of values[1] is the oldest left.
  host.EndProgram();
  Image* image = nullptr;
  // A forgotten cookie is treated like an unknown one: the error comes with the value's own
  // pointer, which must not be used.
  EXPECT_EQ(ResolveStatus(values[0], &image), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(image, values[0].image);
  EXPECT_EQ(ResolveStatus(values[1], &image), QZ_OK);
  EXPECT_EQ(IsImage(image), 0);
  host.ExpectCleanBooks(256);
}

TEST_F(Sessions, ACookieThatTheHostHandsOutAgainNamesTheNewImage) {
  QzHostImage first = Create();
  Dispose(first);
  // Makes the host give out the cookie of the disposed image once more. Registration has to drop
  // the remembered entry, or the new image would resolve as a disposed one.
  host.ReuseCookie(first.cookie);
  QzHostImage second = Create();
  ASSERT_EQ(second.cookie, first.cookie);
  Image* image = nullptr;
  ASSERT_EQ(ResolveStatus(second, &image), QZ_OK);
  EXPECT_EQ(IsImage(image), 1);
  // Zero while `second` is still alive: the name remembered for the first image has been given
  // back, and a live session's name is not counted.
  host.ExpectCleanBooks(0);
  Dispose(second);
  host.ExpectCleanBooks(1);
}

TEST_F(Sessions, UnregisteringACookieAgainGivesBackTheNameItRemembered) {
  QzHostImage value = Create();
  Image* image = nullptr;
  ResolveStatus(value, &image);
  uint64_t cookie = value.cookie;
  EXPECT_EQ(PX_UnregisterPXImage(&cookie), QZ_OK);
  // The first call ends the session and the second releases the name kept for the cookie, so
  // nothing is left to count. The image outlives both calls and is disposed by its pointer below.
  EXPECT_EQ(PX_UnregisterPXImage(&cookie), QZ_OK);
  host.ExpectCleanBooks(0);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
  host.EndProgram();
  host.ExpectCleanBooks(0);
}

TEST_F(Sessions, UnknownCookiesAreNoImageAndConversionsStillWriteNewOnes) {
  // An address that holds no image. It is only compared and passed along; the test never hands it
  // to IsImage.
  Image* dangling = reinterpret_cast<Image*>(uintptr_t{0x1234});
  QzHostImage unknown{0xDEAD, dangling};
  Image* image = nullptr;
  EXPECT_EQ(ResolveStatus(unknown, &image), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(image, dangling);

  const QzHostHandle name = host.NewString("kept");
  QzNamedImage named{name, dangling};
  // On failure the image pointer is cleared, so the dangling one cannot be taken for a result,
  // while the name stays as it was.
  EXPECT_EQ(PX_PXDTToImage(&named, &unknown), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(named.image, nullptr);
  EXPECT_EQ(Text(named.name), "kept");

  Image* made = nullptr;
  ASSERT_EQ(NewImage(&made, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);
  QzNamedImage source{name, made};
  // The value still holds 0xDEAD, which belongs to no session, so the conversion must register
  // `made` and overwrite the cookie.
  ASSERT_EQ(PX_ImageToPXDT(&source, &unknown), QZ_OK);
  EXPECT_NE(unknown.cookie, 0xDEADu);
  ASSERT_EQ(ResolveStatus(unknown, &image), QZ_OK);
  EXPECT_EQ(image, made);

  // Back again: the image and, as it is unnamed, an empty name.
  QzNamedImage back{name, nullptr};
  ASSERT_EQ(PX_PXDTToImage(&back, &unknown), QZ_OK);
  EXPECT_EQ(back.image, made);
  EXPECT_EQ(Text(name), "");

  // Creating into a value with an unknown cookie registers the new image under a new one.
  QzHostImage stale{0xBEEF, dangling};
  Cluster cluster;
  PX_Create(nullptr, 0, QZ_IMAGE_U8, 2, 2, 0, &stale, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK) << cluster.source();
  EXPECT_NE(stale.cookie, 0xBEEFu);
  Image* created = nullptr;
  ASSERT_EQ(ResolveStatus(stale, &created), QZ_OK);
  EXPECT_NE(created, dangling);
  EXPECT_EQ(IsImage(created), 1);
  Dispose(stale);

  EXPECT_EQ(DisposeImage(made), QZ_OK);
  host.Dispose(name);
  // One name for `stale` and one for `made`, both disposed just above.
  host.ExpectCleanBooks(2);
}

TEST_F(Sessions, ImagesDisposedOnACThreadEndTheirSessions) {
  QzHostImage value = Create();
  Image* image = nullptr;
  ResolveStatus(value, &image);
  // Disposal on a C thread must end the session and also withdraw the end-of-program procedure,
  // which would otherwise run for an image that is gone. The join makes sure that the counts are
  // read afterwards.
  std::thread([&] {
    SetThreadCore(0);
    EXPECT_EQ(DisposeImage(image), QZ_OK);
  }).join();
  const TestHostCounts counts = host.Counts();
  EXPECT_EQ(counts.sessions, 0u);
  EXPECT_EQ(counts.procedures, 0u);
  host.ExpectCleanBooks(1);
}

TEST_F(Sessions, AnUnflattenFindsTheSessionUnderTheNameItBeginsWith) {
  const QzHostHandle name = host.NewString("part");
  QzHostImage value = Create(name);
  Image* session = nullptr;
  ResolveStatus(value, &session);
  const struct {
    const char* name;
    // The session is found if the given text starts with its whole name, or if no text is given:
    // "parts" starts with "part", "par" is too short and "tart" differs in its first letter. A
    // miss is still QZ_OK and leaves the destination null.
    bool found;
  } kCases[] = {{nullptr, true}, {"part", true}, {"parts", true}, {"par", false}, {"tart", false}};
  for (const auto& c : kCases) {
    Image* destination = nullptr;
    EXPECT_EQ(SetUnflattenedImageDest(value.cookie, c.name, &destination), QZ_OK);
    EXPECT_EQ(destination, c.found ? session : nullptr) << (c.name ? c.name : "(none)");
  }
  Image* untouched = nullptr;
  EXPECT_EQ(SetUnflattenedImageDest(0, nullptr, &untouched), QZ_OK);
  EXPECT_EQ(untouched, nullptr);
  Dispose(value);
  host.Dispose(name);
  host.ExpectCleanBooks(1);
}

// A host thread's unflatten goes into the session that the bytes name; a C thread's goes into its own image
// and leaves the session alone.
TEST_F(Sessions, OnlyAHostThreadUnflattensIntoTheSession) {
  const QzHostHandle name = host.NewString("part");
  QzHostImage value = Create(name);
  Image* session = nullptr;
  ASSERT_EQ(ResolveStatus(value, &session), QZ_OK);
  const uint8_t flattened = 7, later = 9;
  ASSERT_EQ(FillImage(session, &flattened), QZ_OK);
  std::vector<uint8_t> bytes;
  auto pixel = [](const Image* image) { return static_cast<const uint8_t*>(image->pixels)[0]; };
  std::thread([&] {
    SetThreadCore(0);
    Array1D_struct* array = nullptr;
    ASSERT_EQ(NewArray1D(&array), QZ_OK);
    ASSERT_EQ(
        FlattenImageToArray1D_v3(session, array, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 0, QZ_FLATTEN_NEWEST),
        QZ_OK);
    const auto* data = static_cast<const uint8_t*>(array->data);
    // Copies the bytes out, as the array that holds them is disposed on the next line.
    bytes.assign(data, data + array->count);
    DisposeArray1D(array);
  }).join();
  ASSERT_EQ(FillImage(session, &later), QZ_OK);

  // The order matters: the pass with core 1 overwrites the session's 9 with 7, so the check that
  // core 0 leaves 9 there has to run first.
  for (const int32_t threadCore : {0, 1}) {
    SCOPED_TRACE(threadCore);
    std::thread([&] {
      SetThreadCore(threadCore);
      Image* own = nullptr;
      ASSERT_EQ(NewImage(&own, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);
      Image* destination = own;
      // Borrows the vector's memory, so this array must not go to DisposeArray1D.
      Array1D_struct array = {bytes.data(), static_cast<uint32_t>(bytes.size()), 0, bytes.size()};
      EXPECT_EQ(UnflattenImageFromArray1D(&destination, &array), QZ_OK);
      EXPECT_EQ(destination, threadCore ? session : own);
      EXPECT_EQ(pixel(destination), flattened);
      EXPECT_EQ(pixel(session), threadCore ? flattened : later);
      // Uses `own` and not `destination`, which on the host thread points at the session that
      // later code still needs.
      DisposeImage(own);
    }).join();
  }
  Dispose(value);
  host.Dispose(name);
  host.ExpectCleanBooks(1);
}

TEST_F(Sessions, TheDataTypeNamesItsMethods) {
  QzHostHandle name = host.NewString("untouched");
  const struct {
    uint32_t method;
    const char* text;
  } kCases[] = {
      {4, "PX_ImageDTDuplicate"}, {10, "PX_ImageDTFlatten2"}, {7, ""}, {12, ""}, {0, "PX_ImageDTUnFlatten"}};
  for (const auto& c : kCases) {
    // Method 12 must leave the string alone. A known text is put there first, since the case
    // before it has just emptied the string.
    if (c.method == 12) PX_SetString_v2(&name, "kept", 4);
    EXPECT_EQ(PX_ImageDTClassInfo(c.method, &name), QZ_OK);
    EXPECT_EQ(Text(name), c.method == 12 ? "kept" : c.text) << c.method;
  }
  uint32_t result = 5;
  EXPECT_EQ(PX_ImageDTOpen(1, &result), QZ_OK);
  EXPECT_EQ(result, 0u);
  uint64_t copy = 0;
  // The cookie 0x77 was never registered; duplicating copies the number without looking it up.
  EXPECT_EQ(PX_ImageDTDuplicate(0x77, &copy), QZ_OK);
  EXPECT_EQ(copy, 0x77u);
  host.Dispose(name);
  host.ExpectCleanBooks();
}

TEST(OlderHosts, RegisterWithTheFormsTheyOffer) {
  const TestHost host(QZ_TEST_HOST_FLATTEN);
  PX_SetThreadCore(1);
  QzHostImage value = Create();
  // This host lacks the newer registration call, so the library falls back to the older one, and
  // resolving works as before.
  EXPECT_EQ(host.LastRegistration(), "UDRegisterSesnFlatten");
  Image* image = nullptr;
  ASSERT_EQ(ResolveStatus(value, &image), QZ_OK);
  EXPECT_EQ(IsImage(image), 1);
  Dispose(value);
  host.ExpectCleanBooks(1);
}

TEST(OlderHosts, WithoutSessionsTheValueCarriesNameAndPointer) {
  const TestHost host(QZ_TEST_HOST_MEMORY);
  PX_SetThreadCore(1);
  const QzHostHandle name = host.NewString("older");
  QzHostImage value = Create(name);
  ASSERT_NE(value.cookie, 0u);
  // Without sessions the cookie field holds a string handle with the image's name instead of a
  // registered number.
  EXPECT_EQ(Text(reinterpret_cast<QzHostHandle>(value.cookie)), "older");
  Image* image = nullptr;
  // The status says that there are no sessions to look in, yet the pointer is filled in, and
  // PX_GetImageSize below works with it.
  EXPECT_EQ(ResolveStatus(value, &image), QZ_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(image, value.image);

  Cluster cluster;
  uint32_t width = 0, height = 0;
  PX_GetImageSize(&value, &width, &height, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(width, 4u);

  QzNamedImage named{nullptr, nullptr};
  EXPECT_EQ(PX_PXDTToImage(&named, &value), QZ_OK);
  EXPECT_EQ(named.image, value.image);
  EXPECT_EQ(Text(named.name), "older");

  Dispose(value);
  // Three separate strings belong to the test: its own name, the copy that the conversion made and
  // the one inside the value, which disposing the image leaves behind.
  for (const QzHostHandle handle : {name, named.name, reinterpret_cast<QzHostHandle>(value.cookie)}) {
    host.Dispose(handle);
  }
  host.ExpectCleanBooks();
}

}  // namespace
}  // namespace qz::testing
