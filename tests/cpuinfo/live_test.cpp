// Processor information of the processor that runs the tests, against what the system says about it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/instruction_sets.h"
#include "cpuinfo/system/thread_pinning.h"

namespace qz::cpu::test {
namespace {

// The first processor's entry of /proc/cpuinfo.
std::map<std::string, std::string> FirstProcessorEntry() {
  std::ifstream file("/proc/cpuinfo");
  std::map<std::string, std::string> entry;
  std::string line;
  while (std::getline(file, line) && !line.empty()) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    entry[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
  }
  return entry;
}

bool HasFlag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  std::string word;
  while (words >> word) {
    if (word == flag) return true;
  }
  return false;
}

TEST(LiveProcessor, InstructionSetBitsAgreeWithTheCompiler) {
  __builtin_cpu_init();
  const uint32_t bits = DetectInstructionSetBits();
  EXPECT_EQ((bits & 1) != 0, __builtin_cpu_supports("mmx") != 0);
  EXPECT_EQ((bits & 4) != 0, __builtin_cpu_supports("sse") != 0);
  EXPECT_EQ((bits & 8) != 0, __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ((bits & 16) != 0, __builtin_cpu_supports("sse3") != 0);
  EXPECT_EQ((bits & 32) != 0, __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ((bits & 64) != 0, __builtin_cpu_supports("sse4.2") != 0);
  // Extended MMX is reported by the AMD collector alone.
  EXPECT_EQ((bits & 2) != 0, __builtin_cpu_is("amd") != 0);
  EXPECT_EQ(bits & ~0x7Fu, 0u);
}

TEST(LiveProcessor, SignatureAndSseFlagsAgreeWithTheSystem) {
  const auto entry = FirstProcessorEntry();
  if (entry.count("vendor_id") == 0) GTEST_SKIP() << "no /proc/cpuinfo";
  const CPUInfoHolder info = CreateCPUInfo();
  EXPECT_EQ(info->GetVendorName(), entry.at("vendor_id"));
  EXPECT_EQ(std::to_string(info->family), entry.at("cpu family"));
  EXPECT_EQ(std::to_string(info->model), entry.at("model"));
  EXPECT_EQ(std::to_string(info->stepping), entry.at("stepping"));
  const std::string& flags = entry.at("flags");
  const CPUFeatureFlags& f = info->GetFeatureFlags();
  EXPECT_EQ(f.Has(CPUFeature_SSE()), HasFlag(flags, "sse"));
  EXPECT_EQ(f.Has(CPUFeature_SSE2()), HasFlag(flags, "sse2"));
  EXPECT_EQ(f.Has(CPUFeature_SSE3()), HasFlag(flags, "pni"));
  EXPECT_EQ(f.Has(CPUFeature_SSSE3()), HasFlag(flags, "ssse3"));
  EXPECT_EQ(f.Has(CPUFeature_SSE4_1()), HasFlag(flags, "sse4_1"));
  EXPECT_EQ(f.Has(CPUFeature_SSE4_2()), HasFlag(flags, "sse4_2"));
}

ProcessorSet ThreadAffinity() {
  ProcessorSet processors;
  EXPECT_EQ(ThisMachine().GetThreadAffinity(processors), 0);
  return processors;
}

// Processors are numbered by their place among the online ones.
uint32_t IndexOf(uint32_t processor) {
  const ProcessorSet online = ThisMachine().OnlineProcessors();
  return static_cast<uint32_t>(std::find(online.begin(), online.end(), processor) - online.begin());
}

TEST(LiveProcessor, GatheringLeavesTheThreadAsItWas) {
  const ProcessorSet before = ThreadAffinity();
  const int niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  CpuInfoContext context(ProcessorCpuid(), ThisMachine());
  for (uint32_t processor : {kDefaultProcessor, IndexOf(before.front())}) {
    CPUInfo info(context, false);
    EXPECT_EQ(info.Gather(processor), kGatherOk) << processor;
    EXPECT_EQ(ThreadAffinity(), before) << processor;
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), niceBefore) << processor;
  }
}

// In a child whose mask is narrowed to two processors: pinning reaches the second, gives the mask back, and a
// processor outside the mask cannot be gathered.
TEST(LiveProcessor, PinsWithinANarrowedMask) {
  const ProcessorSet allowed = ThreadAffinity();
  const ProcessorSet online = ThisMachine().OnlineProcessors();
  if (allowed.size() < 2 || online.size() < 3 || allowed[1] >= 64) GTEST_SKIP() << "too few processors";
  const uint32_t first = allowed[0];
  const uint32_t second = allowed[1];
  uint32_t outside = 0;
  while (online[outside] == first || online[outside] == second) ++outside;

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const ProcessorSet narrowed = {first, second};
    if (ThisMachine().SetThreadAffinity(narrowed) != 0) _exit(10);
    CpuInfoContext context(ProcessorCpuid(), ThisMachine());
    {
      PinnedSection section(context, IndexOf(second));
      if (!section.pinning().Succeeded()) _exit(11);
      if (sched_getcpu() != static_cast<int>(second)) _exit(12);
    }
    if (ThreadAffinity() != narrowed) _exit(13);
    CPUInfo info(context, false);
    if (info.Gather(outside) != kGatherProcessorUnavailable) _exit(14);
    if (ThreadAffinity() != narrowed) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qz::cpu::test
