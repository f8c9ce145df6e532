/*
 * Records errors and writes them into the host's error cluster. ReportToCluster remembers the
 * latest code for the process, marks the cluster, looks up the function's display name and writes
 * it as the source text, then may show it in a message box. PX_SetErrorMode controls that box and
 * also reads the remembered error back. The shared state is three process-wide atomics.
 */
#include "hostbind/errors/error_cluster.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "hostbind/dual.h"
#include "hostbind/strings/host_strings.h"
#include "platform/message_box.h"
#include "qzocore/errors.h"

namespace qz {
namespace {

// Mode 1 has no name but can be stored; it shows nothing either, since only kShowEveryError opens
// the box.
enum ErrorMode : uint32_t { kShowEveryError = 0, kShowNothing = 2 };

constinit std::atomic<uint32_t> errorMode{kShowNothing};
constinit std::atomic<int32_t> lastCode{QZ_OK};
constinit std::atomic<uint32_t> lastFunctionId{0};

// Display names are at most 63 characters; the source text keeps 64 of them.
constexpr size_t kNameCapacity = 64;
// An int because it is passed as the `*` precision of snprintf, which requires that type.
constexpr int kSourceNameLength = 64;
constexpr size_t kMessageBoxTextCapacity = 512;

// The display name of a function id, from the strings of the module that owns `code`.
void LookUpDisplayName(int32_t code, uint32_t functionId, char (&name)[kNameCapacity]) {
  char message[256];
  // Starts the name as an empty string, so it can be read even if the lookup writes nothing.
  name[0] = '\0';
  LookupStrings(static_cast<uint32_t>(code), functionId, name, sizeof name, message, sizeof message);
}

void ShowClusterSource(const QzErrorCluster& cluster) {
  if (errorMode.load(std::memory_order_relaxed) != kShowEveryError) return;
  const std::string_view source = HostStringText(cluster.source);
  char text[kMessageBoxTextCapacity + 1];
  const size_t length = std::min(source.size(), kMessageBoxTextCapacity);
  std::memcpy(text, source.data(), length);
  // The host's text is a view with a length, so the terminator is added here; the extra byte of
  // the buffer holds it after a text cut to 512.
  text[length] = '\0';
  ShowMessageBox("QUOR Oculon", text);
}

void MarkFailure(QzErrorCluster& cluster, int32_t code) {
  cluster.status = 1;
  cluster.code = code;
}

}  // namespace

void SetSourceText(QzHostHandle* string, const char* name) noexcept {
  // The 4 extra bytes hold the newline, two spaces and the terminator, so a 64-character name
  // fills the buffer exactly.
  char text[kSourceNameLength + 4] = "";
  if (name && *name) std::snprintf(text, sizeof text, "%.*s\n  ", kSourceNameLength, name);
  TrySetHostString(string, text);
}

int32_t ReportToCluster(int32_t code, QzErrorCluster* cluster, uint32_t functionId) noexcept {
  // Success is stored too, so a later query reports no error. The function id is replaced only by
  // a failure.
  lastCode.store(code, std::memory_order_relaxed);
  if (code == QZ_OK) return code;
  lastFunctionId.store(functionId, std::memory_order_relaxed);
  if (!cluster) return code;
  MarkFailure(*cluster, code);
  // Without a function id the source text stays as the caller left it, and that text is what the
  // box shows.
  if (functionId != 0) {
    char name[kNameCapacity];
    LookUpDisplayName(code, functionId, name);
    SetSourceText(&cluster->source, name);
  }
  ShowClusterSource(*cluster);
  return code;
}

}  // namespace qz

using namespace qz;

int32_t PX_ProcessError_v2(int32_t code, QzErrorCluster* cluster, uint32_t functionId) {
  return InHostEnvironment() ? ReportToCluster(code, cluster, functionId) : QZ_ERROR_SYSTEM;
}

// Takes the name directly and leaves the remembered code and function id alone, so PX_SetErrorMode
// does not see this error.
int32_t PX_ProcessErrorWithPBName(int32_t code, QzErrorCluster* cluster, const char* name) {
  if (!InHostEnvironment()) return QZ_ERROR_SYSTEM;
  if (code == QZ_OK || !cluster) return code;
  MarkFailure(*cluster, code);
  SetSourceText(&cluster->source, name);
  ShowClusterSource(*cluster);
  return code;
}

// Two operations in one: a nonzero `set` stores the mode, limited to 2 (7 becomes 2), and clears
// both outputs; zero reads the last error and ignores `mode`.
int32_t PX_SetErrorMode(uint32_t mode, int32_t set, uint16_t* flag, QzHostHandle* text) {
  return HostSide([&] {
    Required(flag);
    Required(text);
    if (set) {
      *flag = 0;
      errorMode.store(std::min<uint32_t>(mode, kShowNothing), std::memory_order_relaxed);
      return TrySetHostString(text, {});
    }
    // The flag receives only the low 16 bits of the code: -1 reads as 65535.
    const int32_t code = lastCode.load(std::memory_order_relaxed);
    *flag = static_cast<uint16_t>(code & 0xFFFF);
    if (code == QZ_OK) return TrySetHostString(text, {});
    const uint32_t functionId = lastFunctionId.load(std::memory_order_relaxed);
    // The flag is already set at this point, but the text is left as it was because there is no
    // function to name.
    if (functionId == 0) return;
    char name[kNameCapacity];
    LookUpDisplayName(code, functionId, name);
    SetSourceText(text, name);
  });
}

void PX_CreateErrorCluster(int32_t code, const char* name, QzErrorCluster* cluster) {
  // Done first, since PX_ProcessErrorWithPBName refuses a thread outside the host environment.
  PX_SetThreadCore(1);
  // A cluster that already carries an error keeps it, so the first failure survives.
  if (!cluster || cluster->status != 0) return;
  PX_ProcessErrorWithPBName(code, cluster, name);
}
