/*
 * Offers the array operations as plain functions that return a status. Many 1-D and 2-D pairs
 * share a template, and the work runs inside `Guarded`, so that a thrown code becomes the return
 * value. A new record takes its form from the thread's environment; after that the record itself
 * tells which form it has. The change functions work on a caller's slot, putting a record in place
 * of a bare pointer and the reverse.
 */
#include <cstring>

#include "core/array.h"
#include "core/guard.h"
#include "core/host_array.h"
#include "core/thread_core.h"

using namespace qz;

namespace {

// A null record fails with the memory status, while output pointers go to `Required` without a
// code and get its default.
template <class T>
T& Checked(T* record) {
  return Required(record, QZ_ERROR_MEMORY);
}

template <ArrayRecord Record>
Record EmptyRecord(bool hostForm) {
  return hostForm ? HostArray<Record>(nullptr) : kEmptyArray<Record>;
}

uint64_t ElementCount(uint32_t count) { return count; }
// Widening first keeps 65536 by 65536 at 4294967296, where a 32-bit product would wrap to 0.
uint64_t ElementCount(ArrayExtent extent) { return uint64_t{extent.rows} * extent.columns; }

template <ArrayRecord Record>
int32_t New(Record** array) {
  return Guarded([&] {
    // Cleared first, so that the caller holds null if making the record throws.
    Required(array) = nullptr;
    *array = NewArrayRecord(EmptyRecord<Record>(InHostEnvironment()));
  });
}

template <ArrayRecord Record>
int32_t Init(Record* array) {
  return Guarded([&] { Checked(array) = EmptyRecord<Record>(InHostEnvironment()); });
}

// The record goes even if the host refuses to release its handle.
int32_t Dispose(ArrayRecord auto* array) {
  // The status of emptying is dropped; the caller gets that of freeing the record.
  if (array) StatusOf([&] { EmptyArray(*array); });
  return DisposeMemory(array);
}

int32_t StoreData(const ArrayRecord auto* array, auto** data) {
  return Guarded([&] { Required(data) = ArrayData(Checked(array)); });
}

template <ArrayRecord Record>
void Detach(Record& array, void** data) {
  StoreIfWanted(data, array.data);
  // The data is not freed, so it passes to the caller. The form stays, but an internal record that
  // had borrowed its data comes out unbounded, and so owns whatever it is given next.
  array = EmptyRecord<Record>(IsHostForm(array));
}

template <ArrayRecord Record>
int32_t Clone(Record* destination, const Record* source, uint32_t elementSize) {
  return Guarded([&] {
    if (!destination || !source || elementSize == 0) throw QZ_ERROR_MEMORY;
    const auto size = ArraySize(*source);
    // Both data addresses are read after this step, because resizing can move the block. That also
    // lets an array be cloned onto itself.
    ResizeArray(*destination, elementSize, size);
    const uint64_t bytes = ElementCount(size) * elementSize;
    // An empty host array may have no handle, and `ArrayData` would throw for it.
    if (bytes > 0) std::memmove(ArrayData(*destination), ArrayData(*source), bytes);
  });
}

// On entry the slot holds a bare pointer, on success a new record. The model supplies its form and
// whether it is bounded, not its elements. A bounded host model gives a record around the held
// handle; otherwise the record starts empty and the held value does not go into it. If making the
// record throws, the slot is unchanged.
template <ArrayRecord Record>
int32_t ChangeToRecord(void** slot, const ArrayRecord auto* model) {
  return Guarded([&] {
    const auto held = static_cast<HostHandle>(Checked(slot));
    const bool hostForm = IsHostForm(Checked(model));
    *slot = NewArrayRecord(hostForm && !OwnsData(*model) ? BoundedHostArray<Record>(held)
                                                         : EmptyRecord<Record>(hostForm));
  });
}

template <ArrayRecord Record>
int32_t ChangeToData(void** slot) {
  return Guarded([&] {
    Record& record = Checked(static_cast<Record*>(Checked(slot)));
    *slot = record.data;
    // Frees the record alone. Its data lives on through the slot, which had to be filled before
    // the record went.
    DisposeMemory(&record);
  });
}

}  // namespace

int32_t NewArray1D(Array1D_struct** array) { return New(array); }
int32_t NewArray2D(Array2D_struct** array) { return New(array); }

int32_t InitArray1D(Array1D_struct* array) { return Init(array); }
int32_t InitArray2D(Array2D_struct* array) { return Init(array); }

int32_t DisposeArray1D(Array1D_struct* array) { return Dispose(array); }
int32_t DisposeArray2D(Array2D_struct* array) { return Dispose(array); }

int32_t DisposeArray1DBytes(Array1D_struct* array) {
  // Unlike `DisposeArray1D`, this keeps the record itself, which can be resized again.
  return Guarded([&] { EmptyArray(Checked(array)); });
}

int32_t DisposeArray2DBytes(Array2D_struct* array) {
  return Guarded([&] { EmptyArray(Checked(array)); });
}

int32_t ResizeArray1D(Array1D_struct* array, uint64_t elementSize, uint32_t count) {
  return Guarded([&] { ResizeArray(Checked(array), elementSize, count); });
}

int32_t ResizeArray1D_v2(Array1D_struct* array, uint64_t elementSize, uint64_t oneElementBlockSize,
                         uint32_t count) {
  // `oneElementBlockSize` counts for a host record; the internal form ignores it.
  return Guarded([&] { ResizeArray(Checked(array), elementSize, oneElementBlockSize, count); });
}

int32_t ResizeArray2D(Array2D_struct* array, uint64_t elementSize, uint32_t rows, uint32_t columns) {
  return Guarded([&] { ResizeArray(Checked(array), elementSize, {rows, columns}); });
}

int32_t GetArray1DSize(const Array1D_struct* array, uint32_t* count) {
  return Guarded([&] { Required(count) = ArraySize(Checked(array)); });
}

int32_t GetArray2DSize(const Array2D_struct* array, uint32_t* rows, uint32_t* columns) {
  return Guarded([&] {
    const ArrayExtent extent = ArraySize(Checked(array));
    Required(rows) = extent.rows;
    Required(columns) = extent.columns;
  });
}

int32_t GetArray1DPtr(Array1D_struct* array, void** data) { return StoreData(array, data); }
int32_t GetArray2DPtr(Array2D_struct* array, void** data) { return StoreData(array, data); }
int32_t GetConstArray1DPtr(const Array1D_struct* array, const void** data) { return StoreData(array, data); }
int32_t GetConstArray2DPtr(const Array2D_struct* array, const void** data) { return StoreData(array, data); }

int32_t Detach1D(Array1D_struct* array, void** data, uint32_t* count) {
  return Guarded([&] {
    // The size has to be read before `Detach`, which empties the record.
    StoreIfWanted(count, ArraySize(Checked(array)));
    Detach(*array, data);
  });
}

int32_t Detach2D(Array2D_struct* array, void** data, uint32_t* rows, uint32_t* columns) {
  return Guarded([&] {
    const ArrayExtent extent = ArraySize(Checked(array));
    // The extent is stored as a pair: if either pointer is null, neither is written, yet the data
    // is still detached.
    if (rows && columns) {
      *rows = extent.rows;
      *columns = extent.columns;
    }
    Detach(*array, data);
  });
}

int32_t CloneArray1D(Array1D_struct* destination, const Array1D_struct* source, uint32_t elementSize) {
  return Clone(destination, source, elementSize);
}

int32_t CloneArray2D(Array2D_struct* destination, const Array2D_struct* source, uint32_t elementSize) {
  return Clone(destination, source, elementSize);
}

int32_t ChangeToInternalForm1D(void** slot, const Array1D_struct* model) {
  return ChangeToRecord<Array1D_struct>(slot, model);
}

int32_t ChangeToInternalForm2D(void** slot, const Array2D_struct* model) {
  return ChangeToRecord<Array2D_struct>(slot, model);
}

int32_t ChangeToInternalForm1DUsing2DModel(void** slot, const Array2D_struct* model) {
  // A model of the other rank serves as well, since its size is not carried over.
  return ChangeToRecord<Array1D_struct>(slot, model);
}

int32_t ChangeToInternalForm2DUsing1DModel(void** slot, const Array1D_struct* model) {
  return ChangeToRecord<Array2D_struct>(slot, model);
}

int32_t ChangeToExternalForm1D(void** slot) { return ChangeToData<Array1D_struct>(slot); }
int32_t ChangeToExternalForm2D(void** slot) { return ChangeToData<Array2D_struct>(slot); }
