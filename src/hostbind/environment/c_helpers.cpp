// The helpers of the C environment. The C environment keeps its own error bookkeeping.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "hostbind/dual.h"
#include "qzocore/host.h"

using namespace qz;

namespace {

// The four values of a corner pair in the order in which the caller's array holds them; a member
// moved here would change the exported layout.
struct Corners {
  int32_t x1, y1, x2, y2;
};

// The same 16 bytes read as a rectangle, with top before left, so the y value precedes the x
// value, unlike in Corners.
struct Rectangle {
  int32_t top, left, height, width;
};

// The last field carries ownership: QZ_ARRAY_UNBOUNDED for owned data, otherwise the element count
// as the limit. Ten borrowed elements give {data, 10, 0, 10}. Null data yields an empty record
// whatever the count, even UINT32_MAX.
Array1D_struct RecordAround(void* data, uint32_t count, int32_t owned) {
  if (!data) return {nullptr, 0, 0, owned ? QZ_ARRAY_UNBOUNDED : 0};
  if (count == UINT32_MAX) throw QZ_ERROR_MEMORY;
  return {data, count, 0, owned ? QZ_ARRAY_UNBOUNDED : count};
}

Array2D_struct RecordAround(void* data, uint32_t rows, uint32_t columns, int32_t owned) {
  if (!data) return {nullptr, 0, 0, owned ? QZ_ARRAY_UNBOUNDED : 0};
  if (rows == UINT32_MAX) throw QZ_ERROR_MEMORY;
  // The product is taken in 64 bits: 70000 rows of 70000 columns make 4900000000, which does not
  // fit in 32.
  return {data, rows, columns, owned ? QZ_ARRAY_UNBOUNDED : uint64_t{rows} * columns};
}

template <class To, class From>
To Reinterpret(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  // Copying the bytes avoids reading the caller's integers through a pointer to an unrelated
  // struct type.
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace

// Converts in place, with the corners in either order: {10, 50, 4, 20} becomes top 20, left 4,
// height 30, width 6. The result is complete in `r` before it overwrites the input.
int32_t TXR_CoordToRect_v2(int32_t* values) {
  return CSide([&] {
    const auto c = Reinterpret<Corners>(reinterpret_cast<const int32_t(&)[4]>(Required(values)));
    const auto span = [](int32_t a, int32_t b) { return static_cast<int32_t>(std::llabs(int64_t{a} - b)); };
    const Rectangle r{std::min(c.y1, c.y2), std::min(c.x1, c.x2), span(c.y1, c.y2), span(c.x1, c.x2)};
    std::memcpy(values, &r, sizeof r);
  });
}

// The inverse conversion: {20, 4, 30, 6} becomes {4, 20, 10, 50}, the top left corner first.
int32_t TXR_RectToCoord_v2(int32_t* values) {
  return CSide([&] {
    const auto r = Reinterpret<Rectangle>(reinterpret_cast<const int32_t(&)[4]>(Required(values)));
    const Corners c{r.left, r.top, r.left + r.width, r.top + r.height};
    std::memcpy(values, &c, sizeof c);
  });
}

// Does no work beyond the environment check, as do the other error queries below.
int32_t TXR_GetLastError(void) {
  return CSide([] {});
}

int32_t TXR_SetErrorMode(void) {
  return CSide([] {});
}

int32_t TXR_GetErrorMode(void) {
  return CSide([] {});
}

int32_t TXR_GetLastErrorFunc(void) { return TXR_GetErrorMode(); }

int32_t TXR_GetErrorText_v2(void) {
  return CSide([] {});
}

// Passes the code straight through and ignores the second argument; nothing is recorded.
int32_t TXR_ProcessError(int32_t code, uint32_t) { return InHostEnvironment() ? QZ_ERROR_SYSTEM : code; }

int32_t TXR_PtrToArray1D_v2(Array1D_struct* array, void* data, uint32_t count, int32_t owned) {
  return CSide([&] { Required(array) = RecordAround(data, count, owned); });
}

int32_t TXR_PtrToArray2D_v2(Array2D_struct* array, void* data, uint32_t rows, uint32_t columns,
                            int32_t owned) {
  return CSide([&] { Required(array) = RecordAround(data, rows, columns, owned); });
}

// The count arrives signed: -1 turns into UINT32_MAX, which RecordAround refuses for non-null
// data. It throws before the assignment, so the slot keeps its data pointer.
int32_t TXR_ChangeToInternalForm1D(void** slot, int32_t count, int32_t owned) {
  return CSide([&] {
    void*& data = Required(slot, QZ_ERROR_MEMORY);
    data = NewArrayRecord(RecordAround(data, static_cast<uint32_t>(count), owned));
  });
}

int32_t TXR_ChangeToInternalForm2D(void** slot, int32_t rows, uint32_t columns, int32_t owned) {
  return CSide([&] {
    void*& data = Required(slot, QZ_ERROR_MEMORY);
    data = NewArrayRecord(RecordAround(data, static_cast<uint32_t>(rows), columns, owned));
  });
}
