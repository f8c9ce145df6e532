// Flattened images against byte strings built here from the stated layouts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/host_hooks.h"
#include "serial/serial_support.h"
#include "support/images.h"

namespace {

using qz::test::AsMatWithBorder;
using qz::test::Bytes;
using qz::test::Flatten;
using qz::test::LittleEndian;
using qz::test::NamedImage;
using qz::test::PaddedLines;
using qz::test::SamePixels;
using qz::test::TestImage;
using qz::test::Unflatten;

// Values of the fields of a flattened header, by the names of the layout tables.
using Fields = std::map<std::string, uint64_t>;

// Builds the current form by fixed offsets. `f` is taken by value because `f[...]` inserts a zero
// for each name the caller left out, such as "flattenType", "address" or "compression" after
// `FieldsOf`, and the caller's map must not change.
Bytes CurrentForm(Fields f, const std::string& name, const Bytes& pixels) {
  // Only fills in the payload length when the caller gave none, so a test can state a false one,
  // as the "payload below its parts" case does with 3.
  f.try_emplace("payload", name.size() + pixels.size());
  LittleEndian out;
  // The first 16 bytes (version, flatten type, address) are all that a by-reference image consists
  // of. The header proper starts at 16 with its own version and its size: the last word is 8 bytes
  // at 164, and 164 + 8 = 172.
  out.U32(0, 0x100000).U32(4, f["flattenType"]).U64(8, f["address"]).U32(16, 0x100000).U64(20, 172);
  out.U64(28, f["payload"]).U32(36, f["type"]).U64(40, f["width"]).U64(48, f["height"]).U64(56, f["border"]);
  out.U32(64, f["depth"]).U64(68, f["x"]).U64(76, f["y"]).U64(84, f["lineWidth"]).U32(92, f["compression"]);
  out.U64(96, f["cookie"]).U64(104, f["source"]).U64(112, f["machine"]).U64(120, f["pid"]).U32(128, 0);
  // A missing "order" must become 1 and not the zero of `f[...]`, because 0 is the value that the
  // big-endian test stores to have the pixels swapped.
  out.U32(132, 1).U32(136, f.contains("order") ? f["order"] : 1).U32(140, 0).U32(144, name.size());
  out.U64(148, pixels.size()).U64(156, 0).U64(164, 0);
  // Here the name comes before the pixels; `OldForm` has them the other way round.
  return out.Append(name.c_str()).Append(pixels).bytes();
}

// The fields of each older form in their order from offset 4; the three addresses are 8 bytes wide.
const std::map<uint32_t, std::vector<std::string>> kOldForms = [] {
  // Eleven words that close the header in each of the six older forms; for 0x70000 they are the
  // whole header after the version.
  const std::vector<std::string> tail = {"legacy", "type",      "width",       "height", "border", "x",
                                         "y",      "lineWidth", "compression", "pixels", "overlay"};
  // Takes `head` by value and extends that copy, so one `tail` serves all the entries that call
  // it.
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Header sizes follow from the lists, counting 4 bytes for the version: 0x70000 has 4 + 11 * 4 =
  // 48 bytes, 0x70100 has 60, and 0x90002 has 4 + 9 * 4 + 3 * 8 + 11 * 4 = 108. A name that occurs
  // twice in a list, such as "reserved", gets the same value in both places.
  return std::map<uint32_t, std::vector<std::string>>{
      {0x90002, with({"flattenType", "reserved", "address", "cookie", "source", "overlayFormat", "order",
                      "private", "blob", "depth", "reserved", "nameLength"})},
      {0x90001, with({"flattenType", "reserved", "overlayFormat", "order", "private", "blob", "depth",
                      "reserved", "nameLength"})},
      {0x90000,
       with({"flattenType", "reserved", "order", "private", "blob", "depth", "reserved", "nameLength"})},
      {0x80000, with({"flattenType", "reserved", "private", "blob", "depth", "reserved", "nameLength"})},
      {0x70100, with({"depth", "reserved", "nameLength"})},
      {0x70000, tail},
  };
}();

// Builds an older form by walking its field list, so a change of layout belongs in `kOldForms` and
// not here. Fields that nobody set are written as 0, as in `CurrentForm`.
Bytes OldForm(uint32_t version, Fields f, std::string name, const Bytes& pixels) {
  if (version == 0x70000) name.clear();  // that form has no name
  // Both lengths are set here, over anything the caller stored, so an old form built by this
  // function agrees with its own name and pixels.
  f["nameLength"] = name.size();
  f["pixels"] = pixels.size();
  LittleEndian out;
  out.U32(0, version);
  size_t offset = 4;
  // `offset` must advance by the width just written, since one wrong step shifts the rest of the
  // header. In 0x90002 "address" lies at 12, "cookie" at 20, "source" at 28 and "overlayFormat" at
  // 36.
  for (const std::string& field : kOldForms.at(version)) {
    const bool wide = field == "address" || field == "cookie" || field == "source";
    // The cast keeps the low 32 bits, which preserves small negative values: a y offset of -2 is
    // held as 0xFFFFFFFFFFFFFFFE and written as 0xFFFFFFFE.
    wide ? out.U64(offset, f[field]) : out.U32(offset, static_cast<uint32_t>(f[field]));
    offset += wide ? 8 : 4;
  }
  return out.Append(pixels).Append(name.c_str()).bytes();
}

// Collects what the writer is expected to store for `image`. The result holds the address of the
// image and the ids of this machine and process, so it describes that one object in this run and
// cannot be kept as a constant.
Fields FieldsOf(const Image* image) {
  uint64_t machine = 0;
  uint32_t pid = 0;
  GetProcessUniqueInfo(&machine, &pid);
  uint32_t depth = 0;
  GetBitDepth(image, &depth);
  // The offsets go through `int64_t` so that their sign fills all 64 bits, as the current form
  // stores them in 8 bytes. "overlayFormat" and "order" are fixed at 1; a form whose list lacks
  // one of these names ignores it.
  return {{"type", image->pixelType},
          {"width", image->width},
          {"height", image->height},
          {"border", image->border},
          {"depth", depth},
          {"x", uint64_t(int64_t{image->offsetX})},
          {"y", uint64_t(int64_t{image->offsetY})},
          {"lineWidth", image->lineWidth},
          {"source", reinterpret_cast<uintptr_t>(image)},
          {"machine", machine},
          {"pid", pid},
          {"overlayFormat", 1},
          {"order", 1}};
}

// A named U16 image with noise in its pixels and border, a bit depth and offsets.
class SourceImage {
 public:
  // With a border of 1, the 4 x 2 image has 4 stored lines of 6 pixels. Width, height, border and
  // offsets are small but mostly different, which helps to show two header fields that changed
  // places.
  SourceImage() : image_("a", QZ_IMAGE_U16, 4, 2, 1) {
    const TestImage noise(QZ_IMAGE_U16, 4, 2, 1, 7);
    const void* from = nullptr;
    void* to = nullptr;
    // Position (-1, -1) is the top left corner of the border, so the copy below covers border and
    // picture together.
    GetConstImagePixel(noise, -1, -1, &from);
    GetImagePixel(image_, -1, -1, &to);
    // Copies 6 pixels of 2 bytes per line and steps by the line width of each image. The padding
    // after the sixth pixel is not copied, as the two line widths need not be equal.
    for (int y = 0; y < 4; ++y)
      std::memcpy(static_cast<uint8_t*>(to) + y * image_->lineWidth * 2,
                  static_cast<const uint8_t*>(from) + y * noise->lineWidth * 2, 6 * 2);
    // The reading tests look for this 12 and the offsets reach the header through `FieldsOf`; with
    // zeros here, a form that dropped them would still pass.
    SetBitDepth(image_, 12);
    SetOffset(image_, 3, -2);
  }
  // Lets the object stand wherever an `Image*` is expected. Where no pointer type is asked for,
  // unary plus forces the conversion, as in `+image` below.
  operator Image*() const { return image_; }
  Image* operator->() const { return image_; }

 private:
  NamedImage image_;
};

// Form 0x70000 is left out because it can only be read: `HandleErrors` expects a request to write
// it to fail.
TEST(FlattenedImage, SixFormsAreWrittenByteForByte) {
  const SourceImage image;
  const Bytes pixels = PaddedLines(image);
  EXPECT_EQ(Flatten(image, QZ_FLATTEN_NEWEST), CurrentForm(FieldsOf(image), "a", pixels));
  for (uint32_t version : {0x90002u, 0x90001u, 0x90000u, 0x80000u, 0x70100u}) {
    EXPECT_EQ(Flatten(image, version), OldForm(version, FieldsOf(image), "a", pixels)) << std::hex << version;
  }
}

TEST(FlattenedImage, SevenFormsAreReadBack) {
  const SourceImage image;
  const Bytes pixels = PaddedLines(image);
  // The older forms are labelled with `std::to_string`, which writes decimal, so 0x70000 appears
  // as "458752" (7 * 65536). The check of the bit depth below depends on that spelling.
  std::vector<std::pair<std::string, Bytes>> forms = {{"current", CurrentForm(FieldsOf(image), "a", pixels)}};
  for (const auto& [version, fields] : kOldForms)
    forms.push_back({std::to_string(version), OldForm(version, FieldsOf(image), "a", pixels)});
  for (const auto& [form, bytes] : forms) {
    SCOPED_TRACE(form);
    // Type, size and border all differ from the source, so the comparison only holds if reading
    // reshapes the destination. The pointer must stay the same: an existing image is refilled, not
    // replaced.
    TestImage destination(QZ_IMAGE_RGB32, 9, 9, 3);
    Image* rebuilt = destination;
    ASSERT_EQ(Unflatten(bytes, &rebuilt), QZ_OK);
    EXPECT_EQ(rebuilt, destination.get());
    EXPECT_TRUE(SamePixels(AsMatWithBorder(rebuilt), AsMatWithBorder(image)));
    uint32_t depth = 0;
    GetBitDepth(rebuilt, &depth);
    EXPECT_EQ(depth, form == "458752" ? 0u : 12u);  // 0x70000 has no bit depth
  }
}

// What each form makes of small and compressed images, by their pixels. The expected pictures are the
// source's (none), 255 where the source is not 0 (BIN), and a flat grey that a lossless quantiser keeps
// (TurboJPEG at quality 1000).
TEST(FlattenedImage, EveryFormReadsBackSmallAndCompressedImages) {
  using qz::test::ImageOf;
  const TestImage empty(QZ_IMAGE_U8), emptyColour(QZ_IMAGE_RGB32), dot(QZ_IMAGE_U8, 1, 1, 0, 4),
      colourDot(QZ_IMAGE_RGB32, 1, 1, 2, 5);
  // The values 1, 200, 9 and 255 show that BIN keeps only whether a pixel is 0. The row of nine
  // pixels also ends one past a multiple of eight.
  const TestImage bits = ImageOf<uint8_t>({{0, 1, 0, 200, 0, 0, 0, 0, 9}, {255, 0, 0, 0, 0, 0, 0, 0, 0}});
  const TestImage bitsRead =
      ImageOf<uint8_t>({{0, 255, 0, 255, 0, 0, 0, 0, 255}, {255, 0, 0, 0, 0, 0, 0, 0, 0}});
  const TestImage dotBits = ImageOf<uint8_t>({{3}}), dotBitsRead = ImageOf<uint8_t>({{255}});
  const TestImage grey = ImageOf<uint8_t>(std::vector(5, std::vector<uint8_t>(9, 77)));
  const TestImage greyDot = ImageOf<uint8_t>({{200}});
  // The rows borrow the images declared above, which must outlive the loops. `expected` is
  // compared for size as well as pixels.
  const struct {
    const char* what;
    const Image* image;
    int32_t compression;
    const Image* expected;
  } kCases[] = {
      {"empty", empty, QZ_COMPRESSION_NONE, empty},
      {"empty colour", emptyColour, QZ_COMPRESSION_NONE, emptyColour},
      {"1 x 1", dot, QZ_COMPRESSION_NONE, dot},
      {"1 x 1 colour with a border", colourDot, QZ_COMPRESSION_NONE, colourDot},
      {"BIN", bits, QZ_COMPRESSION_BIN, bitsRead},
      {"1 x 1 BIN", dotBits, QZ_COMPRESSION_BIN, dotBitsRead},
      {"empty BIN", empty, QZ_COMPRESSION_BIN, empty},
      {"TurboJPEG", grey, QZ_COMPRESSION_TURBOJPEG, grey},
      {"1 x 1 TurboJPEG", greyDot, QZ_COMPRESSION_TURBOJPEG, greyDot},
      {"empty TurboJPEG", empty, QZ_COMPRESSION_TURBOJPEG, empty},
  };
  for (const uint32_t version : {QZ_FLATTEN_NEWEST, 0x90002u, 0x90001u, 0x90000u, 0x80000u, 0x70100u}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.what << " in form " << std::hex << version);
      Array1D_struct* array = nullptr;
      // Each case needs a fresh array, because flattening appends to the bytes an array already
      // holds.
      ASSERT_EQ(NewArray1D(&array), QZ_OK);
      ASSERT_EQ(FlattenImageToArray1D_v3(c.image, array, QZ_SETTINGS_EXPLICIT, c.compression,
                                         QZ_FLATTEN_PIXELS, 1000, 0, 0, version),
                QZ_OK);
      // No expected image is 3 x 3, so a destination that was left untouched fails the checks of
      // width and height.
      const TestImage destination(QZ_IMAGE_I16, 3, 3, 1);
      Image* rebuilt = destination;
      // EXPECT and not ASSERT, so that the array is released even when reading fails. The pixels
      // are compared after the release and therefore cannot depend on the array's memory.
      EXPECT_EQ(UnflattenImageFromArray1D(&rebuilt, array), QZ_OK);
      DisposeArray1D(array);
      EXPECT_EQ(rebuilt, destination.get());
      EXPECT_EQ(rebuilt->width, c.expected->width);
      EXPECT_EQ(rebuilt->height, c.expected->height);
      EXPECT_TRUE(SamePixels(rebuilt, c.expected));
    }
  }
}

// Simulates a sender with the other byte order and wider line padding. Only the pixels are
// swapped; the header words stay little-endian, since `CurrentForm` writes them that way.
TEST(FlattenedImage, BigEndianSenderAndForeignLineWidth) {
  const SourceImage image;
  Fields fields = FieldsOf(image);
  fields["order"] = 0;
  // The line width counts pixels, so 3 more of them are the 6 bytes of 0xEE that end each line
  // below. A reader that took its own line width for the source would pick up this filler as
  // pixels.
  fields["lineWidth"] = image->lineWidth + 3;
  Bytes lines;
  const Bytes own = PaddedLines(image);
  const size_t ownLine = image->lineWidth * 2;
  for (size_t start = 0; start < own.size(); start += ownLine) {
    // Swaps the two bytes of each U16 pixel: 0x0123, held here as 23 01, is sent as 01 23. The
    // line's own padding is swapped along with the pixels.
    for (size_t i = 0; i < ownLine; i += 2) lines.insert(lines.end(), {own[start + i + 1], own[start + i]});
    lines.insert(lines.end(), 6, 0xEE);
  }
  TestImage destination;
  Image* rebuilt = destination;
  ASSERT_EQ(Unflatten(CurrentForm(fields, "a", lines), &rebuilt), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMatWithBorder(rebuilt), AsMatWithBorder(image)));
}

// The form that `FlattenImageToArray1D` writes has no byte-order word, and comes back unswapped.
TEST(FlattenedImage, ItsOwnOldFormComesBackUnswapped) {
  const SourceImage image;
  Array1D_struct* array = nullptr;
  ASSERT_EQ(NewArray1D(&array), QZ_OK);
  ASSERT_EQ(FlattenImageToArray1D(image, array), QZ_OK);
  // The version is the first word of the form, which shows that the function without a version
  // argument chooses 0x70100.
  EXPECT_EQ(static_cast<const uint32_t*>(array->data)[0], 0x70100u);
  TestImage destination;
  Image* rebuilt = destination;
  ASSERT_EQ(UnflattenImageFromArray1D(&rebuilt, array), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMatWithBorder(rebuilt), AsMatWithBorder(image)));
  DisposeArray1D(array);
}

TEST(FlattenedImage, AppendsToTheBytesAlreadyThere) {
  const SourceImage image;
  // Ten bytes put the start of the form off any 4- or 8-byte boundary, so the writer cannot count
  // on alignment within the array.
  Bytes held(10, 0x5A);
  Array1D_struct* array = nullptr;
  ASSERT_EQ(NewArray1D(&array), QZ_OK);
  ASSERT_EQ(ResizeArray1D(array, 1, 10), QZ_OK);
  std::memcpy(array->data, held.data(), 10);
  ASSERT_EQ(FlattenImageToArray1D_v3(image, array, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 0, QZ_FLATTEN_NEWEST),
            QZ_OK);
  const auto* data = static_cast<const uint8_t*>(array->data);
  Bytes expected = held;
  const Bytes form = CurrentForm(FieldsOf(image), "a", PaddedLines(image));
  expected.insert(expected.end(), form.begin(), form.end());
  // `count` has to cover the old bytes and the new form together, and the ten held bytes must
  // survive the growth of the array.
  EXPECT_EQ(Bytes(data, data + array->count), expected);
  DisposeArray1D(array);
}

TEST(FlattenedImage, ByReferenceInThisProcess) {
  const SourceImage image;
  // The current form is cut to its 16 bytes and gives back the very image.
  Bytes bytes = Flatten(image, QZ_FLATTEN_NEWEST, 0, QZ_FLATTEN_BY_REFERENCE);
  // The address written is that of the source itself. Unary plus turns the wrapper into its
  // `Image*`, which `reinterpret_cast` needs.
  EXPECT_EQ(bytes,
            LittleEndian().U32(0, 0x100000).U32(4, 2).U64(8, reinterpret_cast<uintptr_t>(+image)).bytes());
  Image* found = nullptr;
  EXPECT_EQ(Unflatten(bytes, &found), QZ_OK);
  EXPECT_EQ(found, image);

  // The older forms carry no usable address: nothing happens to the destination.
  const TestImage destination(QZ_IMAGE_U8, 3, 3);
  // The table gives 0x90002 an address field and 0x80000 none, yet both must end in the same
  // status with pointer and width unchanged.
  for (uint32_t version : {0x90002u, 0x80000u}) {
    Image* target = destination;
    EXPECT_EQ(Unflatten(Flatten(image, version, 0, QZ_FLATTEN_BY_REFERENCE), &target),
              QZ_ERROR_INITIALIZATION);
    EXPECT_EQ(target, destination.get());
    EXPECT_EQ(destination->width, 3);
  }
  // Form 0x70100 cannot say "by reference", so it carries the pixels.
  EXPECT_EQ(Flatten(image, 0x70100, 0, QZ_FLATTEN_BY_REFERENCE),
            OldForm(0x70100, FieldsOf(image), "a", PaddedLines(image)));
}

TEST(FlattenedImage, ForgedAddressIsRefused) {
  const TestImage destination(QZ_IMAGE_U8, 3, 3);
  // A readable address that holds no image, so the refusal has to come from a check of what lies
  // there and not from a failed access.
  int notAnImage = 0;
  Image* target = destination;
  EXPECT_EQ(
      Unflatten(
          LittleEndian().U32(0, 0x100000).U32(4, 2).U64(8, reinterpret_cast<uintptr_t>(&notAnImage)).bytes(),
          &target),
      QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(target, destination.get());
  Image* none = nullptr;
  // A null address has a status of its own, apart from that of an address which holds something
  // else, and a null destination stays null.
  EXPECT_EQ(Unflatten(LittleEndian().U32(0, 0x100000).U32(4, 2).U64(8, 0).bytes(), &none),
            QZ_ERROR_INITIALIZATION);
  EXPECT_EQ(none, nullptr);
}

// A host thread asks the host for the destination of the stored cookie, which only the writing process may
// use; a C thread never asks.
uint64_t askedCookie = 0;

TEST(FlattenedImage, OnlyAHostThreadAsksForTheCookiesDestination) {
  // Starts from a copy of the current hooks and replaces one, so the others keep working during
  // the test.
  qz::HostHooks hooks = qz::Host();
  hooks.findUnflattenDestination = [](uint64_t cookie, const char*, Image**) { askedCookie = cookie; };
  qz::InstallHostHooks(&hooks);
  const SourceImage image;
  // Same process on a host thread: the hook receives the stored 77. Another process id: the hook
  // is still called, but with cookie 0. Core 0: the hook is not called, so the preset 1 remains.
  const struct {
    int32_t threadCore;
    uint32_t pidChange;
    uint64_t asked;
  } kCases[] = {{1, 0, 77}, {1, 1, 0}, {0, 0, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "core " << c.threadCore << ", pid + " << c.pidChange);
    Fields fields = FieldsOf(image);
    fields["pid"] += c.pidChange;
    fields["cookie"] = 77;
    // Reset for each case to 1, which is neither the stored cookie nor the 0 given for a foreign
    // process; otherwise "not called" could not be told from the other two results.
    askedCookie = 1;
    const TestImage destination;
    Image* target = destination;
    // The core is a setting of the thread, so it goes back to 0 before the result is checked and
    // cannot leak into the next case or test.
    SetThreadCore(c.threadCore);
    EXPECT_EQ(Unflatten(CurrentForm(fields, "a", PaddedLines(image)), &target), QZ_OK);
    SetThreadCore(0);
    EXPECT_EQ(askedCookie, c.asked);
  }
  // `hooks` is a local variable and its function writes to this test's variable, so the hook is
  // taken out before the test ends.
  qz::InstallHostHooks(nullptr);
}

TEST(FlattenedImage, DamagedStringsLeaveTheDestinationAlone) {
  const SourceImage image;
  const Bytes pixels = PaddedLines(image);
  const Fields good = FieldsOf(image);
  // Changes a field before the form is built, so the rest stays consistent. The width
  // 0xFFFFFFFF00000010 shows why all 64 bits matter: cut to 32 bits it would be a harmless 16.
  auto with = [&](const char* field, uint64_t value) {
    Fields fields = good;
    fields[field] = value;
    return CurrentForm(fields, "a", pixels);
  };
  // Overwrites 8 bytes of the finished form, for words that `CurrentForm` computes itself and no
  // field can change: the header size at 20 and the pixel size at 148.
  auto patched = [&](size_t offset, uint64_t value) {
    LittleEndian bytes;
    bytes.Append(CurrentForm(good, "a", pixels)).U64(offset, value);
    return bytes.bytes();
  };
  // An older form must have exactly the length its header implies, so one extra byte is enough to
  // refuse it.
  Bytes trailing = OldForm(0x90000, good, "a", pixels);
  trailing.push_back(0);
  // Drops a byte after the lengths were written, so the header promises more than there is. The
  // case with fewer pixel bytes differs: its lengths agree with each other but not with the size
  // of the image.
  Bytes cut = CurrentForm(good, "a", pixels);
  cut.pop_back();
  const struct {
    const char* what;
    Bytes bytes;
    int32_t status;
  } cases[] = {
      {"three bytes", {0, 0, 0x10}, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"empty", {}, QZ_ERROR_INITIALIZATION},
      {"version 0", Bytes(100, 0), QZ_ERROR_INITIALIZATION},
      {"current header cut short", LittleEndian(100).U32(0, 0x100000).bytes(),
       QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"newer header", LittleEndian().Append(CurrentForm(good, "a", pixels)).U32(16, 0x100001).bytes(),
       QZ_ERROR_DATA_TOO_NEW},
      {"payload cut short", cut, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"width too large", with("width", 0x80000000), QZ_ERROR_MEMORY},
      {"width that wraps", with("width", 0xFFFFFFFF00000010), QZ_ERROR_MEMORY},
      {"pixel size too large", patched(148, 0x100000000), QZ_ERROR_MEMORY},
      {"header size below 172", patched(20, 100), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"payload below its parts", with("payload", 3), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"old form with a trailing byte", trailing, QZ_ERROR_INITIALIZATION},
      {"unknown old form", LittleEndian(200).U32(0, 0x60000).bytes(), QZ_ERROR_INITIALIZATION},
      {"pixel type 9", with("type", 9), QZ_ERROR_INVALID_IMAGE_TYPE},
      {"negative border", with("border", uint64_t(-1)), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"line width below the lines", with("lineWidth", 5), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"fewer pixel bytes than lines", CurrentForm(good, "a", Bytes(pixels.begin(), pixels.end() - 1)),
       QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"no pixel data", CurrentForm(good, "a", {}), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"unknown compression", with("compression", 7), QZ_ERROR_INVALID_COMPRESSION_TYPE},
      {"BIN of a U16 image", with("compression", 2), QZ_ERROR_INVALID_IMAGE_TYPE},
      {"a damaged JPEG stream",
       [&] {
         // The type becomes U8 so that the pixel type gives no reason of its own to refuse, and
         // the failure comes from the 40 bytes that are no JPEG stream.
         Fields fields = good;
         fields["type"] = QZ_IMAGE_U8;
         fields["compression"] = 1;
         return CurrentForm(fields, "a", Bytes(40, 0xFF));
       }(),
       QZ_ERROR_UNABLE_TO_READ_DATA},
  };
  for (const auto& [what, bytes, status] : cases) {
    SCOPED_TRACE(what);
    // Two images built with the same arguments: one is offered as the destination, the other shows
    // what it must still look like, border included.
    const TestImage destination(QZ_IMAGE_RGB32, 5, 4, 1, 3);
    const TestImage original(QZ_IMAGE_RGB32, 5, 4, 1, 3);
    Image* target = destination;
    EXPECT_EQ(Unflatten(bytes, &target), status);
    EXPECT_EQ(target, destination.get());
    EXPECT_TRUE(SamePixels(AsMatWithBorder(destination), AsMatWithBorder(original)));
  }
  Image* target = nullptr;
  EXPECT_EQ(UnflattenImageFromArray1D(&target, nullptr), QZ_ERROR_INITIALIZATION);
}

TEST(FlattenedImage, HandleErrors) {
  const SourceImage image;
  void* handle = nullptr;
  uint64_t size = 0;
  EXPECT_EQ(FlattenImageToRPCData(image, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 0, 0x70000, &handle, &size),
            QZ_ERROR_INITIALIZATION);
  EXPECT_EQ(
      FlattenImageToRPCData(nullptr, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 0, QZ_FLATTEN_NEWEST, &handle, &size),
      QZ_ERROR_NULL_POINTER);
  ASSERT_EQ(
      FlattenImageToRPCData(image, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 0, QZ_FLATTEN_NEWEST, &handle, &size),
      QZ_OK);
  const Bytes expected = CurrentForm(FieldsOf(image), "a", PaddedLines(image));
  EXPECT_EQ(size, expected.size());
  // The same handle is used for all three calls below: neither the buffer that is one byte short
  // nor the null buffer may use it up, as the last call still has to deliver the full form.
  Bytes buffer(size);
  uint64_t written = 0;
  EXPECT_EQ(FlattenRPCDataToStream(handle, buffer.data(), size - 1, &written), QZ_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(FlattenRPCDataToStream(handle, nullptr, size, &written), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(FlattenRPCDataToStream(handle, buffer.data(), size, &written), QZ_OK);
  EXPECT_EQ(written, size);
  EXPECT_EQ(buffer, expected);
  DisposeRPCData(handle);
  DisposeRPCData(nullptr);

  // An array whose 32-bit count cannot take the bytes stays as it was.
  uint8_t held[4] = {1, 2, 3, 4};
  // Up to 0xFFFFFFFF there is room for 255 more bytes. Header and name take 173, so the refusal
  // relies on the padded pixel lines to pass the limit. The block really has 4 bytes, so the
  // refusal must come before anything is written or resized.
  Array1D_struct full = {held, 0xFFFFFF00u, 0, 0xFFFFFF00u};
  EXPECT_EQ(FlattenImageToArray1D_v3(image, &full, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 0, QZ_FLATTEN_NEWEST),
            QZ_ERROR_CONTAINER_LIMIT_UINT32);
  EXPECT_EQ(full.count, 0xFFFFFF00u);
  EXPECT_EQ(full.data, held);
}

}  // namespace
