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
  if (image) image->hostCookie = value.cookie;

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
  if (!cookie || !HostOffers<kUDRemoveSesn>()) return;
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

bool IsDisposedImageMarker(const Image* image) { return image == DisposedImageMarker(); }

void ReleaseDisposedSessions() noexcept { disposedRegistry.Release(); }

}  // namespace qz
