// The run-time module of the movie codecs, loaded from beside the library on first use and never unloaded.
#pragma once

#include "media/movie_module_table.h"
#include "qzocore/status.h"

namespace qz::media {

// The module's table; throws `whenMissing` if the module cannot be loaded.
const MovieModuleTable& MovieModule(KPLIBError_enum whenMissing);

}  // namespace qz::media
