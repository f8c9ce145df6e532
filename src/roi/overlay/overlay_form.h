// The saved form of an image's overlays, stored in the second extra-information blob of image files and
// of flattened and remote images. Little-endian:
//
//   u32 version              only in forms of version 0x101000 and later
//   u32 group count, twice   the second holds
//   per group: u8 present (1); when present: u32 item count, u32 name length, the name,
//     u32 shift, scale, rotation and symmetry behaviours (shift first), u32 item count again (it holds),
//     per item: u8 present (1); when present: u32 kind and the item's own fields
//
// Data older than 0x90000 is the legacy form: u32 unused, i32 item count, and per item a u32 kind and its
// record, all in the group of the empty name.
#pragma once

#include "core/byte_reader.h"
#include "roi/overlay/overlay_group.h"

namespace qz {

// The lowest version that holds the groups: 0x101000 when a shape item keeps its coordinates zoomed.
int32_t OverlayFormVersion(const OverlayGroups& groups);

// Saves, sizes or loads the form of `version`, which is the stored version when loading.
void ExchangeOverlayForm(Oculon::PropertyExchange& exchange, OverlayGroups& groups, int32_t version);

// The bytes of the form of `OverlayFormVersion`; 2^31 or more is QZ_ERROR_CONTAINER_LIMIT_INT32.
uint32_t OverlayFormSize(OverlayGroups& groups);

// Writes the form into `out`, which has room for `OverlayFormSize` bytes, and returns the end.
uint8_t* SaveOverlayForm(OverlayGroups& groups, uint8_t* out, uint64_t room);

// Replaces the groups by those of the stored form of `version` in `data`, every item targeting `owner`,
// and returns where the form ends. The form may not reach past `data`: a short or inconsistent form is
// QZ_ERROR_DATA_CORRUPTED and one newer than this reader QZ_ERROR_OVERLAY_TOO_NEW, and after a failure
// there are no groups.
const uint8_t* LoadOverlayForm(OverlayGroups& groups, ByteSpan data, uint32_t version, Image* owner);

}  // namespace qz
