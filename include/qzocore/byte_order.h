/// Byte order. The library runs on little-endian processors only.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// Always 1.
QZ_API int32_t IsLittleEndian(void);

/// The little-endian form of `value`, which is `value`.
QZ_API uint32_t GetLittleEndianLong(uint32_t value);

/// The big-endian form of `value`.
QZ_API uint32_t GetBigEndianLong(uint32_t value);

/// `value` with its four bytes in reverse order.
QZ_API uint32_t GetSwappedLong(uint32_t value);

QZ_END_C
