/// Array records, in which results of variable length travel.
///
/// A record is in one of two forms. The internal form holds a block of `AllocateMemory` or a buffer of the
/// caller's. The host form holds a handle of the host, whose block begins with its own counts. New records
/// take the form of the calling thread's environment (<qzocore/environment.h>); every other operation
/// follows the record. The element size is not stored: each resize names it.
///
/// A null record is QZ_ERROR_MEMORY, unless a function says otherwise.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// The `count` or `rows` of a record in the host form.
#define QZ_ARRAY_HOST_FORM UINT32_MAX

/// The `bound` of a record that owns its data, and may resize and release it.
#define QZ_ARRAY_UNBOUNDED UINT64_MAX

typedef struct Array1D_struct {
  void* data;  ///< The elements, or the host's handle; null when there are none.
  uint32_t count;
  uint32_t reserved;
  uint64_t bound;  ///< The room in a buffer that is not the record's: elements, or bytes in the host form.
} Array1D_struct;

/// The elements lie row after row, without padding.
typedef struct Array2D_struct {
  void* data;
  uint32_t rows;
  uint32_t columns;
  uint64_t bound;
} Array2D_struct;

static_assert(sizeof(Array1D_struct) == 24 && offsetof(Array1D_struct, bound) == 16, "shared layout");
static_assert(sizeof(Array2D_struct) == 24 && offsetof(Array2D_struct, bound) == 16, "shared layout");

/// Makes an empty record, to be released with `DisposeArray1D` or `DisposeArray2D`.
QZ_API int32_t NewArray1D(Array1D_struct** array);
QZ_API int32_t NewArray2D(Array2D_struct** array);

/// Makes the caller's record empty. Whatever it held is not released.
QZ_API int32_t InitArray1D(Array1D_struct* array);
QZ_API int32_t InitArray2D(Array2D_struct* array);

/// Releases a record and the data that it owns. Null is ignored.
QZ_API int32_t DisposeArray1D(Array1D_struct* array);
QZ_API int32_t DisposeArray2D(Array2D_struct* array);

/// Empties a record and releases the data that it owns.
QZ_API int32_t DisposeArray1DBytes(Array1D_struct* array);
QZ_API int32_t DisposeArray2DBytes(Array2D_struct* array);

/// Resizes an array, keeping its leading bytes. More than a bounded record has room for is QZ_ERROR_MEMORY,
/// or QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL in the host form. On failure nothing changes.
QZ_API int32_t ResizeArray1D(Array1D_struct* array, uint64_t elementSize, uint32_t count);
QZ_API int32_t ResizeArray2D(Array2D_struct* array, uint64_t elementSize, uint32_t rows, uint32_t columns);

/// As `ResizeArray1D`. `oneElementBlockSize` is the size of a host block that holds one element, its count
/// included; the internal form ignores it.
QZ_API int32_t ResizeArray1D_v2(Array1D_struct* array, uint64_t elementSize, uint64_t oneElementBlockSize,
                                uint32_t count);

/// Stores the number of elements.
QZ_API int32_t GetArray1DSize(const Array1D_struct* array, uint32_t* count);
QZ_API int32_t GetArray2DSize(const Array2D_struct* array, uint32_t* rows, uint32_t* columns);

/// Stores the address of the elements. In the host form that is the address right behind the block's counts,
/// and a record without a handle is QZ_ERROR_MEMORY.
QZ_API int32_t GetArray1DPtr(Array1D_struct* array, void** data);
QZ_API int32_t GetArray2DPtr(Array2D_struct* array, void** data);
QZ_API int32_t GetConstArray1DPtr(const Array1D_struct* array, const void** data);
QZ_API int32_t GetConstArray2DPtr(const Array2D_struct* array, const void** data);

/// Hands the data (or the handle) and its size to the caller, and leaves an empty record that owns its data.
/// Any output may be null; rows and columns are stored only if both are given.
QZ_API int32_t Detach1D(Array1D_struct* array, void** data, uint32_t* count);
QZ_API int32_t Detach2D(Array2D_struct* array, void** data, uint32_t* rows, uint32_t* columns);

/// Makes `destination` a copy of `source`. An element size of 0 is QZ_ERROR_MEMORY.
QZ_API int32_t CloneArray1D(Array1D_struct* destination, const Array1D_struct* source, uint32_t elementSize);
QZ_API int32_t CloneArray2D(Array2D_struct* destination, const Array2D_struct* source, uint32_t elementSize);

/// Stores in the output `*slot` a new, empty record of the same form as `model`. With a bounded host model,
/// the record wraps the handle that the slot held; otherwise that value is dropped.
QZ_API int32_t ChangeToInternalForm1D(void** slot, const Array1D_struct* model);
QZ_API int32_t ChangeToInternalForm2D(void** slot, const Array2D_struct* model);
QZ_API int32_t ChangeToInternalForm1DUsing2DModel(void** slot, const Array2D_struct* model);
QZ_API int32_t ChangeToInternalForm2DUsing1DModel(void** slot, const Array1D_struct* model);

/// Replaces the record in `*slot` by its data (or handle), which the caller then owns, and frees the record.
QZ_API int32_t ChangeToExternalForm1D(void** slot);
QZ_API int32_t ChangeToExternalForm2D(void** slot);

QZ_END_C
