#include "cpuinfo/cpu_info.h"

#include <cstdio>
#include <iterator>

#include "cpuinfo/collectors/collector.h"
#include "cpuinfo/context.h"
#include "cpuinfo/system/thread_pinning.h"

namespace qz::cpu {

CPUInfo::CPUInfo(CpuInfoContext& context, bool owned) : context(context), owned(owned) { Reset(); }

void CPUInfo::Release() {
  if (owned) delete this;
}

void CPUInfo::Reset() {
  vendor = &LookupCPUVendor(kVendorUnknown, false);
  family = 0;
  model = 0;
  stepping = 0;
  brandIndex = 0;
  apicId = 0;
  apicIdByte = 0;
  smtId = 0;
  coreId = 0;
  packageId = 0;
  maxLogicalPerPackage = 1;
  coresPerPackage = 1;
  threadsPerCore = 1;
  physicalAddressBits = 64;
  linearAddressBits = 64;
  ClearFeatureFlags(features);
  caches.clear();
  name[0] = '\0';
  processorIndex = 0;
  processorNumber = 0;
  affinityMask = 1;
  usableInstructionSets = {};
  onDefaultProcessor = false;
}

uint64_t CPUInfo::GetMaxLogicalPerPackage() const {
  return maxLogicalPerPackage != 0 ? maxLogicalPerPackage
                                   : context.topology.CountMaxLogicalPerPackage(*this, context.receivers);
}

uint64_t CPUInfo::GetCoresPerPackage() const {
  return coresPerPackage != 0 ? coresPerPackage
                              : context.topology.CountCoresPerPackage(*this, context.receivers);
}

uint64_t CPUInfo::GetThreadsPerCore() const {
  return threadsPerCore != 0 ? threadsPerCore
                             : context.topology.CountThreadsPerCore(*this, context.receivers);
}

const CPUCacheDescriptor* CPUInfo::FindDataCache(int32_t level) const {
  for (uint32_t type : {kTypeData, kTypeUnified}) {
    for (const CPUCacheDescriptor& cache : caches) {
      if (cache.role == kRoleCache && static_cast<int64_t>(cache.level) == level && cache.type == type) {
        return &cache;
      }
    }
  }
  return nullptr;
}

const CPUCacheDescriptor* CPUInfo::GetCacheDescriptor(uint32_t index) const {
  if (index >= caches.size()) return nullptr;
  return &*std::next(caches.begin(), index);
}

int32_t CPUInfo::Gather(uint32_t processor) {
  try {
    return GatherPinned(processor);
  } catch (...) {
    // The pinned section has given the thread back on the way out.
    return kGatherNoCpuid;
  }
}

int32_t CPUInfo::GatherPinned(uint32_t processor) {
  Reset();
  onDefaultProcessor = processor == kDefaultProcessor;
  processorIndex = onDefaultProcessor ? static_cast<uint32_t>(context.topology.ApicIdCount()) : processor;
  apicId = processorIndex;
  apicIdByte = static_cast<uint8_t>(processorIndex);
  packageId = static_cast<uint8_t>(processorIndex);

  PinnedSection section(context, processor);
  const ThreadPinning& pinning = section.pinning();
  int32_t result = kGatherOk;
  if (pinning.error == kProcessorNotAllowed) {
    result = kGatherProcessorUnavailable;
  } else if (!pinning.Succeeded()) {
    result = kGatherNoCpuid;
  } else {
    processorNumber = pinning.processorNumber;
    affinityMask = pinning.targetMask;
    char vendorText[13] = {};
    if (!ReadCPUVendor(context, vendorText)) {
      family = 4;
      WriteName(*this, "486-class CPU");
      context.topology.RegisterProcessor(*this);
      result = kGatherNoCpuid;
    } else {
      vendor = &LookupVendorByString(vendorText, false);
      const std::unique_ptr<CPUDataCollector> collector =
          CPUDataCollector::Create(context, vendor->id, vendorText);
      if (!collector || collector->CollectCPUIDFunctions() != 0) {
        result = kGatherNothingRecorded;
      } else {
        result = collector->FillCPUInfo(*this);
      }
    }
  }

  if (result == kGatherOk) {
    const bool systemSavesState = features.Has(CPUFeature_XSAVE()) && features.Has(CPUFeature_OSXSAVE());
    ComputeUsableInstructionSets(usableInstructionSets, features,
                                 systemSavesState ? ReadOSStateMask(context, true) : 0);
    context.topology.RegisterProcessor(*this);
  } else if (result == kGatherProcessorUnavailable) {
    if (context.warnedProcessors.insert(processor).second) {
      context.Log(LogLevel::kInfo,
                  FormatText(128,
                             "Unable to gather CPU information on CPU %u. The current process "
                             "cannot access the requested processor.",
                             processor)
                      .c_str());
    }
  } else {
    context.Log(LogLevel::kWarning, "CPU information collection failed! Assuming minimal functionality.");
    context.topology.RegisterProcessor(*this);
  }
  return result;
}

CPUInfoHolder CreateCPUInfo(CpuInfoContext& context) {
  CPUInfoHolder info(new CPUInfo(context, true));
  info->Gather(kDefaultProcessor);
  return info;
}

CPUInfoHolder CreateCPUInfo() { return CreateCPUInfo(ProcessCpuInfoContext()); }

}  // namespace qz::cpu
