// A processor and a machine made of recorded answers, and a context over them that keeps its diagnostics.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/system/cpuid_source.h"
#include "cpuinfo/system/machine.h"

namespace qz::cpu::test {

// CPUID answers by function and sub-function; a question without an answer gets zeros.
class ReplayCpuid final : public CpuidSource {
 public:
  ReplayCpuid() = default;
  // Lines in the raw form of the `cpuid` tool: "0x00000001 0x00: eax=0x... ebx=0x... ecx=0x... edx=0x...".
  explicit ReplayCpuid(const std::string& dump) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
      unsigned function = 0, sub = 0, eax = 0, ebx = 0, ecx = 0, edx = 0;
      if (std::sscanf(line.c_str(), " 0x%x 0x%x: eax=0x%x ebx=0x%x ecx=0x%x edx=0x%x", &function, &sub, &eax,
                      &ebx, &ecx, &edx) == 6) {
        Set(function, sub, {eax, ebx, ecx, edx});
      }
    }
  }

  ReplayCpuid& Set(uint32_t function, uint32_t sub, CpuidRegisters r) {
    answers_[{function, sub}] = r;
    return *this;
  }
  ReplayCpuid& Set(uint32_t function, CpuidRegisters r) { return Set(function, 0, r); }

  CpuidRegisters Execute(uint32_t function, uint32_t subFunction) const override {
    ++questions[function];
    const auto answer = answers_.find({function, subFunction});
    return answer == answers_.end() ? CpuidRegisters{} : answer->second;
  }
  uint64_t ReadXcr0() const override { return xcr0; }

  uint64_t xcr0 = 0x7;
  mutable std::map<uint32_t, int> questions;

 private:
  std::map<std::pair<uint32_t, uint32_t>, CpuidRegisters> answers_;
};

// Processors 0 to n - 1, all allowed, with the calling thread's affinity and priority kept here.
class FakeMachine final : public Machine {
 public:
  explicit FakeMachine(uint32_t count = 4) {
    for (uint32_t p = 0; p < count; ++p) online.push_back(p);
    processMask = online;
    threadAffinity = online;
  }

  ProcessorSet OnlineProcessors() const override { return online; }
  std::optional<ProcessorSet> ProcessAffinity(int& error) const override {
    error = processError;
    if (processError != 0) return std::nullopt;
    return processMask;
  }
  int GetThreadAffinity(ProcessorSet& processors) const override {
    processors = threadAffinity;
    return 0;
  }
  int SetThreadAffinity(const ProcessorSet& processors) const override {
    affinityHistory.push_back(processors);
    if (refuseAffinity != 0 && processors.size() == 1) return refuseAffinity;
    threadAffinity = processors;
    return 0;
  }
  void Yield() const override { ++yields; }
  std::optional<int32_t> GetThreadPriority() const override { return priority; }
  bool SetThreadPriority(int32_t value) const override {
    if (!mayRaisePriority && value > priority) return false;
    priority = value;
    return true;
  }

  ProcessorSet online;
  ProcessorSet processMask;
  int processError = 0;
  // The errno value that pinning to one processor gets; 0 lets it succeed.
  int refuseAffinity = 0;
  bool mayRaisePriority = true;
  mutable ProcessorSet threadAffinity;
  mutable std::vector<ProcessorSet> affinityHistory;
  mutable int32_t priority = 0;
  mutable int yields = 0;
};

struct Diagnostic {
  int level;
  std::string text;
};

// A fresh context over a replayed processor and a fake machine, whose diagnostics are kept.
struct Replay {
  explicit Replay(ReplayCpuid recorded = {}, FakeMachine fake = FakeMachine())
      : cpuid(std::move(recorded)), machine(std::move(fake)) {
    context.receivers.structured = [this](int level, const char*, int, const char*, const char* text) {
      diagnostics.push_back({level, text});
    };
  }
  Replay(const Replay&) = delete;

  bool Said(const std::string& text) const {
    for (const Diagnostic& d : diagnostics) {
      if (d.text == text) return true;
    }
    return false;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const Diagnostic& d : diagnostics) n += d.text == text;
    return n;
  }

  CPUInfoHolder Gather(uint32_t processor = kDefaultProcessor, int32_t* result = nullptr) {
    CPUInfoHolder info(new CPUInfo(context, true));
    const int32_t r = info->Gather(processor);
    if (result) *result = r;
    return info;
  }

  ReplayCpuid cpuid;
  FakeMachine machine;
  CpuInfoContext context{cpuid, machine};
  std::vector<Diagnostic> diagnostics;
};

// Registers that spell a 12-character vendor text, for function 0 (EBX, EDX, ECX) with `highest` in EAX.
inline CpuidRegisters VendorAnswer(const char* text, uint32_t highest) {
  uint32_t words[3];
  std::memcpy(words, text, 12);
  return {highest, words[0], words[2], words[1]};
}

// A hypervisor's vendor text, EBX, ECX, EDX in that order.
inline CpuidRegisters HypervisorAnswer(const char* text, uint32_t highest) {
  uint32_t words[3];
  std::memcpy(words, text, 12);
  return {highest, words[0], words[1], words[2]};
}

// A processor of `vendor` with function 1 as given, and the standard and extended functions up to `highest`
// and `highestExtended` (no extended range when 0).
inline ReplayCpuid Processor(const char* vendor, uint32_t highest, CpuidRegisters leaf1,
                             uint32_t highestExtended = 0) {
  ReplayCpuid cpuid;
  cpuid.Set(0, VendorAnswer(vendor, highest)).Set(1, leaf1);
  if (highestExtended != 0) cpuid.Set(0x80000000, {highestExtended, 0, 0, 0});
  return cpuid;
}

// Sixteen characters of a brand string, as one of functions 0x80000002 to 0x80000004 answers them.
inline CpuidRegisters TextAnswer(const char* text) {
  char piece[16] = {};
  std::memcpy(piece, text, std::min(std::strlen(text), sizeof piece));
  uint32_t words[4];
  std::memcpy(words, piece, sizeof words);
  return {words[0], words[1], words[2], words[3]};
}

}  // namespace qz::cpu::test
