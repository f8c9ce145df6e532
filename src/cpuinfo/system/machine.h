// What the operating system says about the processors, and the calling thread's place on them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qz::cpu {

// Processor numbers in ascending order, of any size.
using ProcessorSet = std::vector<uint32_t>;

class Machine {
 public:
  // The processors that are online: the kernel's list, else the first n.
  virtual ProcessorSet OnlineProcessors() const = 0;
  // The processors that the process may run on; an errno value when the system cannot tell.
  virtual std::optional<ProcessorSet> ProcessAffinity(int& error) const = 0;

  // The calling thread's affinity. Both answer 0 or an errno value.
  virtual int GetThreadAffinity(ProcessorSet& processors) const = 0;
  virtual int SetThreadAffinity(const ProcessorSet& processors) const = 0;
  virtual void Yield() const = 0;

  // The calling thread's priority, which is minus its nice value; nothing when it cannot be read.
  virtual std::optional<int32_t> GetThreadPriority() const = 0;
  virtual bool SetThreadPriority(int32_t priority) const = 0;

 protected:
  ~Machine() = default;
};

// This machine, for the calling thread.
const Machine& ThisMachine();

}  // namespace qz::cpu
