#include "cpuinfo/hypervisor.h"

#include <cstring>
#include <exception>
#include <new>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/system/thread_pinning.h"

namespace qz::cpu {
namespace {

constexpr uint32_t kMicrosoftInterface = 0x31237648;  // "Hv#1"
constexpr uint32_t kVersionFunction = 0x40000001;
constexpr uint32_t kMicrosoftVersionFunction = 0x40000002;
constexpr uint32_t kVMwareFunction = 0x40000010;

bool NamesHypervisorFunctions(uint32_t highest) {
  return highest > kHypervisorBase && highest <= kHypervisorLast;
}

template <class Collector>
std::unique_ptr<HypervisorDataCollector> Make(CpuInfoContext& context, uint32_t id) {
  return std::make_unique<Collector>(context, id);
}

}  // namespace

uint32_t HypervisorInfo::GetVersionSignature() const {
  return uint32_t{static_cast<uint8_t>(signature[0])} << 24 |
         uint32_t{static_cast<uint8_t>(signature[1])} << 16 |
         uint32_t{static_cast<uint8_t>(signature[2])} << 8 | static_cast<uint8_t>(signature[3]);
}

bool IsHypervisorRunning(CpuInfoContext& context) {
  return NamesHypervisorFunctions(context.cpuid().Execute(kHypervisorBase, 0).eax);
}

bool IsVLXHypervisorRunning(CpuInfoContext& context) {
  return context.cpuid().Execute(kVLXFunction, 0).eax == kVLXAnswer;
}

const CPUVendorEntry& ReadHypervisorVendor(CpuInfoContext& context, char (&text)[13]) {
  if (IsVLXHypervisorRunning(context)) return LookupCPUVendor(kHypervisorVLX, true);
  const CpuidRegisters r = context.cpuid().Execute(kHypervisorBase, 0);
  if (!NamesHypervisorFunctions(r.eax)) return LookupCPUVendor(kHypervisorUnknown, true);
  StoreRegisterText(text, r.ebx, r.ecx, r.edx);
  return LookupVendorByString(text, true);
}

std::unique_ptr<HypervisorDataCollector> HypervisorDataCollector::Create(CpuInfoContext& context) {
  if (!IsHypervisorRunning(context) && !IsVLXHypervisorRunning(context)) {
    context.Log(LogLevel::kWarning, "IsHypervisorRunning() || IsVLXHypervisorRunning()");
  }
  char text[13] = {};
  const CPUVendorEntry& vendor = ReadHypervisorVendor(context, text);
  try {
    switch (vendor.id) {
      case kHypervisorUnknown:
        if (!context.unknownHypervisorLogged) {
          context.unknownHypervisorLogged = true;
          context.Log(
              LogLevel::kWarning,
              FormatText(128, "Unrecognized hypervisor vendor: %s. Using minimal x86 data collection policy.",
                         text)
                  .c_str());
        }
        return Make<x86HypervisorDataCollector>(context, vendor.id);
      case kHypervisorMicrosoft:
        return Make<MSHypervisorDataCollector>(context, vendor.id);
      case kHypervisorVLX:
        return Make<VLXHypervisorDataCollector>(context, vendor.id);
      case kHypervisorVMware:
        return Make<VMWareHypervisorDataCollector>(context, vendor.id);
      case kHypervisorXen:
      case kHypervisorXenAlternative:
      case kHypervisorNovellShim:
        return Make<XenHypervisorDataCollector>(context, vendor.id);
      case kHypervisorKVM:
        return Make<KVMHypervisorDataCollector>(context, vendor.id);
      default:
        return Make<HypervisorDataCollector>(context, kHypervisorUnknown);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t x86HypervisorDataCollector::CollectHypervisorCPUID() {
  try {
    const uint32_t highest = context_.cpuid().Execute(kHypervisorBase, 0).eax;
    if (NamesHypervisorFunctions(highest)) {
      for (uint32_t function = kHypervisorBase + 1; function <= highest; ++function) {
        results_.emplace_back(context_, function, 0);
      }
    }
  } catch (const std::exception&) {
    return -4;
  }
  return results_.empty() ? -3 : 0;
}

int32_t x86HypervisorDataCollector::FillHypervisorInfo(HypervisorInfo& info) {
  HypervisorDataCollector::FillHypervisorInfo(info);
  return results_.size() < 2 ? -3 : 0;
}

int32_t MSHypervisorDataCollector::FillHypervisorInfo(HypervisorInfo& info) {
  if (const int32_t result = x86HypervisorDataCollector::FillHypervisorInfo(info); result != 0) return result;
  const RawCPUIDData* answer = Find(kVersionFunction);
  if (!answer || answer->eax != kMicrosoftInterface) return -3;
  std::memcpy(info.signature, "Hv#1", 4);
  if (const RawCPUIDData* version = Find(kMicrosoftVersionFunction)) {
    info.majorVersion = static_cast<uint16_t>(version->ebx >> 16);
    info.minorVersion = static_cast<uint16_t>(version->ebx);
  }
  return 0;
}

int32_t XenHypervisorDataCollector::FillHypervisorInfo(HypervisorInfo& info) {
  if (const int32_t result = x86HypervisorDataCollector::FillHypervisorInfo(info); result != 0) return result;
  const RawCPUIDData* version = Find(kVersionFunction);
  if (!version) return -3;
  info.majorVersion = static_cast<uint16_t>(version->eax >> 16);
  info.minorVersion = static_cast<uint16_t>(version->eax);
  return 0;
}

int32_t KVMHypervisorDataCollector::FillHypervisorInfo(HypervisorInfo& info) {
  if (const int32_t result = x86HypervisorDataCollector::FillHypervisorInfo(info); result != 0) return result;
  info.majorVersion = 2;
  info.minorVersion = 6;
  return Find(kVersionFunction) ? 0 : -3;
}

int32_t VMWareHypervisorDataCollector::FillHypervisorInfo(HypervisorInfo& info) {
  if (const int32_t result = x86HypervisorDataCollector::FillHypervisorInfo(info); result != 0) return result;
  info.majorVersion = 2;
  info.minorVersion = 0;
  return Find(kVMwareFunction) ? 0 : -3;
}

int32_t VLXHypervisorDataCollector::CollectHypervisorCPUID() {
  try {
    record_ = RawCPUIDData(context_, kVLXFunction, 0);
  } catch (const std::exception&) {
    return -4;
  }
  return record_.eax == kVLXAnswer ? 0 : -3;
}

int32_t VLXHypervisorDataCollector::FillHypervisorInfo(HypervisorInfo& info) {
  HypervisorDataCollector::FillHypervisorInfo(info);
  if (record_.eax != kVLXAnswer) return -3;
  info.majorVersion = static_cast<uint16_t>(record_.ebx / 100);
  info.minorVersion = static_cast<uint16_t>(record_.ebx % 100 / 10);
  return 0;
}

std::unique_ptr<HypervisorInfo> CPUInfo::CollectHypervisorData() const {
  // An object of the default processor was gathered wherever the thread ran, and so is this.
  PinnedSection section(context, onDefaultProcessor ? kDefaultProcessor : processorIndex);
  if (!section.pinning().Succeeded()) return nullptr;
  if (!IsHypervisorRunning(context) && !IsVLXHypervisorRunning(context)) return nullptr;
  const std::unique_ptr<HypervisorDataCollector> collector = HypervisorDataCollector::Create(context);
  if (!collector || collector->CollectHypervisorCPUID() != 0) return nullptr;
  auto info = std::make_unique<HypervisorInfo>(processorIndex);
  collector->FillHypervisorInfo(*info);
  return info;
}

}  // namespace qz::cpu
