#pragma once

#include <memory>

#include "foundation/TbuRefCountPtr.h"
#include "mh_export.h"

namespace tbx {
class TbmTriangleSet;
}
struct _nf_surf;

namespace mhns {

namespace RvSharedPtrMemberUtil {

/// Owns a mesh cut out for a region; the last reference deletes it.
class MH_API RvSharedTriangleSetImpl : public tbx::TbuRefCountPointeeInterface {
 public:
  using Data = tbx::TbmTriangleSet;

  /// A null mesh makes an empty holder.
  explicit RvSharedTriangleSetImpl(tbx::TbmTriangleSet* mesh) : m_data(mesh) {}
  ~RvSharedTriangleSetImpl() override;

  tbx::TbmTriangleSet* GetData() const { return m_data; }

 private:
  tbx::TbmTriangleSet* m_data;
};

/// Owns a NURBS surface; the last reference frees it.
class MH_API RvSharedNfSurfImpl : public tbx::TbuRefCountPointeeInterface {
 public:
  using Data = _nf_surf;

  explicit RvSharedNfSurfImpl(_nf_surf* surface) : m_data(surface) {}
  /// A surface that cannot be freed is reported as a warning.
  ~RvSharedNfSurfImpl() override;

  _nf_surf* GetData() const { return m_data; }

 private:
  _nf_surf* m_data;
};

}  // namespace RvSharedPtrMemberUtil

/// A member that shares one owned object among copies of a record. Copying and assignment take a reference and
/// release the one held before (also when both hold the same); the object goes with its last reference.
template <class Pointee>
class RvSharedPtrMember {
 public:
  using Data = typename Pointee::Data;
  using Handle = tbx::TbuRefCountPtr<Pointee>;

  RvSharedPtrMember() = default;

  /// A new holder of the object, counted once.
  static Handle CreatePointee(Data* data) { return tbx::TbuMakeRefCounted<Pointee>(data); }

  /// Holds the object from now on, or nothing for null, and releases what was held.
  void SetData(Data* data) { m_handle = data != nullptr ? CreatePointee(data) : Handle(); }
  /// Shares the holder of another member.
  void SetDataHandle(const Handle& handle) { m_handle = handle; }
  void Reset() { m_handle.Reset(); }

  /// Null when nothing is held.
  Data* GetData() const { return m_handle ? m_handle->GetData() : nullptr; }
  const Handle& GetDataHandle() const { return m_handle; }
  bool IsEmpty() const { return GetData() == nullptr; }

 private:
  Handle m_handle;
};

using RvSharedTriangleSet = RvSharedPtrMember<RvSharedPtrMemberUtil::RvSharedTriangleSetImpl>;
/// Owns an object that a stage makes, until it is handed on to a shared member or dropped.
template <class T>
using RvAutoDeletePtr = std::unique_ptr<T>;
using RvSharedNfSurf = RvSharedPtrMember<RvSharedPtrMemberUtil::RvSharedNfSurfImpl>;

}  // namespace mhns
