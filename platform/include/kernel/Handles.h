#pragma once

/// @file
/// The handles of the B-rep kernel, and the rules that all its calls share.
///
/// - A call returns 0 on success. A null, deleted or wrong kind of handle, or unusable geometry, gives a positive code
///   and leaves the model as it was.
/// - Edits are never validated: lone vertices, open loops and edges that miss their face are all legal.
/// - Geometry passed in is copied and scaled to the parameter range [0, 1]. The `...GeometryPtr` calls lend the
///   kernel's own copy, which follows replacements and lasts until its element is deleted.
/// - A list comes as a count and a new array, to be freed with `tbx::TbzFreeMemory` or `yx_free`. Either output may be
///   null; an empty list, and a failed call, give 0 and a null array.
/// - The model is global and unsynchronised.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "mh_export.h"

namespace brep {
struct Element;
}

namespace tbx {

class TbmObjectHeader;

/// The name of an element property.
class TbmPropertyKey {
 public:
  explicit TbmPropertyKey(std::string name) : m_name(std::move(name)) {}
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
};

/// What a handle stands for. It can still be asked after the element has been deleted.
class TbmObject {
 public:
  TbmObject(const TbmObject&) = delete;
  TbmObject& operator=(const TbmObject&) = delete;

  /// False once the element has been deleted.
  bool IsValid() const { return m_element != nullptr; }
  /// The handle of the element. There always is one.
  TbmObjectHeader* GetObjectHeader();

 protected:
  TbmObject() = default;
  ~TbmObject() = default;

 private:
  friend struct brep::Element;
  brep::Element* m_element = nullptr;
};

/// The named properties of an element; the same ones that the `w3_` property calls reach.
class MH_API TbmElement : public TbmObject {
 public:
  /// Does nothing on a deleted element.
  void SetBoolProperty(const TbmPropertyKey& key, bool value);
  /// @return false, with `value` left alone, when the element has no such property.
  bool GetBoolProperty(const TbmPropertyKey& key, bool* value) const;

 protected:
  TbmElement() = default;
  ~TbmElement() = default;
};

/// The target of every handle. A header is never freed or reused, so a handle is safe to keep, compare and pass to the
/// kernel for the life of the process, counted or not; a deleted element leaves these 24 bytes behind.
class TbmObjectHeader : public TbmElement {
 public:
  TbmElement* GetTbmObject() { return this; }
  const TbmElement* GetTbmObject() const { return this; }

  /// Unique in the process, never 0, and rising with creation: the key by which to order elements.
  std::uint64_t GetID() const { return m_id; }

  // Counted from several threads at once, where the faces that share an edge are worked on in parallel.
  void IncRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
  void DecRefBySmartPtr() { m_references.fetch_sub(1, std::memory_order_relaxed); }
  long GetRefCount() const { return m_references.load(std::memory_order_relaxed); }

 private:
  friend struct brep::Element;
  std::uint64_t m_id = 0;
  std::atomic<std::int32_t> m_references = 0;
};

inline TbmObjectHeader* TbmObject::GetObjectHeader() { return static_cast<TbmObjectHeader*>(this); }

}  // namespace tbx

struct _YX_MODEL : tbx::TbmObjectHeader {};
struct _YX_BODY : tbx::TbmObjectHeader {};
struct _YX_VOLUME : tbx::TbmObjectHeader {};
struct _YX_SHELL : tbx::TbmObjectHeader {};
struct _YX_TFACE : tbx::TbmObjectHeader {};  ///< The use of a face by a shell.
struct _YX_FACE : tbx::TbmObjectHeader {};
struct _YX_TSUR : tbx::TbmObjectHeader {};     ///< The numbered surface that faces and edge uses refer to.
struct _YX_SURFACE : tbx::TbmObjectHeader {};  ///< The geometry under a `_YX_TSUR`.
struct _YX_LOOP : tbx::TbmObjectHeader {};
struct _YX_UVC : tbx::TbmObjectHeader {};  ///< The use of an edge by a loop, with its curve in the parameter plane.
struct _YX_EDGE : tbx::TbmObjectHeader {};
struct _YX_CURVE : tbx::TbmObjectHeader {};  ///< The geometry and display attributes of an edge.
struct _YX_VERTEX : tbx::TbmObjectHeader {};
struct _YX_ATTR : tbx::TbmObjectHeader {};  ///< An attribute, group or annotation.

/// Orders handles by creation, for sets and maps that are walked. Null comes first.
struct HandleLess {
  bool operator()(const tbx::TbmObjectHeader* a, const tbx::TbmObjectHeader* b) const {
    return (a ? a->GetID() : 0) < (b ? b->GetID() : 0);
  }
};

/// An argument that takes an array of handles of any one type, or of `void*`.
struct HandleArray {
  HandleArray(std::nullptr_t) {}
  template <class Handle>
  HandleArray(Handle* const* handles) : data(reinterpret_cast<const void* const*>(handles)) {}

  const void* const* data = nullptr;
};

/// An output that takes such an array. The caller knows which type of element to expect.
struct HandleArrayOut {
  HandleArrayOut(std::nullptr_t) {}
  template <class Handle>
  HandleArrayOut(Handle*** handles) : target(reinterpret_cast<void***>(handles)) {}

  void*** target = nullptr;
};

/// The direction in which a loop runs along an edge, or in which a shell uses a face.
enum GR_DIR : std::int32_t { YX_DIR_AGAINST = -1, YX_DIR_UNKNOWN = 0, YX_DIR_FORWARD = 1 };

/// What an element is. Each type has its own indices in each body.
enum YX_ELEMENT_TYPE : long {
  YX_VERTEX_TYPE = 0,
  YX_CURVE_TYPE = 1,
  YX_EDGE_TYPE = 2,
  YX_UVC_TYPE = 3,
  YX_TSUR_TYPE = 4,
  YX_LOOP_TYPE = 5,
  YX_FACE_TYPE = 6,
  YX_SHELL_TYPE = 7,
  YX_VOLUME_TYPE = 8,
  YX_BODY_TYPE = 9,
  YX_SURFACE_TYPE = 10,
  YX_TFACE_TYPE = 11,
  YX_ATTRIBUTE_TYPE = 12,
  YX_MODEL_TYPE = 13,
};

/// What `yx_GetAllElement` and `yx_DoForAll` visit. These numbers differ from those of `YX_ELEMENT_TYPE`.
enum YX_TRAVERSAL : long {
  YX_ALL_EDGE_UVC = 1,  ///< The uses of an edge.
  YX_ALL_LOOP_UVC = 3,  ///< The uses in a loop.
  YX_ALL_LOOP = 4,
  YX_ALL_VERTEX = 8,
  YX_ALL_EDGE = 9,
  YX_ALL_FACE = 12,
  YX_ALL_VOLUME = 14,
  YX_ALL_BODY = 31,
};

enum YX_LOOP_KIND : long { YX_LOOP_UNKNOWN = -1, YX_LOOP_OUTER = 0, YX_LOOP_INNER = 1 };

/// Whether a curve is a single point.
enum _tag_YX_CURVE_DEG : std::int32_t { YX_CURVE_NOT_DEGEN = 0, YX_CURVE_DEGEN = 1 };

/// Attribute types. Callers may use any other number for attributes of their own.
enum _tag_YX_ATTR_TYPE : std::int32_t {
  YX_ATTR_BODY_GROUP = 3,
  YX_ATTR_ANNOTATION = 4,
  YX_ATTR_FILLET_FACE = 10,    ///< A face recognised as a fillet.
  YX_ATTR_FILLET = 11,         ///< Fillet faces chosen for removal.
  YX_ATTR_FILLET_CORNER = 12,  ///< A face where fillets meet.
  YX_CHECK_FREE_EDGE = 102,
  YX_CHECK_OPEN_LOOP = 103,
  YX_CHECK_EDGE_VERTEX_GAP = 104,
  YX_CHECK_EDGE_SURFACE_GAP = 105,
  YX_CHECK_CROSSED_LOOP = 106,
  YX_CHECK_INVALID_FACE = 107,
  YX_ATTR_FORBID_CHANGE = 1000008,          ///< Faces that healing leaves alone (Healing.h).
  YX_ATTR_FORBID_CHANGE_RELATED = 1000009,  ///< The edges and vertices of such faces.
  YX_ATTR_TEMP_GROUP = 1000053,
  YX_ATTR_REVERSE_SECTION = 1000101,  ///< A section of a fillet trace (ReverseRecords.h).
  YX_ATTR_REVERSE_TRACE = 1000102,    ///< A fillet trace over sections.
};
