// The pins of a filter: named ends that connect one output to one input and agree on a media type.
#pragma once

#include <string>

#include "media/graph/media_sample.h"
#include "media/graph/media_type.h"

namespace qz::media {

enum class PinDirection { kInput, kOutput };

class BaseFilter;
class FilterGraph;

class Pin {
 public:
  Pin(BaseFilter& filter, std::string name, PinDirection direction)
      : filter_(filter), name_(std::move(name)), direction_(direction) {}
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  virtual ~Pin() = default;

  const std::string& name() const { return name_; }
  PinDirection direction() const { return direction_; }
  BaseFilter& filter() const { return filter_; }
  Pin* ConnectedTo() const { return peer_; }
  // A copy of the connection's type; VFW_E_NOT_CONNECTED without a connection.
  HRESULT ConnectionMediaType(MediaType& type) const;
  // The connection's type, empty without a connection.
  const MediaType& mediaType() const { return type_; }

  // The types that this pin offers, from position 0 on; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int32_t position, MediaType& type);
  // S_OK for a type that the pin takes.
  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  virtual HRESULT SetMediaType(const MediaType& type);
  // Called on both pins once they are joined; a failure undoes the connection.
  virtual HRESULT CompleteConnect(Pin& receivePin);
  // Called on both pins when they part.
  virtual HRESULT BreakConnect();

 private:
  friend class FilterGraph;

  BaseFilter& filter_;
  const std::string name_;
  const PinDirection direction_;
  Pin* peer_ = nullptr;
  MediaType type_;
};

class InputPin : public Pin {
 public:
  InputPin(BaseFilter& filter, std::string name) : Pin(filter, std::move(name), PinDirection::kInput) {}

  // Takes one sample, on the thread of the stream that delivers it.
  virtual HRESULT Receive(MediaSample& sample) = 0;
  // No sample follows until the stream runs again.
  virtual HRESULT EndOfStream() { return S_OK; }
};

class OutputPin : public Pin {
 public:
  OutputPin(BaseFilter& filter, std::string name) : Pin(filter, std::move(name), PinDirection::kOutput) {}

  // Sizes the pin's sample once the type is agreed. The default asks for one buffer of the type's sample
  // size.
  virtual HRESULT DecideBufferSize(SampleAllocator& allocator, AllocatorProperties& properties);

  SampleAllocator& allocator() { return allocator_; }
  // Hands a sample to the connected input; VFW_E_NOT_CONNECTED without one.
  HRESULT Deliver(MediaSample& sample);
  HRESULT DeliverEndOfStream();

 private:
  SampleAllocator allocator_;
};

}  // namespace qz::media
