/*
 * Carries a descriptor, extra information and custom data between an image and the chunks of a PNG
 * file. On writing, SetWriteInfo points the chunk values at blocks that stay owned by this object
 * or the caller. On reading, GetReadInfo moves the payloads into members, and ReadFile then loads
 * them into the image. The extra-information class calls its base at each of these steps, so it
 * handles the descriptor as well.
 */
#include "fileio/png/extra_info_file_io.h"

#include "core/extrainfo/blobs.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"

namespace qz {
namespace {

// Moves a payload out of the chunk values: the file object owns it from then on.
PngBlob TakeBlob(PngBlob& from) {
  PngBlob taken = std::move(from);
  // Cleared so that no pointer to the moved block stays behind.
  from = {};
  return taken;
}

}  // namespace

TemplateFileIO::TemplateFileIO(const uint8_t* descriptor, uint32_t size) {
  template_.data = size ? NonNull(descriptor) : nullptr;
  template_.size = size;
}

void TemplateFileIO::SetWriteInfo(WriteOptions options) {
  PNGFileIO::SetWriteInfo(options);
  chunks_.blobs[kPngTemplateBlob] = {};
  chunks_.blobs[kPngTemplateBlob].data = template_.data;
  chunks_.blobs[kPngTemplateBlob].size = template_.size;
}

bool TemplateFileIO::ReturnsBlob(PngBlobKind kind) const {
  return kind == kPngTemplateBlob && imageType_ == QZ_IMAGE_U8;
}

void TemplateFileIO::GetReadInfo() {
  template_ = {};
  if (ReturnsBlob(kPngTemplateBlob) && chunks_.blobs[kPngTemplateBlob].present())
    template_ = TakeBlob(chunks_.blobs[kPngTemplateBlob]);
  PNGFileIO::GetReadInfo();
}

bool TemplateFileIO::ReadFileKeepingTemplate(const char* path, FILE* file, Image& image,
                                             const ReadRequest& request) {
  // Otherwise a read that fails early would leave the previous file's descriptor for TakeTemplate.
  template_ = {};
  return FileIO::ReadFile(path, file, image, request);
}

bool TemplateFileIO::ReadFile(const char* path, FILE* file, Image& image, const ReadRequest& request) {
  const bool claimed = ReadFileKeepingTemplate(path, file, image, request);
  // Held in a local, so the block is freed on return and TakeTemplate finds none afterwards.
  PngBlob descriptor = std::move(template_);
  template_ = {};
  if (claimed && descriptor.present()) LoadPatternMatchingInfo(image, descriptor.data);
  return claimed;
}

Block<uint8_t> TemplateFileIO::TakeTemplate(uint32_t& size) {
  // A block given to the constructor is not owned, so it yields null and 0 rather than being
  // handed out for freeing.
  size = template_.owned ? template_.size : 0;
  Block<uint8_t> block = std::move(template_.owned);
  template_ = {};
  return block;
}

void ExtraInfoFileIO::PrepareWrite(Image& image) {
  uint8_t* blocks[2];
  uint32_t sizes[2];
  SaveExtraInfoBlobs(image, &blocks[0], &sizes[0], &blocks[1], &sizes[1]);
  for (int i = 0; i < 2; ++i) {
    blobs_[i].owned.reset(blocks[i]);
    blobs_[i].data = blocks[i];
    blobs_[i].size = sizes[i];
  }
  texts_.clear();
  if (const auto customData = GetCustomDataExtraInfo(image, false)) {
    for (const auto& [key, value] : customData->map) texts_.push_back({key, value});
  }
}

void ExtraInfoFileIO::SetWriteInfo(WriteOptions options) {
  TemplateFileIO::SetWriteInfo(options);
  for (int i = 0; i < 2; ++i) {
    PngBlob& blob = chunks_.blobs[kPngFirstExtraInfoBlob + i];
    blob = {};
    blob.data = blobs_[i].data;
    blob.size = blobs_[i].size;
  }
  // Copied, not moved, so a second SetWriteInfo finds the same texts.
  writeTexts_ = texts_;
}

bool ExtraInfoFileIO::ReturnsBlob(PngBlobKind kind) const {
  // The two extra-information blocks are taken for any image type; the U8 condition holds for the
  // descriptor alone.
  return kind != kPngTemplateBlob || TemplateFileIO::ReturnsBlob(kind);
}

void ExtraInfoFileIO::GetReadInfo() {
  for (int i = 0; i < 2; ++i) blobs_[i] = TakeBlob(chunks_.blobs[kPngFirstExtraInfoBlob + i]);
  // Every text, the library's own two included, becomes custom data.
  texts_ = chunks_.texts;
  TemplateFileIO::GetReadInfo();
}

bool ExtraInfoFileIO::ReadFile(const char* path, FILE* file, Image& image, const ReadRequest& request) {
  for (PngBlob& blob : blobs_) blob = {};
  texts_.clear();
  if (!TemplateFileIO::ReadFile(path, file, image, request)) return false;
  // GetReadInfo has filled blobs_ and texts_ during the read above.
  ThrowIfFailed(LoadExtraInfoBlobs(image, blobs_[0].data, blobs_[0].size, blobs_[1].data, blobs_[1].size));
  if (!texts_.empty()) {
    const auto customData = GetCustomDataExtraInfo(image, true);
    // Of two texts with one key, the later one stays.
    for (PngText& text : texts_) customData->Store(std::move(text.key), std::move(text.value));
  }
  return true;
}

}  // namespace qz
