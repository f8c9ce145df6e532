// Turning the host's handles into array records and back.
#include "core/host_array.h"
#include "hostbind/dual.h"
#include "qzocore/host.h"

using namespace qz;

namespace {

// The record type is deduced from `array`, so one body serves both dimensions. The handle passes
// through NonNull with QZ_ERROR_MEMORY, whereas WrapBoundedHandle hands it on as it is.
template <ArrayRecord Record>
int32_t WrapHandle(Record* array, QzHostHandle handle) {
  return HostSide([&] { Required(array) = HostArray<Record>(NonNull(handle, QZ_ERROR_MEMORY)); });
}

template <ArrayRecord Record>
int32_t WrapBoundedHandle(Record* array, QzHostHandle handle) {
  return HostSide([&] { Required(array) = BoundedHostArray<Record>(handle); });
}

// The slot holds a handle, which may be null, and receives a record that owns it.
template <ArrayRecord Record>
int32_t ChangeToRecord(void** slot) {
  return HostSide([&] {
    // `held` refers to the slot itself: the old handle is read from it to build the record, and
    // the record's address then replaces it. If building the record throws, the assignment never
    // happens and the slot still holds the handle.
    void*& held = Required(slot, QZ_ERROR_MEMORY);
    held = NewArrayRecord(HostArray<Record>(static_cast<QzHostHandle>(held)));
  });
}

// Same exchange in the slot as ChangeToRecord, but the record is built by BoundedHostArray.
template <ArrayRecord Record>
int32_t ChangeToBoundedRecord(void** slot) {
  return HostSide([&] {
    void*& held = Required(slot, QZ_ERROR_MEMORY);
    held = NewArrayRecord(BoundedHostArray<Record>(static_cast<QzHostHandle>(held)));
  });
}

// A model counts as bounded when it is in host form and does not own its data. A null model is not
// bounded, so the exports that take a model then choose the ordinary form.
bool IsBounded(const ArrayRecord auto* model) { return model && IsHostForm(*model) && !OwnsData(*model); }

int32_t StoreHandle(const ArrayRecord auto* array, QzHostHandle* handle) {
  return HostSide([&] {
    // The output is cleared before the array is examined, so a bad array leaves a null handle
    // behind and not an old value.
    Required(handle) = nullptr;
    // Required comes first in the condition, so `array->data` is read only after the pointer
    // itself has been checked. A record with no data has no handle to give and fails with
    // QZ_ERROR_MEMORY.
    if (!IsHostForm(Required(array)) || !array->data) throw QZ_ERROR_MEMORY;
    *handle = HandleOf(*array);
  });
}

}  // namespace

int32_t PX_GetArray1DHandle(const Array1D_struct* array, QzHostHandle* handle) {
  return StoreHandle(array, handle);
}

int32_t PX_GetArray2DHandle(const Array2D_struct* array, QzHostHandle* handle) {
  return StoreHandle(array, handle);
}

int32_t PX_HandleToArray1D(Array1D_struct* array, QzHostHandle handle) { return WrapHandle(array, handle); }
int32_t PX_HandleToArray2D(Array2D_struct* array, QzHostHandle handle) { return WrapHandle(array, handle); }

int32_t PX_HandleToBoundedArray1D(Array1D_struct* array, QzHostHandle handle) {
  return WrapBoundedHandle(array, handle);
}

int32_t PX_HandleToBoundedArray2D(Array2D_struct* array, QzHostHandle handle) {
  return WrapBoundedHandle(array, handle);
}

// The slot is an untyped pointer, so nothing can be deduced from it and the record type has to be
// named here.
int32_t PX_ChangeToInternalForm1D(void** slot) { return ChangeToRecord<Array1D_struct>(slot); }
int32_t PX_ChangeToInternalForm2D(void** slot) { return ChangeToRecord<Array2D_struct>(slot); }
int32_t PX_ChangeToBoundedInternalForm1D(void** slot) { return ChangeToBoundedRecord<Array1D_struct>(slot); }
int32_t PX_ChangeToBoundedInternalForm2D(void** slot) { return ChangeToBoundedRecord<Array2D_struct>(slot); }

// Only the boundedness of the model matters: its dimensions, size and data are not copied. The
// result is one-dimensional whatever the model is.
int32_t PX_ChangeHandleToArray1DUsing1DModel(void** slot, const Array1D_struct* model) {
  return IsBounded(model) ? PX_ChangeToBoundedInternalForm1D(slot) : PX_ChangeToInternalForm1D(slot);
}

// The two-dimensional model only selects the form; the slot still receives an Array1D_struct.
int32_t PX_ChangeHandleToArray1DUsing2DModel(void** slot, const Array2D_struct* model) {
  return IsBounded(model) ? PX_ChangeToBoundedInternalForm1D(slot) : PX_ChangeToInternalForm1D(slot);
}

int32_t PX_ChangeHandleToArray2DUsing1DModel(void** slot, const Array1D_struct* model) {
  // The environment check happens inside the export that is called, after the model has been read.
  return IsBounded(model) ? PX_ChangeToBoundedInternalForm2D(slot) : PX_ChangeToInternalForm2D(slot);
}

int32_t PX_ChangeHandleToArray2DUsing2DModel(void** slot, const Array2D_struct* model) {
  return IsBounded(model) ? PX_ChangeToBoundedInternalForm2D(slot) : PX_ChangeToInternalForm2D(slot);
}
