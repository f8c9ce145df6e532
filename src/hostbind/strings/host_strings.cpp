/*
 * Reads, writes, creates and disposes of host strings through the host's own memory functions. The
 * exported calls rest on SetHostString, which resizes the block and then fills it, and on
 * HostStringText, which returns a view into the block. Such a view is good only until that block
 * is resized or disposed of.
 */
#include "hostbind/strings/host_strings.h"

#include <algorithm>
#include <cstring>

#include "core/guard.h"
#include "core/memory.h"
#include "hostbind/dual.h"
#include "hostbind/link/host_functions.h"

namespace qz {
namespace {

// The host's element type of a byte.
constexpr int32_t kHostByteType = 5;

// Both the handle and the pointer behind it must be non-null.
QzHostString& StringBlock(QzHostHandle string) { return *reinterpret_cast<QzHostString*>(*string); }

}  // namespace

std::string_view HostStringText(QzHostHandle string) {
  if (!string || !*string) return {};
  const QzHostString& block = StringBlock(string);
  // A negative length counts as empty.
  return {reinterpret_cast<const char*>(block.bytes), static_cast<size_t>(std::max(block.length, 0))};
}

void SetHostString(QzHostHandle* string, std::string_view text) {
  if (text.size() > INT32_MAX) throw QZ_ERROR_OUT_OF_MEMORY;
  // The text may lie in the very block that is about to move.
  const std::string_view held = HostStringText(*string);
  // With the held bytes at address 104 and 10 long, text starting from 100 up to 113 is copied
  // first. The copy lies outside the block, so the second call goes straight on to the resize.
  if (!text.empty() && !held.empty() && text.data() >= held.data() - sizeof(int32_t) &&
      text.data() < held.data() + held.size()) {
    const Vector<char> copy(text.begin(), text.end());
    return SetHostString(string, {copy.data(), copy.size()});
  }
  if (HostCall<kNumericArrayResize>(kHostByteType, 1, string, text.size()) != 0 || !*string) {
    throw QZ_ERROR_OUT_OF_MEMORY;
  }
  // Taken only after the resize, which may have moved or created the block.
  QzHostString& block = StringBlock(*string);
  if (!text.empty()) std::memmove(block.bytes, text.data(), text.size());
  block.length = static_cast<int32_t>(text.size());
}

void TrySetHostString(QzHostHandle* string, std::string_view text) noexcept {
  StatusOf([&] { SetHostString(string, text); });
}

}  // namespace qz

using namespace qz;

int32_t PX_StringCopy_v2(QzHostHandle* destination, QzHostHandle source) {
  return HostSide([&] {
    // A null source succeeds without touching the destination, which PX_ImageToPXDT needs when it
    // has no name to give.
    if (!source) return;
    Required(destination);
    if (*destination == source) return;
    SetHostString(destination, HostStringText(source));
  });
}

int32_t PX_SetString_v2(QzHostHandle* destination, const void* bytes, uint32_t length) {
  return HostSide([&] {
    // Null bytes are accepted with length 0 and empty the string, as happens for an image without
    // a name.
    if (length > 0) NonNull(bytes);
    SetHostString(&Required(destination), {static_cast<const char*>(bytes), length});
  });
}

int32_t PX_DisposeString(QzHostHandle string) {
  return HostSide([&] {
    if (string && HostCall<kDSDisposeHandle>(string) != 0) throw QZ_ERROR_MEMORY;
  });
}

int32_t PX_InitHandle(QzHostHandle* handle) {
  return HostSide([&] {
    // An existing handle is kept with its contents.
    if (Required(handle)) return;
    QzHostHandle made = HostCall<kDSNewHandle>(sizeof(int32_t));
    if (!made) throw QZ_ERROR_OUT_OF_MEMORY;
    // Four zero bytes are a length of 0, thus an empty string.
    std::memset(*made, 0, sizeof(int32_t));
    *handle = made;
  });
}
