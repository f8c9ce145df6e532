#include "hostbind/sessions/sessions.h"

#include <algorithm>
#include <cstring>

#include "core/guard.h"
#include "core/memory.h"
#include "core/process_table.h"
#include "hostbind/link/host_functions.h"
#include "hostbind/sessions/image_data_type.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/image.h"

namespace qz {
namespace {

// A registry entry keeps the names of this many disposed sessions.
constexpr size_t kRememberedSessions = 256;

// The arguments that the registration passes after the type names, and the callback count.
constexpr int32_t kImageTypeKind = 29;
constexpr int32_t kCallbackCount = 1;

// The session value of a disposed image. No lock accepts it, since it is no registered object.
constinit const uint32_t disposedImageWord = 0;

Image* DisposedImageMarker() {
  return const_cast<Image*>(reinterpret_cast<const Image*>(&disposedImageWord));
}

struct DisposedSessions {
  Map<uint64_t, QzHostHandle> names;
  Vector<uint64_t> order;  // oldest first

  void DropFromOrder(uint64_t cookie) {
    if (const auto found = std::ranges::find(order, cookie); found != order.end()) order.erase(found);
  }
};

// One entry for each host module.
using DisposedRegistry = Map<void*, DisposedSessions>;

constinit ProcessTable<DisposedRegistry> disposedRegistry;

// The sessions that the library registered and that are still live, by image and by cookie. An image may be
// registered under several cookies, and its disposal ends every one of them: a session left behind would
// hand its stale image pointer to the next value of that cookie.
struct LiveSessions {
  Map<Image*, Vector<uint64_t>> cookiesOf;
  Map<uint64_t, Image*> imageOf;

  void Add(Image* image, uint64_t cookie) {
    Forget(cookie);
    Vector<uint64_t>& cookies = cookiesOf[image];
    cookies.reserve(cookies.size() + 1);
    imageOf.emplace(cookie, image);
    cookies.push_back(cookie);
  }

  void Forget(uint64_t cookie) {
    const auto owner = imageOf.find(cookie);
    if (owner == imageOf.end()) return;
    const auto entry = cookiesOf.find(owner->second);
    if (entry != cookiesOf.end()) {
      std::erase(entry->second, cookie);
      if (entry->second.empty()) cookiesOf.erase(entry);
    }
    imageOf.erase(owner);
  }

  // Moves the cookies of the image's sessions into `cookies`, forgetting them, and says whether the image's
  // own cookie is to be ended besides: not when another image has taken it over since.
  bool Take(const Image& image, Vector<uint64_t>& cookies) {
    if (const auto entry = cookiesOf.find(const_cast<Image*>(&image)); entry != cookiesOf.end()) {
      cookies = std::move(entry->second);
      cookiesOf.erase(entry);
      for (const uint64_t cookie : cookies) imageOf.erase(cookie);
    }
    return image.hostCookie != 0 && !imageOf.contains(image.hostCookie) &&
           std::ranges::find(cookies, image.hostCookie) == cookies.end();
  }
};

constinit ProcessTable<LiveSessions> liveSessions;

bool HostHasFlattenRegistration() {
  return HostOffers<kUDRegisterSesnFlatten2>() || HostOffers<kUDRegisterSesnFlatten>();
}

void RegisterSession(QzHostHandle name, void* session, uint64_t* cookie) {
  const ImageDataTypeNames type = ImageDataType();
  if (HostOffers<kUDRegisterSesnFlatten2>()) {
    HostCall<kUDRegisterSesnFlatten2>(name, session, type.typeName2, type.typeName2, kImageTypeKind, cookie,
                                      0, type.libraryPattern, kCallbackCount, type.open, type.close,
                                      type.flatten2, type.unflatten);
  } else if (HostOffers<kUDRegisterSesnFlatten>()) {
    HostCall<kUDRegisterSesnFlatten>(name, session, type.typeName2, type.typeName2, kImageTypeKind, cookie, 0,
                                     type.libraryPattern, kCallbackCount, type.open, type.close, type.flatten,
                                     type.unflatten);
  } else {
    HostCall<kUDRegisterSesn>(name, session, type.typeName1, type.typeName1, cookie, 0, type.libraryPattern,
                              kCallbackCount, type.open, type.close);
  }
}

void RemoveSession(void* session) {
  const ImageDataTypeNames type = ImageDataType();
  const QzHostHandle typeName = HostHasFlattenRegistration() ? type.typeName2 : type.typeName1;
  HostCall<kUDRemoveSesn>(session, typeName, typeName, 1);
}

void DisposeHostHandle(QzHostHandle handle) {
  if (handle) HostCall<kDSDisposeHandle>(handle);
}

// Lets the host forget the name of an evicted session.
void Evict(DisposedSessions& sessions) {
  const uint64_t oldest = sessions.order.front();
  if (const auto found = sessions.names.find(oldest); found != sessions.names.end()) {
    const QzHostHandle name = found->second;
    if (name && HostCall<kDSCheckHandle>(name) == 0) {
      if (HostOffers<kUDRegisterSesn>()) {
        uint64_t cookie = 0;
        RegisterSession(name, DisposedImageMarker(), &cookie);
        RemoveSession(DisposedImageMarker());
      }
      DisposeHostHandle(name);
    }
    sessions.names.erase(found);
  }
  sessions.order.erase(sessions.order.begin());
}

void Remember(DisposedSessions& sessions, uint64_t cookie, QzHostHandle name) {
  sessions.DropFromOrder(cookie);
  sessions.order.reserve(sessions.order.size() + 1);
  const auto [entry, added] = sessions.names.try_emplace(cookie, name);
  if (!added) {
    // The host handed out a new handle for the earlier name; only the newest is kept.
    if (entry->second != name) DisposeHostHandle(entry->second);
    entry->second = name;
  }
  sessions.order.push_back(cookie);
  if (sessions.names.size() > kRememberedSessions) Evict(sessions);
}

}  // namespace

Resolution ResolveHostImage(const QzHostImage& value) {
  const bool bySession = HostOffers<kUDCookieToSesn>();
  if (!bySession && !HostOffers<kTSCookieToSesn>()) return {value.image, QZ_ERROR_NOT_INITIALIZED};
  void* session = nullptr;
  if (bySession) {
    HostCall<kUDCookieToSesn>(&value.cookie, &session);
  } else {
    HostCall<kTSCookieToSesn>(&value.cookie, &session, ImageTypeDescriptor());
  }
  if (session) return {static_cast<Image*>(session), QZ_OK};
  if (value.cookie == 0) return {nullptr, QZ_OK};

  void* module = HostRunTimeModule();
  const bool disposed = disposedRegistry.IfPresent([&](DisposedRegistry& registry) {
    const auto entry = registry.find(module);
    return entry != registry.end() && entry->second.names.contains(value.cookie);
  });
  return disposed ? Resolution{DisposedImageMarker(), QZ_OK} : Resolution{value.image, QZ_ERROR_NOT_AN_IMAGE};
}

void RegisterHostImage(QzHostImage& value, QzHostHandle name, Image* image) {
  if (!HostOffers<kUDRegisterSesn>()) return;
  RegisterSession(name, image, &value.cookie);
  if (image && value.cookie != 0) {
    image->hostCookie = value.cookie;
    const int32_t booked =
        StatusOf([&] { liveSessions.With([&](LiveSessions& live) { live.Add(image, value.cookie); }); });
    if (booked != QZ_OK) {
      // Without its books the session could outlive the image: end it now rather than later.
      UnregisterHostImage(&value.cookie);
      throw static_cast<KPLIBError_enum>(booked);
    }
  }

  // A cookie that the host hands out again names a live session now.
  void* module = HostRunTimeModule();
  disposedRegistry.IfPresent([&](DisposedRegistry& registry) {
    const auto entry = registry.find(module);
    if (entry == registry.end()) return;
    DisposedSessions& sessions = entry->second;
    if (const auto found = sessions.names.find(value.cookie); found != sessions.names.end()) {
      DisposeHostHandle(found->second);
      sessions.names.erase(found);
      sessions.DropFromOrder(value.cookie);
    }
  });
}

void UnregisterHostImage(uint64_t* cookie) {
  if (!cookie) return;
  if (*cookie != 0) liveSessions.IfPresent([&](LiveSessions& live) { live.Forget(*cookie); });
  if (!HostOffers<kUDRemoveSesn>()) return;
  if (*cookie != 0) {
    void* module = HostRunTimeModule();
    disposedRegistry.With([&](DisposedRegistry& registry) {
      QzHostHandle name = nullptr;
      if (HostOffers<kUDCookieToName>()) HostCall<kUDCookieToName>(&name, cookie);
      const int32_t status = StatusOf([&] { Remember(registry[module], *cookie, name); });
      if (status != QZ_OK) DisposeHostHandle(name);
    });
  }
  if (HostOffers<kUDUnregisterSesn>()) HostCall<kUDUnregisterSesn>(cookie);
}

void FindUnflattenDestination(uint64_t cookie, const char* name, Image** image) {
  if (cookie == 0 || !HostOffers<kTSCookieToSesn>() || !HostOffers<kUDCookieToName>()) return;
  void* session = nullptr;
  HostCall<kTSCookieToSesn>(&cookie, &session, ImageTypeDescriptor());
  bool matches = true;
  if (name) {
    QzHostHandle sessionName = nullptr;
    HostCall<kUDCookieToName>(&sessionName, &cookie);
    const std::string_view held = HostStringText(sessionName);
    matches =
        sessionName && std::strlen(name) >= held.size() && std::memcmp(held.data(), name, held.size()) == 0;
    DisposeHostHandle(sessionName);
  }
  if (session && matches) *image = static_cast<Image*>(session);
}

void UnregisterDisposedImage(const Image& image) {
  Vector<uint64_t> cookies;
  uint64_t own = image.hostCookie;
  // Without books the library registered nothing, and only the image's own cookie is left (a sibling module
  // may have set it).
  liveSessions.IfPresent([&](LiveSessions& live) {
    if (!live.Take(image, cookies)) own = 0;
  });
  for (uint64_t& cookie : cookies) StatusOf([&] { UnregisterHostImage(&cookie); });
  if (own != 0) UnregisterHostImage(&own);
}

bool IsDisposedImageMarker(const Image* image) { return image == DisposedImageMarker(); }

void ReleaseDisposedSessions() noexcept {
  disposedRegistry.Release();
  liveSessions.Release();
}

}  // namespace qz
