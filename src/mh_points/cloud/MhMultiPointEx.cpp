#include "mh_points/MhMultiPointEx.h"

#include <cfloat>
#include <limits>
#include <memory>

#include "mh_util/MhReport.h"

namespace {

using Ex = MhMultiPointCEx;

constexpr mhns::LogSource kLog("mh_points/MhMultiPointEx");

constexpr std::size_t kUnmeasuredCell = std::numeric_limits<std::size_t>::max();

/// Logs the use of data stored on the cloud, and returns false.
bool st_Unsupported(int line = __builtin_LINE()) { return kLog.Assert(false, line); }

}  // namespace

Ex::EdittingScopeCreator Ex::s_pEdittingScopeCreator = nullptr;

Ex::EdittingScope::~EdittingScope() = default;

void Ex::SetEdittingScopeCreator(EdittingScopeCreator creator) { s_pEdittingScopeCreator = creator; }

Ex::EdittingScopeCreator Ex::GetEdittingScopeCreator() { return s_pEdittingScopeCreator; }

MhMultiPointCEx::MhMultiPointCEx(const tbx::TbmPointCloud& cloud) : MhMultiPointC(cloud) { st_Unsupported(); }

MhMultiPointCEx::~MhMultiPointCEx() {
  if (m_isModified) PrepareForSerializeStore();
}

void Ex::PrepareForSerializeStore() const {
  const std::unique_ptr<EdittingScope> scope(s_pEdittingScopeCreator ? s_pEdittingScopeCreator() : nullptr);
  m_isModified = false;
}

bool Ex::GetPoint(std::size_t index, MhRealDef<float, 3, 1>& point) const {
  if (index != kUnmeasuredCell) return GetPoint(index, point.data());
  point[0] = FLT_MAX;
  return true;
}

bool Ex::GetPoint(std::size_t index, MhRealDef<double, 3, 1>& point) const {
  MhRealDef<float, 3, 1> stored{};
  if (!GetPoint(index, stored)) return false;
  if (index != kUnmeasuredCell) point = {stored[0], stored[1], stored[2]};
  if (stored[0] == FLT_MAX) point[0] = DBL_MAX;
  return true;
}

bool Ex::WritePrimitiveInfo(bool) { return st_Unsupported(); }

bool Ex::ReadPrimitiveInfo() const { return st_Unsupported(); }

int Ex::CountStoredPrimitives(std::size_t kind) const {
  if (!m_isPrimitiveInfoRead) ReadPrimitiveInfo();
  return m_counts[kind];
}

template <class Record>
Record Ex::StoredPrimitive() const {
  // With every count 0 no index is valid, and no record is ever read.
  if (!m_isPrimitiveInfoRead) ReadPrimitiveInfo();
  return {};
}

int Ex::GetPrimitivePlaneNum() const { return CountStoredPrimitives(0); }
int Ex::GetPrimitiveCylinderNum() const { return CountStoredPrimitives(1); }
int Ex::GetPrimitiveConnectPartNum() const { return CountStoredPrimitives(2); }
int Ex::GetPrimitiveSphereNum() const { return CountStoredPrimitives(3); }
int Ex::GetPrimitiveCheckerBoardNum() const { return CountStoredPrimitives(4); }

Ex::PrimitivePlane Ex::GetPrimitivePlane(int) const { return StoredPrimitive<PrimitivePlane>(); }
Ex::PrimitiveCylinder Ex::GetPrimitiveCylinder(int) const { return StoredPrimitive<PrimitiveCylinder>(); }
Ex::PrimitiveConnectPart Ex::GetPrimitiveConnectPart(int) const { return StoredPrimitive<PrimitiveConnectPart>(); }
Ex::PrimitiveSphere Ex::GetPrimitiveSphere(int) const { return StoredPrimitive<PrimitiveSphere>(); }
Ex::PrimitiveCheckerBoard Ex::GetPrimitiveCheckerBoard(int) const { return StoredPrimitive<PrimitiveCheckerBoard>(); }

bool Ex::WriteAllPrimitivePlane(const std::vector<PrimitivePlane>&, bool) { return st_Unsupported(); }
bool Ex::WriteAllPrimitiveCylinder(const std::vector<PrimitiveCylinder>&, bool) { return st_Unsupported(); }
bool Ex::WriteAllPrimitiveConnectPart(const std::vector<PrimitiveConnectPart>&, bool) { return st_Unsupported(); }
bool Ex::WriteAllPrimitiveSphere(const std::vector<PrimitiveSphere>&, bool) { return st_Unsupported(); }
bool Ex::WriteAllPrimitiveCheckerBoard(const std::vector<PrimitiveCheckerBoard>&, bool) { return st_Unsupported(); }

bool Ex::WritePointCloudInfo(PointCloudType, long, long) const { return st_Unsupported(); }
bool Ex::ReadPointCloudInfo(PointCloudType&, long&, long&) const { return st_Unsupported(); }
bool Ex::IsAttachedScanIndexData() const { return st_Unsupported(); }
bool Ex::ReadScanIndex(std::size_t, long&) const { return st_Unsupported(); }
bool Ex::ReadAllScanPointData(std::vector<std::size_t>&) const { return st_Unsupported(); }
bool Ex::ReadAllScanPointData(std::vector<std::size_t>&, std::size_t&) const { return st_Unsupported(); }
bool Ex::WriteGridRynInfo(const GridRynInfo&) { return st_Unsupported(); }
bool Ex::GetGridRynInfo(GridRynInfo&) const { return st_Unsupported(); }

MhMultiPointEx::MhMultiPointEx(tbx::TbmPointCloud& cloud)
    : MhMultiPointC(cloud), MhMultiPoint(cloud), MhMultiPointCEx(cloud) {
  st_Unsupported();
}

MhMultiPointEx::~MhMultiPointEx() = default;

bool MhMultiPointEx::AttachScanIndexData() { return st_Unsupported(); }
bool MhMultiPointEx::DetachScanIndexData() { return st_Unsupported(); }
bool MhMultiPointEx::WriteScanIndex(std::size_t, long) { return st_Unsupported(); }
