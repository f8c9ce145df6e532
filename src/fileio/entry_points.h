// The cores of the reading and writing exports.
#pragma once

#include <span>

#include "fileio/file_io.h"

namespace qz {

// Reads from the file at `path`, or from `stream`, with the first format that claims the data.
void ReadImageFromSource(const char* path, Oculon::ReadStream* stream, Image& image,
                         const ReadRequest& request);

// The header of the file at `path`, or of `stream`.
void ProbeFileInfo(const char* path, Oculon::ReadStream* stream, const FileInfoOutputs& outputs);

// Writes with the format of `index`, to `path` or, without one, into `hostOutput`.
void WriteImageByTypeIndex(const char* path, Array1D_struct* hostOutput, const Image& image,
                           WriteOptions options, uint32_t index, std::span<const PaletteEntry> palette);

void WriteImageByTypeName(const char* path, const Image& image, const uint32_t* options, const char* typeName,
                          std::span<const PaletteEntry> palette);

// The attempts of one write: another only while the last failed and the format asked for one.
void WriteWithAttempts(FileIO& format, const char* path, const Image& image, WriteOptions options,
                       std::span<const PaletteEntry> palette);

}  // namespace qz
