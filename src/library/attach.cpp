#include "library/attach.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "core/com/class_factory.h"
#include "core/dispose_procs.h"
#include "core/errors/registry.h"
#include "core/extrainfo/custom_data.h"
#include "core/guard.h"
#include "core/image/external_buffer.h"
#include "core/image/flatten_cache.h"
#include "core/locks/registry.h"
#include "core/manager/scheduler_pool.h"
#include "core/memory.h"
#include "core/physical_memory.h"
#include "core/settings/settings.h"
#include "core/timer/timer.h"
#include "cpuinfo/context.h"
#include "graphics/text/fonts.h"
#include "hostbind/core_hooks.h"
#include "hostbind/helpers/flattened_values.h"
#include "hostbind/sessions/sessions.h"
#include "library/load_steps.h"
#include "pixel/display/display_buffer.h"
#include "roi/overlay/overlay_extra_info.h"
#include "serial/flatten_table.h"

namespace qz {
namespace {

// The platform id of a system that displays bitmaps of any size.
constexpr uint32_t kPlatformId = 2;

void ReadSystemVersion() {
  utsname system;
  if (uname(&system) != 0) throw QZ_ERROR_INITIALIZATION;
  SetPlatformId(kPlatformId);
}

void ForgetSystemVersion() noexcept { SetPlatformId(0); }

void InstallDefaultAllocator() { InstallAllocatorHooks({std::malloc, std::realloc, std::free}); }

// Images and other objects still alive are forgotten, not disposed: their owners may be gone already.
void ReleaseProcessTables() noexcept {
  ReleaseObjectRegistry();
  ReleaseDisposeProcs();
  ReleaseFlattenCache();
  ReleaseImageControlTable();
  ReleaseExternalBufferMarks();
}

void StartTimer() { StartGlobalTimer(); }

void StartClassFactoryRegistry() {
  if (const KPLIBError_enum status = CreateClassFactoryRegistry(); status != QZ_OK) throw status;
}

// Custom data and overlays.
void RegisterExtraInfoClasses() {
  if (RegisterExtraInfoClassFactories(true) < 0) throw QZ_ERROR_INITIALIZATION;
  if (RegisterOverlayClassFactory(true) < 0) {
    RegisterExtraInfoClassFactories(false);
    throw QZ_ERROR_INITIALIZATION;
  }
}

void RevokeExtraInfoClasses() noexcept {
  RegisterOverlayClassFactory(false);
  RegisterExtraInfoClassFactories(false);
}

void ConnectHost() { InstallHostHooks(&HostBindingHooks()); }

// The names of disposed sessions are the host's, which may be gone already.
void DisconnectHost() noexcept {
  InstallHostHooks(nullptr);
  ReleaseDisposedSessions();
  ReleaseFlattenedValues();
}

// The font libraries are made on first use.
void ReleaseFontLibraries() noexcept {
  StatusOf([] { ReleaseFonts(); });
}

// In the order of loading; unloading undoes them in reverse. Each later part of the library adds its step.
constexpr LoadStep kLoadSteps[] = {
    {"system version", ReadSystemVersion, ForgetSystemVersion},
    {"allocator", InstallDefaultAllocator, nullptr},
    {"process-wide tables", nullptr, ReleaseProcessTables},
    {"host bindings", ConnectHost, DisconnectHost},
    {"image-memory module", nullptr, CloseImageMemoryModule},
    {"timer", StartTimer, StopGlobalTimers},
    {"processor information", nullptr, cpu::ReleaseProcessCpuInfoContext},
    {"error ranges", CreateErrorRegistry, DestroyErrorRegistry},
    {"class-factory registrar", StartClassFactoryRegistry, DestroyClassFactoryRegistry},
    {"extra-information classes", RegisterExtraInfoClasses, RevokeExtraInfoClasses},
    {"display buffer", nullptr, FreeDisplayBuffer},
    {"fonts", nullptr, ReleaseFontLibraries},
    // The compressor registries are constant-initialised and need no step.
    {"task scheduler", DestroyTBBThreadPoolAtExit, DestroyTBBThreadPool},
};

constinit size_t attachedSteps = 0;

}  // namespace

std::span<const LoadStep> LibraryLoadSteps() { return kLoadSteps; }

int32_t ProcessAttach() { return AttachSteps(kLoadSteps, attachedSteps); }

void ProcessDetach() noexcept { DetachSteps(kLoadSteps, attachedSteps); }

int32_t DllMain(void*, uint32_t reason, void*) {
  switch (reason) {
    case kProcessAttach:
      if (ProcessAttach() != QZ_OK) {
        attachFailed.store(true, std::memory_order_relaxed);
        return 0;
      }
      // The library's own error table comes last; a refusal undoes the attach as a failed step does.
      if (StatusOf([] { RegisterLibraryErrors(); }) != QZ_OK) {
        ProcessDetach();
        attachFailed.store(true, std::memory_order_relaxed);
        return 0;
      }
      return 1;
    case kProcessDetach:
      UnregisterLibraryErrors();
      ProcessDetach();
      return 1;
    default:
      return 1;
  }
}

}  // namespace qz
