/// qzocore: images, regions, overlays, image files and movies for image analysis.
///
/// This header brings in the whole C interface. Unless a function says otherwise:
/// - it returns QZ_OK or a status from <qzocore/status.h>;
/// - a null pointer where one is required is QZ_ERROR_NULL_POINTER;
/// - it takes no locks, and leaves the locking of shared images to its caller (<qzocore/locks.h>).
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/bayer.h"
#include "qzocore/byte_order.h"
#include "qzocore/colour.h"
#include "qzocore/com.h"
#include "qzocore/custom_data.h"
#include "qzocore/device_context.h"
#include "qzocore/dib.h"
#include "qzocore/display.h"
#include "qzocore/drawing.h"
#include "qzocore/environment.h"
#include "qzocore/errors.h"
#include "qzocore/extra_info.h"
#include "qzocore/flatten.h"
#include "qzocore/host.h"
#include "qzocore/host_regions.h"
#include "qzocore/image.h"
#include "qzocore/image_files.h"
#include "qzocore/image_pixels.h"
#include "qzocore/jpeg_string.h"
#include "qzocore/lines.h"
#include "qzocore/locks.h"
#include "qzocore/memory.h"
#include "qzocore/movies.h"
#include "qzocore/overlays.h"
#include "qzocore/pixel_conversion.h"
#include "qzocore/pixels.h"
#include "qzocore/regions.h"
#include "qzocore/remote.h"
#include "qzocore/resample.h"
#include "qzocore/settings.h"
#include "qzocore/status.h"
#include "qzocore/timer.h"
