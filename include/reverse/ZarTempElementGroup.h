#pragma once

#include <type_traits>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "kernel/Handles.h"

/// A set of kernel elements of one kind that an operation keeps together for a while. Membership is an attribute of the
/// kernel attached to each member, so it follows the kernel's edits: the halves of a split edge stay members, and a
/// deleted element drops out. The group holds only that attribute. When the last reference goes the attribute goes
/// too, and the members stay in their body; a holder that wants them gone deletes them first.
///
/// Apart from `CreateTempElementGroup`, the members report failures in the foundation's manner: they throw a
/// `tbx::TbuException` after recording it under their name.
class MH_API ZarTempElementGroupBase : public tbx::TbuRefCountPointeeInterface {
 public:
  ~ZarTempElementGroupBase() override;

  /// A new group attribute in the one body of the elements, attached to each of them in order. None for no element.
  /// @return 0; 99 after a failure, which is logged, with `attribute` null. An attribute made before a failed attach
  ///         stays in the body.
  /// @throws nothing; a null `attribute` is a failure.
  static long CreateTempElementGroup(long count, HandleArray elements, _YX_ATTR** attribute);

  /// Deletes faces one by one, with their unused edges and vertices (`withUnused`) or without them. A face that the
  /// kernel refuses is reported and passed over.
  static void DeleteAllFaceImpl(long count, _YX_FACE* const* faces, bool withUnused, long mode);

  /// Gives the members up: the group is empty, and they stay in the body. A kernel failure is reported, not thrown.
  void DeleteAttr();

  /// Null while the group is empty.
  _YX_ATTR* attribute() const { return m_pzAttr; }

  /// The members, in an array for `tbx::TbzFreeMemory`; 0 and null for an empty group. Either output may be null.
  void GetAllElementImpl(long* count, void*** elements) const;
  /// A null element is passed over. The first member decides the body of the group.
  void AddElementImpl(void* element);
  /// Adds in order and stops at the first failure; those added before it stay members.
  void AddElementImpl(long count, void* const* elements);
  /// Replaces the members; a count below 1 empties the group.
  void SetElementImpl(long count, void* const* elements);
  bool IsIncludeImpl(const void* element) const;

 protected:
  /// The members as a vector.
  std::vector<void*> AllElements() const;
  /// Deletes the members as faces, then gives them up.
  void DeleteMembersAsFaces(bool withUnused, long mode);

  ZarTempElementGroupBase() = default;

 private:
  _YX_ATTR* m_pzAttr = nullptr;
};

/// A group of edges, faces or vertices, held by `Ptr`.
template <class Element>
class ZarTempElementGroup : public ZarTempElementGroupBase {
 public:
  using Ptr = tbx::TbuRefCountPtr<ZarTempElementGroup>;

  /// A new group of the elements, held by the pointer returned. If making it fails, the group is released and the
  /// exception passes on.
  static Ptr Create(long count, Element const* elements) {
    Ptr group(new tbx::TbuRefCountPointeeImpl<ZarTempElementGroup>());
    group->SetElement(count, elements);
    return group;
  }
  static Ptr Create(const std::vector<Element>& elements) {
    return Create(static_cast<long>(elements.size()), elements.empty() ? nullptr : elements.data());
  }
  static Ptr Create() { return Create(0, nullptr); }

  void GetAllElement(long* count, Element** elements) const {
    GetAllElementImpl(count, reinterpret_cast<void***>(elements));
  }
  /// The members in the order of the attribute.
  std::vector<Element> GetAllElement() const {
    std::vector<Element> members;
    for (void* member : AllElements()) members.push_back(static_cast<Element>(member));
    return members;
  }
  void AddElement(Element element) { AddElementImpl(element); }
  void AddElement(long count, Element const* elements) { AddElementImpl(count, ErasedArray(elements)); }
  void SetElement(long count, Element const* elements) { SetElementImpl(count, ErasedArray(elements)); }
  bool IsInclude(Element element) const { return IsIncludeImpl(element); }

  /// Deletes the member faces as `DeleteAllFaceImpl` does, then gives the group up.
  void DeleteAllFace(bool withUnused, long mode) requires std::is_same_v<Element, _YX_FACE*> {
    DeleteMembersAsFaces(withUnused, mode);
  }

 protected:
  ZarTempElementGroup() = default;

 private:
  static void* const* ErasedArray(Element const* elements) {
    return reinterpret_cast<void* const*>(const_cast<Element*>(elements));
  }
};

using ZarTempEdgeGroup = ZarTempElementGroup<_YX_EDGE*>;
using ZarTempFaceGroup = ZarTempElementGroup<_YX_FACE*>;
using ZarTempVertexGroup = ZarTempElementGroup<_YX_VERTEX*>;
