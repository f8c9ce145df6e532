#include "media/graph/source.h"

#include "media/graph/filter_graph.h"

namespace qz::media {

HRESULT CSourceStream::Active() {
  // A thread whose stream ended by itself is still to be joined.
  Inactive();
  stop_ = false;
  started_ = false;
  try {
    thread_ = std::thread([this] { ThreadProc(); });
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
  std::unique_lock lock(startLock_);
  startedSignal_.wait(lock, [this] { return started_; });
  const HRESULT created = createResult_;
  lock.unlock();
  if (created < 0) thread_.join();
  return created;
}

void CSourceStream::Inactive() {
  if (!thread_.joinable()) return;
  stop_ = true;
  OnStopRequest();
  thread_.join();
}

void CSourceStream::ThreadProc() {
  const HRESULT created = OnThreadCreate();
  {
    const std::scoped_lock lock(startLock_);
    createResult_ = created;
    started_ = true;
  }
  startedSignal_.notify_all();
  if (created < 0) return;
  // After a failed delivery the stream goes on filling, so that whoever feeds it is never kept waiting; its
  // samples are dropped, and its end still travels downstream.
  bool delivering = true;
  while (!stop_) {
    MediaSample& sample = allocator().sample();
    sample.SetActualDataLength(0);
    sample.SetTime(0, 0);
    sample.SetSyncPoint(false);
    const HRESULT filled = FillBuffer(sample);
    if (stop_) break;
    if (filled == S_FALSE) {
      DeliverEndOfStream();
      break;
    }
    if (filled < 0) {
      if (filter().graph()) filter().graph()->ReportError(filled);
      continue;
    }
    if (!delivering) continue;
    if (const HRESULT delivered = Deliver(sample); delivered < 0) {
      if (filter().graph()) filter().graph()->ReportError(delivered);
      delivering = false;
    }
  }
}

HRESULT CSource::StartStreaming() {
  for (size_t i = 0; i < streams_.size(); ++i) {
    if (!streams_[i]->ConnectedTo()) continue;
    if (const HRESULT result = streams_[i]->Active(); result < 0) {
      for (size_t j = 0; j < i; ++j) streams_[j]->Inactive();
      return result;
    }
  }
  return BaseFilter::StartStreaming();
}

HRESULT CSource::StopStreaming() {
  for (CSourceStream* stream : streams_) stream->Inactive();
  return BaseFilter::StopStreaming();
}

}  // namespace qz::media
