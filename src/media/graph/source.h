// The bases of a source filter: each output pin is a stream with a thread of its own, which fills samples
// and delivers them until its stream ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/graph/base_filter.h"
#include "sbk/sync.h"

namespace qz::media {

class CSourceStream : public OutputPin {
 public:
  CSourceStream(BaseFilter& filter, std::string name) : OutputPin(filter, std::move(name)) {}
  // The thread must have ended: the filter stops its streams before it goes.
  ~CSourceStream() override = default;

  // Starts the thread and returns when OnThreadCreate has run, with its result.
  HRESULT Active();
  // Asks the thread to end, wakes it (OnStopRequest) and waits for it.
  void Inactive();

 protected:
  // The first work of the thread; a failure ends it.
  virtual HRESULT OnThreadCreate() { return S_OK; }
  // Fills the next sample: S_OK delivers it, S_FALSE ends the stream, a failure is reported to the graph.
  // FillBuffer takes what it works on before it fails, so that a failing stream still empties its queue.
  virtual HRESULT FillBuffer(MediaSample& sample) = 0;
  // Called when the thread is asked to end, to wake a FillBuffer that waits.
  virtual void OnStopRequest() {}
  bool stopRequested() const { return stop_.load(); }

 private:
  void ThreadProc();

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex startLock_;
  std::condition_variable startedSignal_;
  bool started_ = false;
  HRESULT createResult_ = S_OK;
};

class CSource : public BaseFilter {
 public:
  explicit CSource(const GUID& classId) : BaseFilter(classId) {}

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  // The filter's state lock, which its streams take around their format.
  sbk::CriticalSection& stateLock() { return stateLock_; }

 protected:
  void AddStream(CSourceStream& stream) {
    streams_.push_back(&stream);
    AddPin(stream);
  }

 private:
  std::vector<CSourceStream*> streams_;
  sbk::CriticalSection stateLock_;
};

}  // namespace qz::media
