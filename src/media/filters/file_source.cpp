/*
 * Opens a movie file and offers it downstream as a single AVI stream type. Load does all the
 * reading that happens here and turns the failures into result codes. No samples are sent from
 * this code: the output pin serves to connect, and the splitter then takes the shared reader from
 * the filter, so Load must have succeeded before that.
 */
#include "media/filters/file_source.h"

namespace qz::media {
namespace {

constexpr GUID kFileSourceClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x01}};

HRESULT ResultOf(const MovieOpenError& error) {
  switch (error.failure) {
    case MovieOpenFailure::kNotFound:
      return VFW_E_NOT_FOUND;
    case MovieOpenFailure::kNotAvi:
      return VFW_E_UNKNOWN_FILE_TYPE;
    case MovieOpenFailure::kDamaged:
      return VFW_E_INVALID_FILE_FORMAT;
    case MovieOpenFailure::kNoDecoder:
      return VFW_E_NO_DECOMPRESSOR;
    case MovieOpenFailure::kModuleMissing:
      return REGDB_E_CLASSNOTREG;
    case MovieOpenFailure::kOther:
      // Failures without a code of their own return the file's status.
      break;
  }
  return error.fileStatus;
}

}  // namespace

FileSource::FileSource() : BaseFilter(kFileSourceClass), output_(*this) { AddPin(output_); }

HRESULT FileSource::Load(const char* path) {
  if (!path) return E_POINTER;
  try {
    // Assigned only once the movie has opened, so a failed open leaves the earlier reader and path
    // in place.
    reader_ = std::make_shared<MovieReader>(path);
    path_ = path;
  } catch (const MovieOpenError& error) {
    return ResultOf(error);
  } catch (KPLIBError_enum status) {
    return status;
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT FileSource::Output::GetMediaType(int32_t position, MediaType& type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type = MediaType{};
  type.majorType = MEDIATYPE_Stream;
  type.subtype = MEDIASUBTYPE_Avi;
  return S_OK;
}

HRESULT FileSource::Output::CheckMediaType(const MediaType& type) {
  return type.majorType == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_Avi ? S_OK : E_INVALIDARG;
}

}  // namespace qz::media
