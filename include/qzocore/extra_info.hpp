/// Extra information: what a module implements to attach objects of its own to images, and the entries of
/// an image's chain (see <qzocore/extra_info.h>).
#pragma once

#include "qzocore/com.hpp"
#include "qzocore/extra_info.h"

/// The interface of every object in an image's chain. Operations return S_OK unless they fail.
struct IImageExtraInfo : IUnknown {
  /// VARIANT_TRUE if the object goes, by default, when the image's pixels are next written.
  virtual HRESULT GetDisposeOnImageWrite(VARIANT_BOOL* dispose) = 0;
  /// With mode 1, the version of the form in which `Save` would write the present content; otherwise the
  /// newest version that the object knows.
  virtual HRESULT GetVersion(uint32_t* version, int32_t mode) = 0;
  /// Reads the saved form of `version` from `data`, and stores the first byte after it in `*end`.
  virtual HRESULT Load(Image* image, const uint8_t* data, uint32_t version, const uint8_t** end) = 0;
  /// Writes exactly `GetSize` bytes to `data`, and stores the first byte after them in `*end`.
  virtual HRESULT Save(Image* image, uint8_t* data, uint8_t** end) = 0;
  /// The bytes that `Save` writes; 0 keeps the object out of saved extra information. `mode` as above.
  virtual HRESULT GetSize(uint32_t* size, uint32_t mode) = 0;
  /// VARIANT_TRUE puts the object into the second extra-information blob, anything else into the first.
  virtual HRESULT GetPersistGroup(VARIANT_BOOL* second) = 0;
  /// A new object with the same content, with one reference for the caller.
  virtual HRESULT Clone(IImageExtraInfo** copy) = 0;
  /// Tells the object the image that it now belongs to.
  virtual HRESULT SetOwnerImage(Image* image) = 0;

 protected:
  ~IImageExtraInfo() = default;
};

/// Content flags, for objects that can tell whether they hold anything.
struct IImageExtraInfo2 : IUnknown {
  /// ORs the object's content bit into `*flags` if it holds content (QZ_INFO_FLAG_...).
  virtual HRESULT QueryContentFlags(uint32_t* flags) = 0;
  /// Drops all content if the object holds some and its bit is in `flags`.
  virtual HRESULT DropFlaggedContent(uint32_t flags) = 0;

 protected:
  ~IImageExtraInfo2() = default;
};

/// Implemented by the overlay object.
struct IMergeOverlay : IUnknown {
  /// Draws the overlays of `source` into `destination`, with an optional palette.
  virtual HRESULT MergeOverlaysInto(Image* source, Image* destination, const void* palette,
                                    uint32_t paletteFormat) = 0;

 protected:
  ~IMergeOverlay() = default;
};

/// An entry of an image's chain. Each entry owns the entries after it.
struct ImageExtraInfo {
 public:
  ImageExtraInfo() = default;
  ImageExtraInfo(const ImageExtraInfo&) = delete;
  ImageExtraInfo& operator=(const ImageExtraInfo&) = delete;
  /// Destroys the rest of the chain too.
  virtual ~ImageExtraInfo();
  /// A copy of this entry and of those after it, for `target`.
  virtual ImageExtraInfo* CloneInto(Image* target) const = 0;
  /// 5 for the entries of this library.
  virtual int32_t GetKind() const = 0;

  static void* operator new(size_t size);
  static void operator delete(void* block);

  ImageExtraInfo* next = nullptr;

 protected:
  void CloneRestInto(ImageExtraInfo& copy, Image* target) const;
};

/// An entry that may be marked for disposal at the next write of the pixels.
struct ImageExtraInfo60 : ImageExtraInfo {
 public:
  explicit ImageExtraInfo60(bool disposeByDefault = false)
      : disposeMark(disposeByDefault), defaultMark(disposeByDefault) {}

  void SuspendDisposeOnImageWrite() { disposeMark = 0; }
  void ForceDisposeOnImageWrite() { disposeMark = 1; }
  /// Whether the entry was marked; the mark returns to its default.
  bool TakeDisposeOnImageWrite() {
    const bool marked = disposeMark != 0;
    disposeMark = defaultMark;
    return marked;
  }
  virtual int32_t GetFormatVersion() const { return 0x60000; }
  virtual uint32_t GetSavedSize() = 0;
  virtual uint8_t* Save(Image* image, uint8_t* data) = 0;
  virtual const uint8_t* Load(Image* image, const uint8_t* data, uint32_t version) = 0;
  virtual bool IsSecondGroup() = 0;
  /// Tells the entry of a format version of at least 0x61000 that it now belongs to `image`.
  virtual void AttachTo(Image* image) { (void)image; }

  uint8_t disposeMark;
  uint8_t defaultMark;
};

/// The entry of this library: one object under its class id, with a reference that the entry owns.
struct ImageExtraInfo611 : ImageExtraInfo60 {
 public:
  /// Creates the object through the registrar.
  explicit ImageExtraInfo611(const GUID& classId);
  /// Takes a reference to `object`.
  ImageExtraInfo611(const GUID& classId, IImageExtraInfo* object);
  /// Holds a clone of the other entry's object.
  explicit ImageExtraInfo611(const ImageExtraInfo611& other);
  /// Replaces the object by a clone of the other entry's object.
  void Assign(const ImageExtraInfo611& other);
  ~ImageExtraInfo611() override;

  ImageExtraInfo* CloneInto(Image* target) const override;
  int32_t GetKind() const override { return 5; }
  uint32_t GetSavedSize() override;
  uint8_t* Save(Image* image, uint8_t* data) override;
  const uint8_t* Load(Image* image, const uint8_t* data, uint32_t version) override;
  bool IsSecondGroup() override;
  uint32_t GetVersion(int32_t mode);
  uint32_t GetSize(uint32_t mode);

  /// Attaches `object` to `image` under `classId`, replacing the object that the class had. The marks of an
  /// existing entry stay.
  QZ_API static KPLIBError_enum SetExtraInfo(Image* image, const GUID& classId, IImageExtraInfo* object);

  GUID classId;
  IImageExtraInfo* object = nullptr;
};
