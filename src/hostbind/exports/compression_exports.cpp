// The host exports of the flatten and remote compression settings.
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "qzocore/remote.h"

using namespace qz;

namespace {

// The host keeps the compression type unsigned.
int32_t* CompressionOf(uint32_t* type) { return reinterpret_cast<int32_t*>(type); }

}  // namespace

// The core takes the flatten type before the quality, the reverse of the order here. Both are
// uint32_t pointers, so the compiler would not notice a swap.
void PX_FlattenImageCompression(uint32_t* type, uint32_t* quality, uint32_t* flattenType, uint32_t set,
                                QzErrorCluster* error) {
  HostExport(error, kFlattenImageOptionsId,
             [&] { return FlattenImageCompression(CompressionOf(type), flattenType, quality, set); });
}

// Runs two steps under one function id. A failure of the compression settings throws, so the
// unique name setting is then neither read nor changed.
void PX_FlattenImageCompression2(uint32_t* type, uint32_t* quality, uint32_t* flattenType,
                                 uint32_t* uniqueName, uint32_t set, QzErrorCluster* error) {
  HostExport(error, kFlattenImageOptionsId, [&] {
    ThrowIfFailed(FlattenImageCompression(CompressionOf(type), flattenType, quality, set));
    return FlattenImageUniqifyName(uniqueName, static_cast<int32_t>(set));
  });
}

// The parameters are untyped here and passed on as they are, together with the host's type
// pointer.
void PX_RPCImageCompression2(int32_t* type, void* parameters, uint32_t set, QzErrorCluster* error) {
  HostExport(error, kRemoteCompressionId, [&] { return rpcImageCompression(type, parameters, set); });
}

// Takes a typed quality in place of the untyped parameters, and reports under its own function id.
void PX_RPCImageCompression3(int32_t* type, uint32_t* quality, uint32_t set, QzErrorCluster* error) {
  HostExport(error, kRemoteDisplayOptionsId, [&] { return RpcImageCompression2(type, quality, set); });
}
