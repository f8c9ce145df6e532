/*
 * Asks Linux which processors are online, where the process and the calling thread may run, and
 * what priority the thread has. The online list comes from kernel text that ParseProcessorList
 * expands, with sysconf as the fallback. Affinities pass through SystemCpuSet, which owns a mask
 * sized at run time. The shared LinuxMachine object holds no state.
 */
#include "cpuinfo/system/machine.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace qz::cpu {
namespace {

// The kernel's list of processors: "0-3,8,10-11".
ProcessorSet ParseProcessorList(std::string_view text) {
  ProcessorSet processors;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view range = text.substr(0, comma);
    uint32_t first = 0;
    uint32_t last = 0;
    const char* end = range.data() + range.size();
    auto [next, error] = std::from_chars(range.data(), end, first);
    // One malformed piece discards the whole list, so that the caller falls back instead of using
    // half of it.
    if (error != std::errc{}) return {};
    last = first;
    if (next != end && *next == '-') {
      auto [after, lastError] = std::from_chars(next + 1, end, last);
      if (lastError != std::errc{} || after != end || last < first) return {};
    } else if (next != end) {
      return {};
    }
    // The counter is 64 bits wide because a 32-bit one would wrap at `last` = 0xFFFFFFFF and never
    // end. "0-3,8" appends 0 to 3 here, then 8 on the next pass.
    for (uint64_t p = first; p <= last; ++p) processors.push_back(static_cast<uint32_t>(p));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return processors;
}

std::optional<ProcessorSet> ReadKernelOnlineList() {
  std::FILE* file = std::fopen("/sys/devices/system/cpu/online", "r");
  if (!file) return std::nullopt;
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return std::nullopt;
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  ProcessorSet processors = ParseProcessorList(text);
  // An empty result counts as a failure, which sends OnlineProcessors to sysconf.
  if (processors.empty()) return std::nullopt;
  return processors;
}

// A CPU set as the system takes it, big enough for every processor the kernel can number.
class SystemCpuSet {
 public:
  explicit SystemCpuSet(uint32_t count)
      : count_(count), set_(CPU_ALLOC(count)), size_(CPU_ALLOC_SIZE(count)) {
    if (set_) CPU_ZERO_S(size_, set_);
  }
  // The set is freed in the destructor, so a copy would free it twice.
  SystemCpuSet(const SystemCpuSet&) = delete;
  SystemCpuSet& operator=(const SystemCpuSet&) = delete;
  ~SystemCpuSet() { CPU_FREE(set_); }

  bool valid() const { return set_ != nullptr; }
  cpu_set_t* get() { return set_; }
  size_t size() const { return size_; }

  ProcessorSet ToProcessors() const {
    ProcessorSet processors;
    for (uint32_t p = 0; p < count_; ++p) {
      if (CPU_ISSET_S(p, size_, set_)) processors.push_back(p);
    }
    return processors;
  }

 private:
  uint32_t count_;
  cpu_set_t* set_;
  size_t size_;
};

// Reads an affinity, growing the set while the kernel says that it is too small.
int ReadAffinity(pid_t id, ProcessorSet& processors) {
  // Tries 1024, 2048 and so on up to 4194304 processors. The kernel answers EINVAL when the mask
  // is shorter than its own, so only that error leads to another try.
  for (uint32_t count = 1024; count <= (1u << 22); count *= 2) {
    SystemCpuSet set(count);
    if (!set.valid()) return ENOMEM;
    if (sched_getaffinity(id, set.size(), set.get()) == 0) {
      processors = set.ToProcessors();
      return 0;
    }
    if (errno != EINVAL) return errno;
  }
  return EINVAL;
}

class LinuxMachine final : public Machine {
 public:
  ProcessorSet OnlineProcessors() const override {
    if (auto listed = ReadKernelOnlineList()) return *std::move(listed);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    ProcessorSet processors;
    // Without the list the numbers are assumed to run from 0 without gaps; a failed sysconf (-1)
    // still yields processor 0.
    for (long p = 0; p < (count > 0 ? count : 1); ++p) processors.push_back(static_cast<uint32_t>(p));
    return processors;
  }

  std::optional<ProcessorSet> ProcessAffinity(int& error) const override {
    ProcessorSet processors;
    // Linux keeps affinity per thread, and the process id names the main thread, so its affinity
    // stands for the process. Id 0, as in GetThreadAffinity, means the calling thread.
    error = ReadAffinity(getpid(), processors);
    if (error != 0) return std::nullopt;
    return processors;
  }

  int GetThreadAffinity(ProcessorSet& processors) const override { return ReadAffinity(0, processors); }

  int SetThreadAffinity(const ProcessorSet& processors) const override {
    // Relies on ascending order, where the last number is the highest: {5} needs room for 6
    // processors.
    const uint32_t count = processors.empty() ? 1 : processors.back() + 1;
    SystemCpuSet set(count);
    if (!set.valid()) return ENOMEM;
    for (uint32_t p : processors) CPU_SET_S(p, set.size(), set.get());
    return sched_setaffinity(0, set.size(), set.get()) == 0 ? 0 : errno;
  }

  void Yield() const override { sched_yield(); }

  std::optional<int32_t> GetThreadPriority() const override {
    // A nice value of -1 is valid, so only an errno cleared beforehand tells it from a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (nice == -1 && errno != 0) return std::nullopt;
    return -nice;
  }

  bool SetThreadPriority(int32_t priority) const override {
    // Priority 15 becomes nice -15; lowering the nice value usually needs a privilege, so false is
    // an ordinary outcome.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -priority) == 0;
  }
};

constinit const LinuxMachine thisMachine;

}  // namespace

const Machine& ThisMachine() { return thisMachine; }

}  // namespace qz::cpu
