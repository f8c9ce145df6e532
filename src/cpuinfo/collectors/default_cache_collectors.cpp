#include <algorithm>

#include "cpuinfo/collectors/vendor_collectors.h"
#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

using FixedCache = DefaultCacheDataCollector::FixedCache;
using Policy = DefaultCacheDataCollector::Policy;

constexpr CPUModelName kUMCModels[] = {
    {4, 1, "UMC U5D (486DX)"},
    {4, 2, "UMC U5S (486SX)"},
    {4, 3, "UMC U486DX2"},
    {4, 5, "UMC U486SX2"},
};
constexpr FixedCache kUMCCaches[] = {{1, kTypeData, 2, 8 * KB, 16}};
constexpr uint8_t kUMCKnownModels[] = {1, 2};

constexpr CPUModelName kNexGenModels[] = {{5, 0, "NexGen Nx586"}, {5, 1, "NexGen Nx586"}};
constexpr FixedCache kNexGenCaches[] = {
    {1, kTypeInstruction, 4, 16 * KB, 32},
    {1, kTypeData, 4, 16 * KB, 32},
    {2, kTypeUnified, 4, 256 * KB, 32, 1 * MB},
};
constexpr uint8_t kNexGenKnownModels[] = {0, 1};

constexpr CPUModelName kRiseModels[] = {
    {5, 0, "Rise mP6 iDragon (.25u)"},    {5, 1, "Rise mP6 iDragon"},
    {5, 2, "Rise mP6 iDragon (.18u)"},    {5, 8, "Rise mP6 iDragon II (.25u)"},
    {5, 9, "Rise mP6 iDragon II (.18u)"},
};
constexpr uint8_t kRiseModelsWithLevel2[] = {8, 9};
constexpr FixedCache kRiseCaches[] = {
    {2, kTypeUnified, 2, 256 * KB, 32, 0, kRiseModelsWithLevel2},
    {1, kTypeData, 2, 8 * KB, 16},
    {1, kTypeInstruction, 2, 8 * KB, 16},
};

constexpr CPUModelName kSiSModels[] = {{5, 0, "SiS 55x"}};
constexpr FixedCache kSiSCaches[] = {{1, kTypeData, 2, 8 * KB, 16}, {1, kTypeInstruction, 2, 8 * KB, 16}};
constexpr uint8_t kSiSKnownModels[] = {0};

constexpr CPUModelName kVortex86Models[] = {
    {5, 2, "Vortex86DX / PDX-600"},
    {5, 5, "Vortex86DX / PDX-600"},
    {5, 8, "Vortex86MX PMX-1000"},
};
constexpr FixedCache kVortex86Caches[] = {
    {1, kTypeData, 4, 16 * KB, 32},
    {1, kTypeInstruction, 4, 16 * KB, 32},
    {2, kTypeUnified, 4, 256 * KB, 64},
};
constexpr uint8_t kVortex86KnownModels[] = {2, 5, 8};

constexpr Policy kUMC{kUMCModels, "UMC",           kUMCCaches,
                      0,          kUMCKnownModels, "UMC: Using default cache data for F:%d M:%d S:%d",
                      false};
constexpr Policy kNexGen{kNexGenModels,
                         "NexGen",
                         kNexGenCaches,
                         5,
                         kNexGenKnownModels,
                         "NexGen CPU F:%d M:%d S:%d unrecognized CPU. Using Nx586 defaults.",
                         true};
constexpr Policy kRise{kRiseModels, "Rise", kRiseCaches, 0, {}, nullptr, false};
constexpr Policy kSiS{kSiSModels, "SiS",           kSiSCaches,
                      0,          kSiSKnownModels, "SiS: Using default cache data for F:%d M:%d S:%d",
                      false};
constexpr Policy kVortex86{kVortex86Models,
                           "Vortex86",
                           kVortex86Caches,
                           0,
                           kVortex86KnownModels,
                           "Vortex86: Using default cache data for F:%d M:%d S:%d",
                           false};

bool Contains(std::span<const uint8_t> values, uint8_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

const Policy& UMCPolicy() { return kUMC; }
const Policy& NexGenPolicy() { return kNexGen; }
const Policy& RisePolicy() { return kRise; }
const Policy& SiSPolicy() { return kSiS; }
const Policy& Vortex86Policy() { return kVortex86; }

DefaultCacheDataCollector::DefaultCacheDataCollector(CpuInfoContext& context, const Policy& policy)
    : Genericx86DataCollector(context, policy.modelNames, policy.vendorName), policy_(policy) {}

void DefaultCacheDataCollector::CollectCacheData(CPUInfo& info) {
  const bool known =
      policy_.unknownModelText == nullptr ||
      ((policy_.knownFamily == 0 || family_ == policy_.knownFamily) && Contains(policy_.knownModels, model_));
  const auto complain = [&] {
    context_.Log(LogLevel::kNotice, FormatText(128, policy_.unknownModelText, family_, model_, stepping_));
  };
  if (!known && !policy_.diagnosticLast) complain();
  for (const FixedCache& cache : policy_.caches) {
    if (!cache.models.empty() && !Contains(cache.models, model_)) continue;
    CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
    d.level = cache.level;
    d.type = cache.type;
    d.associativity = cache.associativity;
    d.entryType = kEntriesLines;
    d.size = cache.size;
    d.entrySize = cache.entrySize;
    d.entries = static_cast<uint32_t>(cache.size / cache.entrySize);
    d.altSize = cache.altSize;
    ApplySharing(d, info.apicId);
    info.caches.push_back(std::move(d));
  }
  if (!known && policy_.diagnosticLast) complain();
}

}  // namespace qz::cpu
