// The callbacks that the host calls for values of the image data type.
#include <string_view>

#include "core/guard.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/host.h"

using namespace qz;

// The session value is neither looked up nor checked.
int32_t PX_ImageDTOpen(uint64_t, uint32_t* result) {
  StoreIfWanted(result, 0u);
  return QZ_OK;
}

int32_t PX_ImageDTClose(uint64_t) { return QZ_OK; }

int32_t PX_ImageDTDuplicate(uint64_t session, uint64_t* copy) {
  PX_SetThreadCore(1);
  // The copy is the same session value, so both name one image and no pixels are copied; closing
  // either frees nothing.
  StoreIfWanted(copy, session);
  return QZ_OK;
}

int32_t PX_ImageDTClassInfo(uint32_t method, QzHostHandle* name) {
  PX_SetThreadCore(1);
  constexpr std::string_view kMethods[] = {"PX_ImageDTUnFlatten",
                                           "PX_ImageDTFlatten",
                                           "PX_ImageDTOpen",
                                           "PX_ImageDTClose",
                                           "PX_ImageDTDuplicate",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "PX_ImageDTFlatten2",
                                           ""};
  // The method number is the position in the table, so entries must keep their places: 2 gives
  // PX_ImageDTOpen and 10 gives PX_ImageDTFlatten2. From 12 on, `name` stays as it was. A failure
  // to set the string is not reported either.
  if (method < std::size(kMethods) && name) TrySetHostString(name, kMethods[method]);
  return QZ_OK;
}
