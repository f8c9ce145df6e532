/*
 * Keeps in static storage what the host identifies the image type by: counted strings, handed out
 * together as handles, and a descriptor built at compile time. The handles go to the host when a
 * session is registered or removed, the descriptor when a typed cookie lookup is made. Nothing is
 * allocated here, so none of it is to be disposed of or resized.
 */
#include "hostbind/sessions/image_data_type.h"

#include <array>
#include <string_view>

namespace qz {
namespace {

// A counted string of the host: the count, then the bytes. Some counts include trailing zero bytes.
template <size_t N>
struct CountedString {
  int32_t count;
  char bytes[N];
};

// Nine letters and one counted zero byte make 10, while typeName2 counts only its letters.
// Registration and removal must pick the same one of the two.
constinit CountedString<12> typeName1{10, "QUORImage"};
constinit CountedString<12> typeName2{9, "QUORImage"};
constinit CountedString<12> libraryPattern{12, "qzocore.*\0\0"};
constinit CountedString<16> openCallback{14, "PX_ImageDTOpen"};
constinit CountedString<16> closeCallback{15, "PX_ImageDTClose"};
constinit CountedString<20> flattenCallback{17, "PX_ImageDTFlatten"};
constinit CountedString<20> flatten2Callback{18, "PX_ImageDTFlatten2"};
constinit CountedString<20> unflattenCallback{19, "PX_ImageDTUnFlatten"};

// A handle is the address of a pointer to the block; these are the pointers.
constinit void* blocks[] = {&typeName1,     &typeName2,       &libraryPattern,   &openCallback,
                            &closeCallback, &flattenCallback, &flatten2Callback, &unflattenCallback};

QzHostHandle HandleOf(size_t index) { return reinterpret_cast<QzHostHandle>(&blocks[index]); }

constexpr std::array<uint8_t, kImageTypeDescriptorSize> MakeTypeDescriptor() {
  std::array<uint8_t, kImageTypeDescriptorSize> bytes{};
  size_t at = 0;
  // Low byte first: 0x4070 is stored as 70 40.
  const auto u16 = [&](uint16_t value) {
    bytes[at++] = static_cast<uint8_t>(value);
    bytes[at++] = static_cast<uint8_t>(value >> 8);
  };
  const auto counted = [&](std::string_view text) {
    bytes[at++] = static_cast<uint8_t>(text.size());
    for (const char c : text) bytes[at++] = static_cast<uint8_t>(c);
  };
  u16(kImageTypeDescriptorSize);
  u16(0x00F1);
  // Skipped bytes keep the zeros of the initialiser.
  at += 4;
  counted("QUOR Image.ctl");
  at += 1;
  u16(38);
  u16(0x4070);
  u16(29);
  counted("QUORImage");
  counted("QUORImage");
  counted("QUOR Image");
  return bytes;
}

constexpr std::array<uint8_t, kImageTypeDescriptorSize> kTypeDescriptor = MakeTypeDescriptor();

// The first text's count lands at 2 + 2 + 4 = 8; its 14 characters and one skipped byte lead to
// 24.
static_assert(kTypeDescriptor[8] == 14 && kTypeDescriptor[24] == 38 && kTypeDescriptor[30] == 9 &&
                  kTypeDescriptor[40] == 9 && kTypeDescriptor[50] == 10 && kTypeDescriptor[61] == 0,
              "the host's descriptor layout");

}  // namespace

ImageDataTypeNames ImageDataType() {
  // All fields have one type, so the compiler would not notice a changed order here or in
  // `blocks`.
  return {HandleOf(0), HandleOf(1), HandleOf(2), HandleOf(3),
          HandleOf(4), HandleOf(5), HandleOf(6), HandleOf(7)};
}

const void* ImageTypeDescriptor() { return kTypeDescriptor.data(); }

}  // namespace qz
