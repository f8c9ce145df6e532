#include <new>

#include "cpuinfo/collectors/amd_collector.h"
#include "cpuinfo/collectors/intel_collector.h"
#include "cpuinfo/collectors/vendor_collectors.h"
#include "cpuinfo/context.h"
#include "cpuinfo/vendors.h"

namespace qz::cpu {
namespace {

std::unique_ptr<CPUDataCollector> MakeCollector(CpuInfoContext& context, uint32_t vendorId,
                                                const char* vendorText) {
  switch (vendorId) {
    case kVendorUnknown: {
      const char* name = vendorText ? vendorText : LookupCPUVendor(kVendorUnknown, false).text;
      if (!context.unknownVendorLogged) {
        context.unknownVendorLogged = true;
        context.Log(
            LogLevel::kWarning,
            FormatText(128, "Unrecognized CPU vendor: %s. Using minimal x86 data collection policy.", name));
      }
      return std::make_unique<Genericx86DataCollector>(context, std::span<const CPUModelName>{}, name);
    }
    case kVendorIntel:
      return std::make_unique<IntelDataCollector>(context);
    case kVendorAMD:
      return std::make_unique<AMDDataCollector>(context);
    case kVendorCentaur:
      return std::make_unique<CentaurDataCollector>(context);
    case kVendorCyrix:
      return std::make_unique<CyrixDataCollector>(context);
    case kVendorTransmeta:
      return std::make_unique<TransmetaDataCollector>(context);
    case kVendorUMC:
      return std::make_unique<DefaultCacheDataCollector>(context, UMCPolicy());
    case kVendorNexGen:
      return std::make_unique<DefaultCacheDataCollector>(context, NexGenPolicy());
    case kVendorRise:
      return std::make_unique<DefaultCacheDataCollector>(context, RisePolicy());
    case kVendorSiS:
      return std::make_unique<DefaultCacheDataCollector>(context, SiSPolicy());
    case kVendorNSC:
      return std::make_unique<NSCDataCollector>(context);
    case kVendorVortex86:
      return std::make_unique<DefaultCacheDataCollector>(context, Vortex86Policy());
    default:
      // No collection policy: collecting fails.
      return std::make_unique<CPUDataCollector>(context);
  }
}

}  // namespace

std::unique_ptr<CPUDataCollector> CPUDataCollector::Create(CpuInfoContext& context, uint32_t vendorId,
                                                           const char* vendorText) {
  try {
    return MakeCollector(context, vendorId, vendorText);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qz::cpu
