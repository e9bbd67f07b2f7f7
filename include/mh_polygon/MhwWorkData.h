#pragma once

// Scratch values per vertex, edge or triangle, kept in work-data slots of the mesh container.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "mh_polygon/MhwVertexP.h"

namespace mhns {

static_assert(kNoSlot == tbx::kNoSlot);

namespace detail {

/// How a T lies in a slot: as it is, except that `long` takes 32 bits on every platform. Pack fails for a value that
/// does not fit.
template <class T>
struct SlotFormat {
  using Value = T;
  using Stored = T;
  static bool Pack(const T& value, Stored& stored) {
    stored = value;
    return true;
  }
  static void Unpack(const Stored& stored, T& value) { value = stored; }
};

template <class T, class Narrow>
struct NarrowedSlotFormat {
  using Value = T;
  using Stored = Narrow;
  static bool Pack(T value, Stored& stored) {
    stored = static_cast<Stored>(value);
    return std::in_range<Stored>(value);
  }
  static void Unpack(Stored stored, T& value) { value = stored; }
};

template <>
struct SlotFormat<long> : NarrowedSlotFormat<long, std::int32_t> {};
template <>
struct SlotFormat<unsigned long> : NarrowedSlotFormat<unsigned long, std::uint32_t> {};

template <class T, std::size_t N>
struct SlotFormat<T[N]> {
  using Value = std::array<T, N>;
  using Stored = std::array<typename SlotFormat<T>::Stored, N>;
  static bool Pack(const auto& values, Stored& stored) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!SlotFormat<T>::Pack(values[i], stored[i])) return false;
    }
    return true;
  }
  static void Unpack(const Stored& stored, auto& values) {
    for (std::size_t i = 0; i < N; ++i) SlotFormat<T>::Unpack(stored[i], values[i]);
  }
};

template <class T, std::size_t N>
struct SlotFormat<std::array<T, N>> : SlotFormat<T[N]> {};

/// Logs the soft assertion of a refused store, or of an access with the wrong type.
MH_API void ReportWorkDataMisuse();

}  // namespace detail

/// The bytes that a T takes in a slot. `long` and `unsigned long`, and so std::size_t and std::int64_t, take 4; use
/// `long long` for 64 bits.
template <class T>
inline constexpr unsigned long kWorkDataSize = sizeof(typename detail::SlotFormat<T>::Stored);

/// Attaches a slot that the caller must detach. @return its id, or kNoSlot after a soft assertion.
MH_API unsigned long AttachWorkData(tbx::TbmTriangleSet* container, int dimension, unsigned long bytesPerElement);

/// Reads an element's value by slot id. False, with the buffer untouched, when there is no value or no slot, and after
/// a soft assertion when the slot has another size than T (which is not checked for void).
template <class Handle, class T>
bool ReadWorkData(const Handle& element, unsigned long slot, T* value) {
  const tbx::TbmTriangleSet* container = element.container();
  if (!container || !value) return false;
  if constexpr (std::is_void_v<T>) {
    return container->GetWorkData(Handle::kDimension, element.index(), slot, value);
  } else {
    typename detail::SlotFormat<T>::Stored stored{};
    if (container->ReadWorkData(Handle::kDimension, element.index(), slot, stored)) {
      detail::SlotFormat<T>::Unpack(stored, *value);
      return true;
    }
    const std::size_t slotSize = container->GetWorkDataSize(Handle::kDimension, slot);
    if (slotSize != 0 && slotSize != sizeof(stored)) detail::ReportWorkDataMisuse();
    return false;
  }
}

/// Writes an element's value by slot id. False for a null element, a missing slot, a slot of another size than T (which
/// is not checked for void) and a `long` beyond 32 bits.
template <class Handle, class T>
bool WriteWorkData(const Handle& element, unsigned long slot, const T* value) {
  tbx::TbmTriangleSet* container = element.container();
  if (!container || !value) return false;
  if constexpr (std::is_void_v<T>) {
    return container->SetWorkData(Handle::kDimension, element.index(), slot, value);
  } else {
    typename detail::SlotFormat<T>::Stored stored{};
    return detail::SlotFormat<T>::Pack(*value, stored) &&
           container->WriteWorkData(Handle::kDimension, element.index(), slot, stored);
  }
}

/// A mesh, given as its wrapper or as its container.
class MH_API MeshRef {
 public:
  MeshRef(const MhwMultiTriangle& mesh);
  MeshRef(const MhwMultiTriangle* mesh);
  MeshRef(tbx::TbmTriangleSet& container) : m_container(&container) {}
  MeshRef(tbx::TbmTriangleSet* container) : m_container(container) {}

  tbx::TbmTriangleSet* container() const { return m_container; }

 private:
  tbx::TbmTriangleSet* m_container;
};

/// The part of a work-data manager that does not depend on its type: one slot, detached at the end of the scope. The
/// container must outlive it.
class MH_API ScopedSlot {
 public:
  ScopedSlot(ScopedSlot&& other) noexcept;
  ScopedSlot& operator=(ScopedSlot&& other) noexcept;
  ~ScopedSlot() { Detach(); }

  tbx::TbmTriangleSet* container() const { return m_container; }
  /// The id, for calls that take one; kNoSlot when nothing is attached.
  unsigned long slot() const { return m_slot; }
  bool IsAttached() const { return m_slot != kNoSlot; }

  /// Drops the slot and its values now. A borrowed slot is only forgotten.
  void Detach();
  /// Leaves the slot on the mesh for the caller to detach, and returns its id.
  unsigned long Release() { return std::exchange(m_slot, kNoSlot); }

  /// Gives one element the value of another, if that has one. False when the store is refused.
  bool CopyValue(int fromIndex, int toIndex);

 protected:
  ScopedSlot(tbx::TbmTriangleSet* container, int dimension, unsigned long slot, bool isOwner)
      : m_container(container), m_slot(slot), m_dimension(dimension), m_isOwner(isOwner) {}

  bool AttachSized(tbx::TbmTriangleSet* container, unsigned long bytesPerElement);

 private:
  tbx::TbmTriangleSet* m_container;
  unsigned long m_slot;
  int m_dimension;
  bool m_isOwner;
};

/// Says that a manager is to use an existing slot and leave it attached.
inline constexpr struct BorrowSlot {
} kBorrow;

/// An optional T for each element of one kind; use it through the three classes below. An element has no value until
/// one is set, also when it is added later. Without a slot every element reads as having none.
///
/// T must be trivially copyable. Threads may read at once, and write the values of different elements.
template <class Handle, class T>
class WorkDataManager : public ScopedSlot {
 public:
  /// T itself, or a std::array for an array.
  using Value = typename detail::SlotFormat<T>::Value;

  /// An element of the manager's mesh, given as a handle or as an index.
  struct Element {
    Element(const Handle& handle) : index(handle.index()) {}
    Element(std::integral auto number) : index(static_cast<int>(number)) {}
    int index;
  };

  /// Has no slot until Attach.
  WorkDataManager() : ScopedSlot(nullptr, Handle::kDimension, kNoSlot, true) {}
  /// Attaches a new slot; IsAttached tells whether that worked.
  explicit WorkDataManager(MeshRef mesh) : WorkDataManager() { Attach(mesh); }
  /// Takes over a slot that was attached by id.
  WorkDataManager(MeshRef mesh, unsigned long slot) : ScopedSlot(mesh.container(), Handle::kDimension, slot, true) {}
  /// Uses a slot that somebody else will detach.
  WorkDataManager(MeshRef mesh, unsigned long slot, BorrowSlot)
      : ScopedSlot(mesh.container(), Handle::kDimension, slot, false) {}

  /// Attaches a new slot, unless there is one on this mesh already.
  bool Attach(MeshRef mesh) { return AttachSized(mesh.container(), kWorkDataSize<T>); }

  bool Has(Element element) const {
    return container() && container()->HasWorkData(Handle::kDimension, element.index, slot());
  }
  std::optional<Value> Find(Element element) const {
    Value value{};
    return ReadWorkData(HandleOf(element), slot(), &value) ? std::optional(value) : std::nullopt;
  }
  /// The element's value, or `absent` when it has none.
  Value Get(Element element, Value absent = {}) const {
    ReadWorkData(HandleOf(element), slot(), &absent);
    return absent;
  }
  /// @return false, after a soft assertion, for a null element or without a slot.
  bool Set(Element element, const Value& value) { return Store(element, &value); }
  void Erase(Element element) {
    if (container()) container()->EraseWorkData(Handle::kDimension, element.index, slot());
  }

  /// Find and Set through a pointer. The buffer is left alone when there is no value.
  bool GetData(Element element, T* value) const { return ReadWorkData(HandleOf(element), slot(), value); }
  bool SetData(Element element, const T* value) { return Store(element, value); }

 private:
  Handle HandleOf(Element element) const { return Handle(container(), element.index); }

  bool Store(Element element, const auto* value) {
    if (WriteWorkData(HandleOf(element), slot(), value)) return true;
    detail::ReportWorkDataMisuse();
    return false;
  }
};

template <class T>
class VertexWorkDataManager : public WorkDataManager<MhwVertexP, T> {
 public:
  using WorkDataManager<MhwVertexP, T>::WorkDataManager;
};

template <class T>
class EdgeWorkDataManager : public WorkDataManager<MhwEdgeP, T> {
 public:
  using WorkDataManager<MhwEdgeP, T>::WorkDataManager;
};

template <class T>
class TriangleWorkDataManager : public WorkDataManager<MhwTriangleP, T> {
 public:
  using WorkDataManager<MhwTriangleP, T>::WorkDataManager;
};

}  // namespace mhns
