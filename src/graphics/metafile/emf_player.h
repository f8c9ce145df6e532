// Playback of enhanced-metafile records into a device context.
#pragma once

#include "graphics/device_context.h"

namespace qz {

class Metafile;

// Plays every record of a drawable metafile into `rect` of the context, leaving the context's state as it
// was. A record too short for what it states gives QZ_ERROR_INVALID_METAFILE_HANDLE.
void PlayEnhancedMetafile(const Metafile& metafile, DeviceContext& dc, const QzRect& rect);

}  // namespace qz
