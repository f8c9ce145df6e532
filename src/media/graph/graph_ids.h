// The results, interface ids and media type ids of the filter graph.
#pragma once

#include <cstdint>

#include "qzocore/com.hpp"

namespace qz::media {

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022F);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240);
inline constexpr HRESULT VFW_E_NO_DECOMPRESSOR = static_cast<HRESULT>(0x80040255);
// The wait for the end of all streams ran out.
inline constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022E);

// The id that the file's four-character code makes: the code, then a fixed tail.
constexpr GUID FourCCType(uint32_t fourcc) {
  return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr GUID MEDIATYPE_Video = FourCCType(0x73646976);   // "vids"
inline constexpr GUID MEDIATYPE_Text = FourCCType(0x73747874);    // "txts"
inline constexpr GUID MEDIATYPE_Stream = FourCCType(0x6D727473);  // "strm": bytes of a file
inline constexpr GUID MEDIASUBTYPE_Avi = FourCCType(0x20495641);  // "AVI "
inline constexpr GUID MEDIASUBTYPE_None = {};

// Uncompressed rows of 8 bits with a palette, 24 bits blue-green-red, 32 bits with a spare or an alpha byte.
inline constexpr GUID MEDIASUBTYPE_RGB8 = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x77, 0x01}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x77, 0x02}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x77, 0x03}};
inline constexpr GUID MEDIASUBTYPE_ARGB32 = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x77, 0x04}};

// A format block of a video information header, perhaps followed by a palette or codec data.
inline constexpr GUID FORMAT_VideoInfo = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x78, 0x01}};
inline constexpr GUID FORMAT_None = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x78, 0x00}};

inline constexpr GUID IID_IBaseFilter = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x79, 0x01}};
inline constexpr GUID IID_IReferenceClock = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x79, 0x02}};
inline constexpr GUID IID_IFileSourceFilter = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x79, 0x03}};
inline constexpr GUID IID_IAMVideoCompression = {
    0x7B0C4A3E, 0x51D2, 0x4E08, {0x9B, 0x61, 0x1D, 0x8A, 0x42, 0x0C, 0x79, 0x04}};

inline constexpr int64_t kUnitsPerSecond = 10'000'000;  // Times are counted in 100-ns units.

}  // namespace qz::media
