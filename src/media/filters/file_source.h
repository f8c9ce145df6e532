// The source of a read graph: a movie file, opened once, whose reader the splitter takes over.
#pragma once

#include <memory>
#include <string>

#include "media/graph/base_filter.h"
#include "media/movie_reader.h"

namespace qz::media {

class FileSource : public BaseFilter {
 public:
  FileSource();

  // Opens the file. VFW_E_NOT_FOUND, VFW_E_UNKNOWN_FILE_TYPE for a file that is not RIFF AVI,
  // VFW_E_INVALID_FILE_FORMAT for damaged headers, VFW_E_NO_DECOMPRESSOR, REGDB_E_CLASSNOTREG without the
  // codec module, or the file's own status.
  HRESULT Load(const char* path);
  const std::string& GetCurFile() const { return path_; }
  const std::shared_ptr<MovieReader>& reader() const { return reader_; }

  static std::span<const InterfaceEntry<FileSource>> InterfaceMap() {
    static constexpr InterfaceEntry<FileSource> map[] = {
        Implements<FileSource, BaseFilter>(IID_IBaseFilter),
        Implements<FileSource, BaseFilter>(IID_IFileSourceFilter)};
    return map;
  }

 private:
  class Output : public OutputPin {
   public:
    explicit Output(BaseFilter& filter) : OutputPin(filter, "Output") {}
    HRESULT GetMediaType(int32_t position, MediaType& type) override;
    HRESULT CheckMediaType(const MediaType& type) override;
  };

  Output output_;
  std::string path_;
  std::shared_ptr<MovieReader> reader_;
};

}  // namespace qz::media
