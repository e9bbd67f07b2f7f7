// The records of primitives and their identities.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mh_points/MhMultiPointEx.h"
#include "mh_util/MhReport.h"
#include "system/System.h"

namespace {

using Ex = MhMultiPointCEx;

constexpr mhns::LogSource kLog("mh_points/MhMultiPointEx");

template <std::size_t kCount>
std::array<double, kCount> st_Copy(const double* values) {
  std::array<double, kCount> copy;
  std::copy_n(values, kCount, copy.begin());
  return copy;
}

std::array<std::uint32_t, 4> st_Words(const unsigned char* uuid) {
  std::array<std::uint32_t, 4> words;
  std::memcpy(words.data(), uuid, sizeof words);
  return words;
}

}  // namespace

Ex::PrimitiveUuid::~PrimitiveUuid() = default;

void Ex::PrimitiveUuid::GetUuid(unsigned char* uuid) const { std::ranges::copy(m_bytes, uuid); }

void Ex::PrimitiveUuid::SetUuid(const unsigned char* uuid) { std::copy_n(uuid, m_bytes.size(), m_bytes.begin()); }

Ex::Primitive::~Primitive() = default;

Ex::PrimitiveUuid Ex::Primitive::GetUuid() const {
  PrimitiveUuid uuid;
  uuid.SetUuid(m_uuid.data());
  return uuid;
}

bool Ex::Primitive::IsZeroUuid(const unsigned char* uuid) { return IsEqualUuid(uuid, UuidBytes{}.data()); }

bool Ex::Primitive::IsEqualUuid(const unsigned char* a, const unsigned char* b) { return st_Words(a) == st_Words(b); }

bool Ex::Primitive::IsLessUuid(const unsigned char* a, const unsigned char* b) { return st_Words(a) < st_Words(b); }

bool Ex::Primitive::SetNewUuid() {
  const auto guid = sys::CreateGuid();
  if (guid) m_uuid = *guid;
  return guid.has_value();
}

Ex::PrimitivePlane::PrimitivePlane(const double* origin, const double* normal, const std::vector<std::size_t>& related,
                                   const std::vector<double>& convexHull, const std::vector<double>& samples)
    : m_origin(st_Copy<3>(origin)),
      m_normal(st_Copy<3>(normal)),
      m_related(related),
      m_convexHull(convexHull),
      m_samples(samples) {
  kLog.Assert(SetNewUuid());
}

Ex::PrimitiveCylinder::PrimitiveCylinder(const double* origin, const double* axis, const double* radius,
                                         const std::vector<std::size_t>& related)
    : m_origin(st_Copy<3>(origin)), m_axis(st_Copy<3>(axis)), m_radius(st_Copy<2>(radius)), m_related(related) {
  kLog.Assert(SetNewUuid());
}

void Ex::PrimitiveCylinder::SetConnectState(int flag, bool set) {
  m_connectState = set ? m_connectState | flag : m_connectState & ~flag;
}

void Ex::PrimitiveCylinder::SetNextUuid(PrimitiveUuid uuid, bool startSide) {
  m_next = uuid;
  SetConnectState(iConnectStateNextStartSide, startSide);
}

void Ex::PrimitiveCylinder::SetPrevUuid(PrimitiveUuid uuid, bool startSide) {
  m_prev = uuid;
  SetConnectState(iConnectStatePrevStartSide, startSide);
}

Ex::PrimitiveConnectPart::PrimitiveConnectPart(const std::vector<std::size_t>& related) : m_related(related) {
  kLog.Assert(SetNewUuid());
}

Ex::PrimitiveSphere::PrimitiveSphere(const double* origin, const double* radius,
                                     const std::vector<std::size_t>& related)
    : m_origin(st_Copy<3>(origin)), m_radius(st_Copy<3>(radius)), m_related(related) {
  kLog.Assert(SetNewUuid());
}

Ex::PrimitiveCheckerBoard::PrimitiveCheckerBoard(const double* origin, double size, char type, const double* normal)
    : m_origin(st_Copy<3>(origin)), m_size(size), m_type(type), m_normal(st_Copy<3>(normal)) {
  kLog.Assert(SetNewUuid());
}

Ex::GridRynInfo::~GridRynInfo() = default;
