// Who wrote a remote record: this machine's id and the process id, which make the names of rebuilt images
// unique across machines.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/guard.h"
#include "serial/record.h"

namespace qz {
namespace {

constexpr int kHardwareAddressSize = 6;
constexpr size_t kHostNameCapacity = 256;

// The hardware address of the first interface that is up, is no loopback and has a non-zero address.
// Dormant virtual devices with random addresses can come first, so only active ones count.
bool ReadHardwareAddress(uint64_t& machineId) {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != kHardwareAddressSize) continue;
    if (std::all_of(link->sll_addr, link->sll_addr + kHardwareAddressSize, [](uint8_t b) { return b == 0; }))
      continue;
    machineId = 0;
    std::memcpy(&machineId, link->sll_addr, kHardwareAddressSize);
    found = true;
  }
  freeifaddrs(interfaces);
  return found;
}

// h = h * 33 + c over the bytes of the host name, each taken as signed.
uint64_t HashHostName() {
  char name[kHostNameCapacity + 1] = {};
  if (gethostname(name, kHostNameCapacity) != 0) name[0] = 0;
  uint64_t hash = 5381;
  for (const char* c = name; *c; ++c)
    hash = hash * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*c)));
  return hash;
}

// Found once per load; a race only finds the same value twice.
constinit std::atomic<uint64_t> machineIdCache{0};
constinit std::atomic<bool> machineIdKnown{false};

uint64_t MachineId() {
  if (machineIdKnown.load(std::memory_order_acquire)) return machineIdCache.load(std::memory_order_relaxed);
  uint64_t id = 0;
  if (!ReadHardwareAddress(id)) id = HashHostName();
  machineIdCache.store(id, std::memory_order_relaxed);
  machineIdKnown.store(true, std::memory_order_release);
  return id;
}

constinit std::atomic<uint32_t> uniqueNameOption{0};

}  // namespace

// The process id is read every time: a forked child is another process.
ProcessIdentity ThisProcess() { return {MachineId(), static_cast<uint32_t>(getpid())}; }

}  // namespace qz

using namespace qz;

uint32_t GetProcessUniqueInfo(uint64_t* machineId, uint32_t* processId) {
  return GuardedOr(0u, [&] {
    const ProcessIdentity identity = ThisProcess();
    StoreIfWanted(machineId, identity.machineId);
    StoreIfWanted(processId, identity.processId);
    return identity.processId;
  });
}

int32_t GetProcessUniqueName(char* out, uint64_t imageAddress, uint64_t machineId, uint32_t processId) {
  if (!out) return 0;
  uint8_t b[8];
  std::memcpy(b, &machineId, sizeof b);
  constexpr size_t kCapacity = 63;
  const auto address = static_cast<unsigned long long>(imageAddress);
  const int written =
      processId != 0
          ? std::snprintf(out, kCapacity, "remote image %016llX @ %02X-%02X-%02X-%02X-%02X-%02X pid %08X",
                          address, b[0], b[1], b[2], b[3], b[4], b[5], processId)
          : std::snprintf(out, kCapacity, "remote image %016llX @ %02X-%02X-%02X-%02X-%02X-%02X", address,
                          b[0], b[1], b[2], b[3], b[4], b[5]);
  return written;
}

int32_t FlattenImageUniqifyName(uint32_t* flag, int32_t set) {
  return Guarded([&] {
    uint32_t& value = Required(flag);
    if (set) {
      uniqueNameOption = value;
    } else {
      value = uniqueNameOption;
    }
  });
}
