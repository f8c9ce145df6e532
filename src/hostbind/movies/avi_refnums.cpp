#include "hostbind/movies/avi_refnums.h"

#include <string_view>

#include "core/guard.h"
#include "hostbind/link/host_functions.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/locks.h"

namespace qz {
namespace {

constexpr std::string_view kTypeName = "QUORAVI";
constexpr std::string_view kLibraryPattern = "qzocore.*";
constexpr std::string_view kCloseCallback = "PX_AviClose";
constexpr int32_t kRegistrationFlags = 2;
constexpr int32_t kCallbackCount = 1;
constexpr int32_t kRemoveFlags = 1;

// A host string made for one call.
class CallString {
 public:
  explicit CallString(std::string_view text) { SetHostString(&handle_, text); }
  CallString(const CallString&) = delete;
  CallString& operator=(const CallString&) = delete;
  ~CallString() {
    if (handle_) HostCall<kDSDisposeHandle>(handle_);
  }
  QzHostHandle get() const { return handle_; }

 private:
  QzHostHandle handle_ = nullptr;
};

}  // namespace

avi::AviRefnum& NewAviRefnum(uint64_t& refnum) {
  avi::AviRefnum& session = avi::NewRegisteredAviRefnum();
  const int32_t status = StatusOf([&] { CreateAviHostRefnum(refnum, session); });
  if (status != QZ_OK) {
    // The host never learnt of it, so nobody could close it.
    DestroyThreadSafeObject(&session);
    throw static_cast<KPLIBError_enum>(status);
  }
  return session;
}

void CreateAviHostRefnum(uint64_t& refnum, avi::AviRefnum& session) {
  const CallString name("");
  const CallString type(kTypeName);
  const CallString pattern(kLibraryPattern);
  const CallString open("");
  const CallString close(kCloseCallback);
  HostCall<kUDRegisterSesn>(name.get(), &session, type.get(), type.get(), &refnum, kRegistrationFlags,
                            pattern.get(), kCallbackCount, open.get(), close.get());
}

void RemoveAviHostRefnum(avi::AviRefnum& session) {
  const CallString type(kTypeName);
  HostCall<kUDRemoveSesn>(&session, type.get(), type.get(), kRemoveFlags);
}

avi::AviRefnum& AviSessionOf(const uint64_t* refnum) {
  void* session = nullptr;
  HostCall<kUDCookieToSesn>(&Required(refnum, QZ_ERROR_INVALID_AVI_SESSION), &session);
  return *static_cast<avi::AviRefnum*>(NonNull(session, QZ_ERROR_INVALID_AVI_SESSION));
}

}  // namespace qz
