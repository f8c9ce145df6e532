// The base of a one-in, one-out filter: each input sample becomes one output sample on the same thread.
#pragma once

#include <string>

#include "media/graph/base_filter.h"

namespace qz::media {

class TransformFilter : public BaseFilter {
 public:
  TransformFilter(const GUID& classId, std::string inputName, std::string outputName);

  InputPin& input() { return input_; }
  OutputPin& output() { return output_; }

 protected:
  // S_OK for an input type that the filter takes.
  virtual HRESULT CheckInputType(const MediaType& type) = 0;
  // The input has connected to `upstream` with the type that `input()` now holds.
  virtual HRESULT CompleteInput(Pin&) { return S_OK; }
  virtual void BreakInput() {}
  // The one type of the output, made from the input's; VFW_E_NOT_CONNECTED before the input connects.
  virtual HRESULT OutputType(MediaType& type) = 0;
  // Fills `out` from `in`; S_FALSE delivers nothing.
  virtual HRESULT Transform(MediaSample& in, MediaSample& out) = 0;

 private:
  class Input : public InputPin {
   public:
    Input(TransformFilter& filter, std::string name) : InputPin(filter, std::move(name)), owner_(filter) {}
    HRESULT CheckMediaType(const MediaType& type) override { return owner_.CheckInputType(type); }
    HRESULT CompleteConnect(Pin& receivePin) override { return owner_.CompleteInput(receivePin); }
    HRESULT BreakConnect() override {
      owner_.BreakInput();
      return S_OK;
    }
    HRESULT Receive(MediaSample& sample) override { return owner_.Receive(sample); }
    HRESULT EndOfStream() override { return owner_.output_.DeliverEndOfStream(); }

   private:
    TransformFilter& owner_;
  };

  class Output : public OutputPin {
   public:
    Output(TransformFilter& filter, std::string name) : OutputPin(filter, std::move(name)), owner_(filter) {}
    HRESULT GetMediaType(int32_t position, MediaType& type) override;
    HRESULT CheckMediaType(const MediaType& type) override;

   private:
    TransformFilter& owner_;
  };

  HRESULT Receive(MediaSample& sample);

  Input input_;
  Output output_;
};

}  // namespace qz::media
