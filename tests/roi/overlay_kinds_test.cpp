/*
 * Tests the text, bitmap and metafile items: their stored form, the older legacy records, and how
 * they draw, burn and move. The form tests put records together with Fields, wrap them with FormOf
 * or LegacyForm, load them and compare the fields or the bytes saved again. The behaviour tests
 * move or scale an item and then look at real pixels, often against a reference worked out another
 * way, as Moved does for bitmaps. Burning needs the item's target to be set first, while drawing
 * to a device context does not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "core/guard.h"
#include "graphics/metafile_bytes.h"
#include "graphics/surface_fixture.h"
#include "qzocore/device_context.h"
#include "roi/draw/text_lines.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/metafile_item.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/overlay_form.h"
#include "roi/overlay/text_item.h"
#include "support/allocation.h"
#include "support/images.h"

namespace qz {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian fields appended one after the other.
struct Fields {
  Bytes bytes;

  // The type of the argument decides how many bytes are added: 1 and 1u add four, 2.0 adds eight,
  // 0.0f four and uint8_t{1} one. Changing a literal's type therefore changes the layout of the
  // record.
  template <class T>
  Fields& Put(T value) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return *this;
  }
  // Writes a length of four bytes and then the characters, without a closing zero.
  Fields& Text(std::string_view text) {
    Put(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // Adds bytes as they are, without a length; where a record needs one, the caller puts it first.
  Fields& Raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// One group "A" with behaviours 0 that holds one item of `kind` stored as `item`.
Bytes FormOf(OverlayItemKind kind, const Bytes& item) {
  // The wrapping takes 43 bytes, with the item kind at 39, so the item's own fields start at
  // offset 43 of the form.
  Fields form;
  form.Put(1u).Put(1u).Put(uint8_t{1}).Put(1u).Text("A");
  for (int i = 0; i < 4; ++i) form.Put(0u);
  form.Put(1u).Put(uint8_t{1}).Put(static_cast<uint32_t>(kind)).Raw(item);
  return form.bytes;
}

// Turns what the loader throws into a status; 0 means that the form was loaded.
int32_t Load(OverlayGroups& groups, const Bytes& bytes, uint32_t version) {
  return Guarded([&] { LoadOverlayForm(groups, bytes, version, nullptr); });
}

// Also checks that the size worked out beforehand is exactly what gets written.
Bytes Save(OverlayGroups& groups) {
  Bytes bytes(OverlayFormSize(groups));
  EXPECT_EQ(SaveOverlayForm(groups, bytes.data(), bytes.size()), bytes.data() + bytes.size());
  return bytes;
}

template <class Item>
const Item& Only(const OverlayGroups& groups) {
  // These expectations do not stop the test, but at() throws if the group or item is missing, and
  // the cast to a reference throws if the item is of another kind.
  EXPECT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.at(0).items.size(), 1u);
  return dynamic_cast<const Item&>(*groups.at(0).items.at(0));
}

// A 48 x 48 pixel picture (1270 hundredths of a millimetre) of one rectangle over all of it.
Bytes SquareMetafile() { return test::EmfBytes().Add(43, {0, 0, 48, 48}).Finish(1270, 1270); }

// The damage cases below use offsets into this record: the text length is at 0, and the length of
// the face name at 4 + 2 + 4 = 10. A longer text moves everything after it.
const Bytes kTextItem = Fields()
                            .Text("Hi")
                            .Put(0u)
                            .Text("Sans")
                            .Put(12u)
                            .Put(1u)
                            .Put(2u)
                            .Put(1u)
                            .Put(uint8_t{0x11})  // text colour: red, green, blue, fourth byte
                            .Put(uint8_t{0x22})
                            .Put(uint8_t{0x33})
                            .Put(uint8_t{0})
                            .Put(uint8_t{0xAA})  // background colour
                            .Put(uint8_t{0xBB})
                            .Put(uint8_t{0xCC})
                            .Put(uint8_t{0xFF})
                            .Put(2.0)  // scale x, scale y
                            .Put(0.5)
                            .Put(10.0)  // x, y, angle
                            .Put(20.0)
                            .Put(30.0)
                            .bytes;

// x and y take 16 bytes, so the rows stand at 16, the columns at 20 and the pixels from 24. Six
// values of -1 stand for a bitmap that has no parallelogram.
const Bytes kBitmapItem = Fields()
                              .Put(1.5)
                              .Put(-2.0)
                              .Put(1u)  // rows, columns
                              .Put(2u)
                              .Raw({0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0xFF})  // red first
                              .Put(-1.0)
                              .Put(-1.0)
                              .Put(-1.0)
                              .Put(-1.0)
                              .Put(-1.0)
                              .Put(-1.0)
                              .bytes;

// The length of the metafile comes first and its bytes start at offset 4. The rectangle is stored
// as left, right, top, bottom, which is not the order in which a rectangle is usually listed, and
// a mirror code of -1 means that none is set.
Bytes MetafileItem() {
  const Bytes emf = SquareMetafile();
  return Fields()
      .Put(static_cast<uint32_t>(emf.size()))
      .Raw(emf)
      .Put(1)  // left, right, top, bottom
      .Put(2)
      .Put(3)
      .Put(4)
      .Put(-1)  // mirror, rotation, width, height
      .Put(0.0f)
      .Put(0)
      .Put(0)
      .bytes;
}

// Each kind is loaded, read through its accessors and saved again; the saved bytes must equal the
// form that was loaded. The accessors catch fields that are mixed up on loading and again on
// saving, which equal bytes alone would hide.
TEST(OverlayItemForms, EachKindLoadsItsStoredFieldsAndSavesThemAgain) {
  OverlayGroups groups;
  const Bytes text = FormOf(OverlayItemKind::kText, kTextItem);
  ASSERT_EQ(Load(groups, text, kOverlayGroupedVersion), 0);
  {
    const auto& item = Only<OverlayTextItem>(groups);
    EXPECT_EQ(item.text(), "Hi");
    EXPECT_EQ(item.scaleX(), 2.0);
    EXPECT_EQ(item.scaleY(), 0.5);
    EXPECT_EQ(item.x(), 10.0);
    EXPECT_EQ(item.angle(), 30.0);
    // Colours are stored red first; the words keep blue in the low byte.
    EXPECT_EQ(item.textColor(), 0x00112233u);
    EXPECT_EQ(item.backgroundColor(), 0xFFAABBCCu);
    EXPECT_TRUE(item.IsColored());
  }
  EXPECT_EQ(Save(groups), text);

  const Bytes bitmap = FormOf(OverlayItemKind::kBitmap, kBitmapItem);
  ASSERT_EQ(Load(groups, bitmap, kOverlayGroupedVersion), 0);
  {
    const auto& item = Only<OverlayBitmapItem>(groups);
    EXPECT_EQ(item.x(), 1.5);
    EXPECT_EQ(item.y(), -2.0);
    // The bytes 44 55 66 FF become the word 0xFF445566: the first three are red, green and blue,
    // and the fourth becomes the top byte. A pixel with 0xFF there counts as transparent.
    EXPECT_EQ(std::vector<uint32_t>(item.pixels().begin(), item.pixels().end()),
              (std::vector<uint32_t>{0x00112233, 0xFF445566}));
    EXPECT_FALSE(item.parallelogram().has_value());
    EXPECT_TRUE(item.hasTransparency());
  }
  EXPECT_EQ(Save(groups), bitmap);

  const Bytes metafile = FormOf(OverlayItemKind::kMetafile, MetafileItem());
  ASSERT_EQ(Load(groups, metafile, kOverlayGroupedVersion), 0);
  {
    const auto& item = Only<OverlayMetafileItem>(groups);
    EXPECT_EQ(item.rect().left, 1);
    EXPECT_EQ(item.rect().top, 3);
    // The record holds 1, 2, 3, 4, so right is 2 and top is 3; reading the fields in another order
    // would swap them.
    EXPECT_EQ(item.rect().right, 2);
    EXPECT_EQ(item.rect().bottom, 4);
    EXPECT_EQ(item.mirror(), -1);
    const Bytes emf = SquareMetafile();
    EXPECT_TRUE(std::ranges::equal(item.metafile()->bytes(), emf));
  }
  EXPECT_EQ(Save(groups), metafile);

  // A turned bitmap stores its parallelogram, and a turned metafile its turn.
  groups[0].items[0]->Rotate(30, 64, 32);
  const Bytes turned = Save(groups);
  OverlayGroups again;
  ASSERT_EQ(Load(again, turned, kOverlayGroupedVersion), 0);
  EXPECT_EQ(Only<OverlayMetafileItem>(again).rotation(), 30.0f);
  ASSERT_EQ(Load(groups, bitmap, kOverlayGroupedVersion), 0);
  groups[0].items[0]->Rotate(30, 64, 32);
  ASSERT_EQ(Load(again, Save(groups), kOverlayGroupedVersion), 0);
  // The corners are worked out by the turn, so the loaded item is compared with the one that was
  // saved and not with fixed numbers.
  EXPECT_EQ(Only<OverlayBitmapItem>(again).parallelogram(), Only<OverlayBitmapItem>(groups).parallelogram());
}

TEST(OverlayItemForms, ShortOrOversizedRecordsAreRefusedAndLeaveNoGroups) {
  struct Damage {
    const char* what;
    OverlayItemKind kind;
    Bytes item;
    size_t at;  // within the item
    uint32_t value;
  };
  // The sizes are picked to catch a missing check before a read or an allocation. 0x10000 rows of
  // 2 columns, for example, would need 0x80000 bytes of pixels where the record holds 8.
  const Damage cases[] = {
      {"text longer than the data", OverlayItemKind::kText, kTextItem, 0, 0x7FFFFFF0},
      {"negative face length", OverlayItemKind::kText, kTextItem, 10, 0xFFFFFFFF},
      {"more pixels than bytes", OverlayItemKind::kBitmap, kBitmapItem, 16, 0x10000},
      {"a row longer than the data", OverlayItemKind::kBitmap, kBitmapItem, 20, 0x7FFFFFFF},
      {"metafile longer than the data", OverlayItemKind::kMetafile, MetafileItem(), 0, 0x7FFFFFF0},
      {"metafile bytes that are not one", OverlayItemKind::kMetafile, MetafileItem(), 4, 0},
  };
  for (const Damage& c : cases) {
    Bytes item = c.item;
    std::memcpy(item.data() + c.at, &c.value, 4);
    OverlayGroups groups;
    // Loads a good bitmap first, so that a refused form has something to clear.
    ASSERT_EQ(Load(groups, FormOf(OverlayItemKind::kBitmap, kBitmapItem), kOverlayGroupedVersion), 0);
    // Zeroing the first word of the metafile leaves the lengths right, so the record can be read,
    // and it is the metafile itself that is refused, with a status of its own.
    const int32_t expected = c.kind == OverlayItemKind::kMetafile && c.at == 4
                                 ? QZ_ERROR_INVALID_METAFILE_HANDLE
                                 : QZ_ERROR_DATA_CORRUPTED;
    EXPECT_EQ(Load(groups, FormOf(c.kind, item), kOverlayGroupedVersion), expected) << c.what;
    EXPECT_TRUE(groups.empty()) << c.what;
  }
  for (const auto& [kind, item] :
       {std::pair{OverlayItemKind::kText, kTextItem}, std::pair{OverlayItemKind::kBitmap, kBitmapItem},
        std::pair{OverlayItemKind::kMetafile, MetafileItem()}}) {
    const Bytes form = FormOf(kind, item);
    // Starts right after the kind word, at 43 bytes, and cuts at each length up to one byte short
    // of the whole form.
    for (size_t size = form.size() - item.size(); size < form.size(); ++size) {
      OverlayGroups groups;
      const Bytes cut(form.begin(), form.begin() + static_cast<ptrdiff_t>(size));
      ASSERT_EQ(Load(groups, cut, kOverlayGroupedVersion), QZ_ERROR_DATA_CORRUPTED) << size;
      EXPECT_TRUE(groups.empty());
    }
  }
}

// Unlike the newer record, this one stores colours as whole words and x and y as 32-bit integers;
// the angle is a double in both. The two scales are there only if the form's version is 0x80010 or
// newer, so the caller must pick the flag to suit the version that it loads with.
Bytes LegacyText(bool scaled) {
  Fields text;
  text.Put(1u).Put(2).Raw({'H', 'i'}).Put(3u).Put(4).Raw({'S', 'a', 'n', 's'});
  for (uint32_t value : {12u, 1u, 2u, 1u, 0x00112233u, 0xFFAABBCCu}) text.Put(value);
  if (scaled) text.Put(2.0).Put(0.5);
  text.Put(10).Put(-20).Put(30.0);
  return text.bytes;
}

// Two words come first, a 0 and the item count, so the first record starts at offset 8 with its
// kind.
Bytes LegacyForm(std::initializer_list<Bytes> items) {
  Fields form;
  form.Put(0u).Put(static_cast<int32_t>(items.size()));
  for (const Bytes& item : items) form.Raw(item);
  return form.bytes;
}

TEST(OverlayItemForms, LegacyRecordsOfEachKindAreRead) {
  const Bytes emf = SquareMetafile();
  const Bytes bitmap =
      Fields().Put(2u).Put(3).Put(-4).Put(1u).Put(2u).Put(0x00112233u).Put(0xFF000000u).bytes;
  const Bytes metafile =
      Fields().Put(3u).Put(static_cast<uint32_t>(emf.size())).Raw(emf).Put(1).Put(2).Put(3).Put(4).bytes;
  // One record of each kind in a row: if the reader took a wrong length for one, the next kind
  // word would be read from the wrong place.
  const Bytes form = LegacyForm({LegacyText(true), bitmap, metafile});

  OverlayGroups groups;
  ASSERT_EQ(Load(groups, form, 0x80010), 0);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].items.size(), 3u);
  const auto& text = dynamic_cast<const OverlayTextItem&>(*groups[0].items[0]);
  EXPECT_EQ(text.text(), "Hi");
  EXPECT_EQ(text.scaleX(), 2.0);
  EXPECT_EQ(text.scaleY(), 0.5);
  // The y of -20 shows that the stored position is read as signed.
  EXPECT_EQ(text.y(), -20.0);
  const auto& picture = dynamic_cast<const OverlayBitmapItem&>(*groups[0].items[1]);
  EXPECT_EQ(picture.x(), 3.0);
  EXPECT_EQ(picture.columns(), 2u);
  EXPECT_TRUE(picture.hasTransparency());
  const auto& played = dynamic_cast<const OverlayMetafileItem&>(*groups[0].items[2]);
  EXPECT_EQ(played.rect().right, 2);
  EXPECT_EQ(played.rect().top, 3);

  // Before 0x80010 a text record has no scales.
  ASSERT_EQ(Load(groups, LegacyForm({LegacyText(false)}), 0x80000), 0);
  EXPECT_EQ(Only<OverlayTextItem>(groups).scaleX(), 1.0);
  // x follows where the scales would be. Reading scales that are not there would take the wrong
  // bytes for it.
  EXPECT_EQ(Only<OverlayTextItem>(groups).x(), 10.0);

  for (size_t size = 0; size < form.size(); ++size) {
    const Bytes cut(form.begin(), form.begin() + static_cast<ptrdiff_t>(size));
    // Some cuts fall after one or two whole items, and those must not stay behind either.
    ASSERT_EQ(Load(groups, cut, 0x80010), QZ_ERROR_DATA_CORRUPTED) << size;
    EXPECT_TRUE(groups.empty());
  }
  Bytes negative = LegacyForm({LegacyText(true)});
  const int32_t minusOne = -1;
  // Offset 12 is the text length of the first record: 8 bytes in front and 4 for the kind.
  std::memcpy(negative.data() + 12, &minusOne, 4);
  EXPECT_EQ(Load(groups, negative, 0x80010), QZ_ERROR_DATA_CORRUPTED);
  Bytes huge = LegacyForm({bitmap});
  const uint32_t many = 0x7FFFFFFF;
  // Offset 24 is the column count of the bitmap: 8 bytes in front, then kind, x, y and rows of
  // four bytes each.
  std::memcpy(huge.data() + 24, &many, 4);
  EXPECT_EQ(Load(groups, huge, 0x80010), QZ_ERROR_DATA_CORRUPTED);
  EXPECT_TRUE(groups.empty());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using Words = std::vector<uint32_t>;

// A plain copy of an image's pixels, row after row without gaps, that the tests can move around
// without the code under test.
struct Picture {
  int width, height;
  Words words;
};

Picture WordsOf(const Image& image) {
  Picture picture{image.width, image.height, {}};
  // The whole four-byte pixel is kept, so later comparisons also notice a changed fourth byte.
  for (const PixelRGB32& pixel : test::PixelValues<PixelRGB32>(&image)) {
    uint32_t word;
    std::memcpy(&word, &pixel, 4);
    picture.words.push_back(word);
  }
  return picture;
}

test::TestImage ImageFrom(const Picture& picture) {
  test::TestImage image(QZ_IMAGE_RGB32, picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    // Copies row by row and asks the image for the start of each row, because its rows need not
    // follow each other without a gap.
    std::memcpy(&image.at<PixelRGB32>(0, y), picture.words.data() + static_cast<size_t>(y) * picture.width,
                static_cast<size_t>(picture.width) * 4);
  }
  return image;
}

// The picture moved as an image operation moves it: codes 0 to 4 mirror, 90 turns it a quarter about its
// centre within the same size, pixels turned in from outside being 0.
Picture Moved(const Picture& from, int how) {
  const int w = from.width, h = from.height;
  // The two transposes swap width and height; the other moves keep the size.
  const bool transposed = how == 3 || how == 4;
  Picture to{transposed ? h : w, transposed ? w : h, {}};
  to.words.assign(from.words.size(), 0);
  // Walks over the pixels of the result and looks up where each one came from, so that none is
  // missed or written twice.
  for (int qy = 0; qy < to.height; ++qy) {
    for (int qx = 0; qx < to.width; ++qx) {
      int px = qx, py = qy;
      switch (how) {
        case 0:
          py = h - 1 - qy;
          break;
        case 1:
          px = w - 1 - qx;
          break;
        case 2:
          px = w - 1 - qx, py = h - 1 - qy;
          break;
        case 3:
          px = qy, py = qx;
          break;
        case 4:
          px = w - 1 - qy, py = h - 1 - qx;
          break;
        default:
          // For the 12 by 8 background this is px = 9 - qy and py = qx - 2. The result's columns 2
          // to 9 are filled from the source's columns 2 to 9, and the columns outside them stay 0.
          px = (w + h) / 2 - 1 - qy, py = qx - (w - h) / 2;
          break;
      }
      if (px >= 0 && py >= 0 && px < w && py < h)
        to.words[static_cast<size_t>(qy) * to.width + qx] = from.words[static_cast<size_t>(py) * w + px];
    }
  }
  return to;
}

// Rows come before columns in the constructor, here 2 and 3. The six colours all differ, so a
// pixel that lands in the wrong place is noticed.
OverlayBitmapItem SmallBitmap(double x, double y) {
  // Three columns and two rows; the middle of the top row is transparent.
  const uint32_t pixels[] = {0x00FF0000, 0xFF00FF00, 0x000000FF, 0x00123456, 0x00654321, 0x00ABCDEF};
  return OverlayBitmapItem(x, y, std::span(pixels), 2, 3);
}

// Moves the burned image with Moved, which knows nothing of items, and compares it with an item
// that was moved by its own method and burned into the moved background.
TEST(OverlayBitmapItem, BurningThenMovingTheImageEqualsMovingTheItemThenBurning) {
  const Picture background = WordsOf(*test::TestImage(QZ_IMAGE_RGB32, 12, 8, 0, 7));
  for (int how : {0, 1, 2, 3, 4, 90}) {
    const test::TestImage burned = ImageFrom(background);
    OverlayBitmapItem item = SmallBitmap(5, 2);
    item.target = burned.get();
    ASSERT_EQ(Guarded([&] { item.DrawToImage(); }), 0);
    const Picture expected = Moved(WordsOf(*burned), how);

    const Picture movedBackground = Moved(background, how);
    const test::TestImage moved = ImageFrom(movedBackground);
    if (how == 90) {
      // Both methods get the size of the image after the move; for the transposes that is 8 by 12.
      item.Rotate(90, moved->width, moved->height);
    } else {
      item.Mirror(static_cast<uint32_t>(how), moved->width, moved->height);
    }
    // Moving keeps the bitmap's pixels in their order and records the new place as a
    // parallelogram, which from here on decides where they are burned.
    ASSERT_TRUE(item.parallelogram().has_value());
    item.target = moved.get();
    ASSERT_EQ(Guarded([&] { item.DrawToImage(); }), 0) << how;
    EXPECT_EQ(WordsOf(*moved).words, expected.words) << how;
    // If the item had left no mark, the comparison above would hold without proving anything.
    EXPECT_NE(expected.words, movedBackground.words) << how;
  }
}

TEST(OverlayBitmapItem, TransparentPixelsLeaveTheDestinationOnEveryPath) {
  const uint32_t under = 0x00102030;
  test::TestSurface surface(8, 4, under);
  OverlayBitmapItem item = SmallBitmap(1, 1);
  item.DrawToDC(surface.dc(), {});
  // The fourth byte is masked out for painted pixels. The transparent one is compared whole, since
  // nothing may be written there.
  EXPECT_EQ(surface.at(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(surface.at(2, 1), under) << "not OR-ed in";
  EXPECT_EQ(surface.at(3, 2) & 0xFFFFFF, 0xABCDEFu);

  const test::TestImage image(QZ_IMAGE_RGB32, 8, 4);
  const Picture before = WordsOf(*image);
  item.target = image.get();
  ASSERT_EQ(Guarded([&] { item.DrawToImage(); }), 0);
  const Picture after = WordsOf(*image);
  EXPECT_EQ(after.words[1 * 8 + 2], before.words[1 * 8 + 2]);
  EXPECT_EQ(after.words[1 * 8 + 1], 0x00FF0000u);

  // Partly outside: the columns and rows before the image are left out.
  OverlayBitmapItem outside = SmallBitmap(-2, -1);
  outside.target = image.get();
  ASSERT_EQ(Guarded([&] { outside.DrawToImage(); }), 0);
  // With the item at (-2, -1), the image's first pixel gets the item's third column and second
  // row, which is the last of its six pixels.
  EXPECT_EQ(WordsOf(*image).words[0], 0x00ABCDEFu);

  const test::TestImage grey(QZ_IMAGE_U8, 8, 4);
  item.target = grey.get();
  // A grey image of this type is refused for bitmaps and not converted.
  EXPECT_EQ(Guarded([&] { item.DrawToImage(); }), QZ_ERROR_INVALID_IMAGE_TYPE);
}

TEST(OverlayBitmapItem, ScalesToTheNearestPixelAndToNothing) {
  OverlayBitmapItem item = SmallBitmap(2, 4);
  // Mirroring at width 20 moves the origin from x = 2 to 18, with the three columns running left
  // to 15. The parallelogram records that, while x stays 2 and the pixels stay as they are.
  item.Mirror(1, 20, 10);
  item.Scale(2, 0.5);
  EXPECT_EQ(item.columns(), 6u);
  EXPECT_EQ(item.rows(), 1u);
  // Six columns come from three, so each is taken twice: the first is still red and the last still
  // blue. The single row left is the upper one.
  EXPECT_EQ(item.pixels()[0], 0x00FF0000u);
  EXPECT_EQ(item.pixels()[5], 0x000000FFu);
  EXPECT_EQ(item.x(), 4);
  EXPECT_EQ(item.y(), 2);
  // The three corners (18, 4), (15, 4) and (18, 6) are scaled by 2 and 0.5 along with x and y.
  EXPECT_EQ(item.parallelogram(), (Parallelogram{36, 2, 30, 2, 36, 3}));

  // A failure leaves the bitmap as it was.
  const std::vector<uint32_t> pixels(item.pixels().begin(), item.pixels().end());
  // The first function is the scaling that runs out of memory, the second checks what is left
  // after a failure. Pixels, size and position must change together or not at all.
  test::ExpectSurvivesLackOfMemory(
      [&] { return Guarded([&] { item.Scale(3, 4); }); },
      [&] {
        EXPECT_EQ(item.columns(), 6u);
        EXPECT_EQ(std::vector<uint32_t>(item.pixels().begin(), item.pixels().end()), pixels);
        EXPECT_EQ(item.x(), 4);
      });
  // 6 * 3 = 18 shows that the scaling did go through once in the end.
  EXPECT_EQ(item.columns(), 18u);

  item.Scale(0.01, 1);
  // 18 columns times 0.01 round to none. The rows then become 0 too, although their own factor is
  // 1, and drawing such a bitmap is allowed and paints nothing.
  EXPECT_EQ(item.columns(), 0u);
  EXPECT_EQ(item.rows(), 0u);
  test::TestSurface surface(4, 4, 0x00777777);
  EXPECT_EQ(Guarded([&] { item.DrawToDC(surface.dc(), {}); }), 0);
  EXPECT_EQ(surface.Count(0x00777777), 16);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The drawn place of a text is its stored position times its scale, so with x = 100 and a scale of
// 0.5 it starts at column 50. A move has to be worked out in drawn coordinates and turned back
// into stored ones.
OverlayTextItem TextAt(double x, double y, double scaleX, double scaleY) {
  TextItemFont font;
  font.kind = kSystemFont;
  font.vertical = 1;  // top
  return OverlayTextItem("I", font, x, y, 0, scaleX, scaleY);
}

TEST(OverlayTextItem, MovesTheDrawnPositionWhateverItsScale) {
  struct Case {
    const char* what;
    double scaleX, scaleY;
    std::function<void(OverlayTextItem&)> move;
    double drawnX, drawnY;
  };
  const Case cases[] = {
      {"mirrored columns", 0.5, 1, [](OverlayTextItem& t) { t.Mirror(1, 320, 200); }, 270, 40},
      {"mirrored rows", 1, 4, [](OverlayTextItem& t) { t.Mirror(0, 320, 200); }, 100, 40},
      {"transposed the other way", 0.5, 2, [](OverlayTextItem& t) { t.Mirror(4, 200, 320); }, 120, 270},
      {"shifted", 0.5, 2,
       [](OverlayTextItem& t) {
         // Drawn at (50, 80) before, the text has to move by the full shift, to (57, 77), and not
         // by the shift times the scale.
         t.Translate({7, -3});
       },
       57, 77},
      {"turned a half", 0.5, 2, [](OverlayTextItem& t) { t.Rotate(180, 320, 200); }, 270, 120},
      // With a scale of 0 the stored position moves.
      {"shifted at scale 0", 0, 2,
       [](OverlayTextItem& t) {
         // A scale of 0 cannot be divided by, and one such scale is enough to move both stored
         // coordinates: y goes from 40 to 37 and is drawn at 37 * 2 = 74, not at the 77 of the
         // unhindered shift.
         t.Translate({7, -3});
       },
       0, 74},
  };
  for (const Case& c : cases) {
    OverlayTextItem text = TextAt(100, 40, c.scaleX, c.scaleY);
    c.move(text);
    // The products are compared and not the stored values: 270 is 320 - 50 and is stored as 540 at
    // a scale of 0.5.
    EXPECT_NEAR(text.x() * text.scaleX(), c.drawnX, 1e-6) << c.what;
    EXPECT_NEAR(text.y() * text.scaleY(), c.drawnY, 1e-6) << c.what;
  }

  // The mirrored text is drawn from column 270 on.
  OverlayTextItem text = TextAt(100, 40, 0.5, 1);
  text.Mirror(1, 320, 200);
  test::TestSurface surface(320, 100, 0x00FFFFFF);
  ASSERT_EQ(Guarded([&] { text.DrawToDC(surface.dc(), {}); }), 0);
  int first = surface.width();
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      if ((surface.at(x, y) & 0xFFFFFF) == 0) first = std::min(first, x);
    }
  }
  // The glyph may start a few columns after the text's origin, so a range of ten columns is
  // accepted.
  EXPECT_GE(first, 270);
  EXPECT_LT(first, 280);
}

// The box of the black pixels that a text item draws on white.
QzRect InkOf(const OverlayTextItem& text) {
  test::TestSurface surface(200, 60, 0x00FFFFFF);
  EXPECT_EQ(Guarded([&] { text.DrawToDC(surface.dc(), {}); }), 0);
  // Starts as an inside-out box that the first black pixel replaces on all four sides. Without any
  // ink it stays inside out and gives a negative width. Right and bottom lie one past the last
  // black pixel.
  QzRect ink{surface.width(), surface.height(), -1, -1};
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      if ((surface.at(x, y) & 0xFFFFFF) != 0) continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
             std::max(ink.bottom, y + 1)};
    }
  }
  return ink;
}

TEST(OverlayTextItem, ScalesStretchTheFontAndStockFontsAreNeverTurned) {
  TextItemFont font;
  font.face = "DejaVu Sans";
  font.size = 20;
  font.vertical = 1;  // top
  // Scaled 2 x 1, the text at x = 30 is drawn from 60 on, twice as wide and as high as before.
  const QzRect plain = InkOf(OverlayTextItem("HH", font, 60, 10, 0));
  const QzRect wide = InkOf(OverlayTextItem("HH", font, 30, 10, 0, 2, 1));
  // Stops the test if nothing was drawn, so that the ratio below is not divided by zero or by a
  // negative width.
  ASSERT_GT(plain.right - plain.left, 10);
  EXPECT_NEAR(wide.left, plain.left, 2);
  const double ratio = double(wide.right - wide.left) / (plain.right - plain.left);
  EXPECT_GT(ratio, 1.7);
  EXPECT_LT(ratio, 2.3);
  // The factor for y is 1, so the height must not follow the width.
  EXPECT_NEAR(wide.bottom - wide.top, plain.bottom - plain.top, 1);

  // A stock font ignores the angle, scaled or not; a made font turns.
  font.kind = kAnsiVariableFont;
  for (const double scale : {1.0, 1.5}) {
    const QzRect level = InkOf(OverlayTextItem("Stock", font, 20, 10, 0, scale, 1));
    const QzRect turned = InkOf(OverlayTextItem("Stock", font, 20, 10, 30, scale, 1));
    EXPECT_EQ(std::tuple(level.left, level.top, level.right, level.bottom),
              std::tuple(turned.left, turned.top, turned.right, turned.bottom))
        << scale;
  }
  // The same font description now gives a font that can be turned, so the slanted word has to take
  // up clearly more rows than the level one.
  font.kind = kMadeFont;
  const QzRect level = InkOf(OverlayTextItem("Made", font, 20, 30, 0));
  const QzRect turned = InkOf(OverlayTextItem("Made", font, 20, 30, 30));
  EXPECT_GT(turned.bottom - turned.top, level.bottom - level.top + 5);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Holds a metafile handle for the length of a test and deletes it at the end. The bytes that it is
// made from end with the constructor, so the handle must not depend on them. It must not be
// copied, since both copies would delete the same handle.
struct PlayedMetafile {
  QzMetafile* handle = nullptr;
  PlayedMetafile() {
    const Bytes bytes = SquareMetafile();
    EXPECT_EQ(QzCreateMetafile(bytes.data(), bytes.size(), &handle), 0);
  }
  ~PlayedMetafile() { QzDeleteMetafile(handle); }
};

// Where the metafile's black outline lies in a white surface: its top left pixel.
std::pair<int, int> OutlineCorner(const OverlayItem& item) {
  // Searches row by row, so the first black pixel found is the upper left corner of the outline.
  // The pair (-1, -1) means that nothing black was drawn.
  test::TestSurface surface(128, 96, 0x00FFFFFF);
  EXPECT_EQ(Guarded([&] { item.DrawToDC(surface.dc(), {}); }), 0);
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      if ((surface.at(x, y) & 0xFFFFFF) == 0) return {x, y};
    }
  }
  return {-1, -1};
}

TEST(OverlayMetafileItem, MovesAndScalesItsOwnFrameAndIsNotDrawnOnceTurned) {
  const PlayedMetafile played;
  // Without a rectangle the item takes the metafile's own frame, which comes to 48 by 48 pixels at
  // (0, 0).
  OverlayMetafileItem item(played.handle, nullptr);
  EXPECT_EQ(OutlineCorner(item), (std::pair{0, 0}));
  item.Translate({10, 5});
  EXPECT_EQ(item.rect().left, 10);
  EXPECT_EQ(item.rect().bottom, 48 + 5);
  EXPECT_EQ(OutlineCorner(item), (std::pair{10, 5}));

  // Scaling the own frame scales the frame in pixels.
  OverlayMetafileItem scaled(played.handle, nullptr);
  scaled.Scale(2, 0.5);
  EXPECT_EQ(scaled.rect().right, 96);
  EXPECT_EQ(scaled.rect().bottom, 24);

  item.Rotate(30, 100, 100);
  EXPECT_EQ(OutlineCorner(item), (std::pair{-1, -1}));
  // The clone is drawn again, and at (10, 5): it keeps the shifted frame but not the turn.
  EXPECT_EQ(OutlineCorner(*item.Clone()), (std::pair{10, 5})) << "the clone forgets the turn";

  // A picture that holds a record that cannot be drawn is kept, but drawing it is refused.
  const Bytes gradient = test::EmfBytes().Add(118, {0, 0, 48, 48, 0, 0, 0}).Finish(1270, 1270);
  const OverlayMetafileItem kept(std::make_shared<const Metafile>(Metafile::FromEnhancedBytes(gradient)),
                                 nullptr);
  test::TestSurface surface(64, 64);
  // Making the item succeeds; the record is refused when it is played, so callers have to expect a
  // failure from drawing too.
  EXPECT_EQ(Guarded([&] { kept.DrawToDC(surface.dc(), {}); }), QZ_ERROR_UNSUPPORTED_FUNCTION);

  int32_t gone = 0;
  // A pointer to something that is not a metafile handle must be refused when the item is made,
  // not when it is drawn.
  EXPECT_EQ(Guarded([&] { OverlayMetafileItem(reinterpret_cast<const QzMetafile*>(&gone), nullptr); }),
            QZ_ERROR_INVALID_METAFILE_HANDLE);
}

// Burning gives what drawing gives: a turned or mirrored metafile item draws nothing, and so burns nothing,
// though the copy that the burned image keeps has forgotten the turn.
TEST(OverlayMetafileItem, BurnsAsItDraws) {
  const PlayedMetafile played;
  const auto blackPixels = [](const Image* image) {
    const std::vector<uint32_t> pixels = test::PixelValues<uint32_t>(image);
    return std::ranges::count_if(pixels, [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
  };
  const std::function<void(OverlayMetafileItem&)> moves[] = {
      [](OverlayMetafileItem&) {},
      [](OverlayMetafileItem& item) { item.Rotate(30, 64, 64); },
      [](OverlayMetafileItem& item) { item.Mirror(1, 64, 64); },
  };
  for (size_t i = 0; i < std::size(moves); ++i) {
    test::TestImage image(QZ_IMAGE_RGB32, 64, 64);
    const uint32_t white = 0x00FFFFFF;
    ASSERT_EQ(FillImage(image, &white), QZ_OK);
    auto item = std::make_unique<OverlayMetafileItem>(played.handle, nullptr);
    moves[i](*item);
    // Has to be asked before the item is handed over to the group, since the pointer is empty
    // after that.
    const bool drawn = OutlineCorner(*item) != std::pair{-1, -1};
    item->target = image.get();
    // The item goes straight into the list of groups, under the empty name, with its target
    // already set by hand.
    AddItemToGroup(GetOrCreateImOverlayExtraInfo(*image)->groups, {}, std::move(item));
    const test::TestImage burned(QZ_IMAGE_RGB32);
    ASSERT_EQ(MergeOverlays(image, burned, nullptr, 0, 1, nullptr), QZ_OK) << i;
    EXPECT_EQ(blackPixels(burned) > 0, drawn) << i;
    // Pins down which of the three items is drawn. Without it, the comparison above would also
    // hold if none of them drew anything.
    EXPECT_EQ(drawn, i == 0);
  }
}

}  // namespace
}  // namespace qz
