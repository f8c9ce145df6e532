// A graph's reference clock. It only reports a time: nothing in these graphs waits for it.
#pragma once

#include <cstdint>

#include "core/com/object.h"
#include "media/graph/graph_ids.h"

namespace qz::media {

class CBaseReferenceClock : public IUnknown, public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS> {
 public:
  virtual ~CBaseReferenceClock() = default;

  // The clock's time in 100-ns units. A null output is E_POINTER.
  HRESULT GetTime(int64_t* time) {
    if (!time) return E_POINTER;
    *time = GetPrivateTime();
    return S_OK;
  }
  virtual int64_t GetPrivateTime() = 0;

  static std::span<const InterfaceEntry<CBaseReferenceClock>> InterfaceMap() {
    static constexpr InterfaceEntry<CBaseReferenceClock> map[] = {
        Implements<CBaseReferenceClock, CBaseReferenceClock>(IID_IReferenceClock)};
    return map;
  }
};

}  // namespace qz::media
