// The host's demosaicing.
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/sessions/sessions.h"
#include "qzocore/bayer.h"

using namespace qz;

void PX_BayerToRGB(QzHostImage* source, QzHostImage* destination, uint32_t pattern, uint32_t algorithm,
                   double blueGain, double greenGain, double redGain, QzErrorCluster* error) {
  HostExport(error, kBayerToRGBId, [&] {
    // Only the destination's resolution is checked here; a source that resolves to nothing fails its lock.
    const Resolution to = ResolveHostImage(Required(destination));
    ThrowIfFailed(to.status);
    const Image* from = ResolveHostImage(Required(source)).image;
    HeldImages held(Shared(from), Exclusive(to.image));
    ThrowIfFailed(CommonBayerDecode(to.image, from, pattern, algorithm, blueGain, greenGain, redGain));
    return held.Release();
  });
}
