#include "mh_triangles/old/MhOuterTriangleExtractor.h"

#include "mh_triangles/old/MhTopTriangleExtractor.h"

namespace {

constexpr mhns::LogSource kLog("mh_triangles/old/MhOuterTriangleExtractor");

}  // namespace

MhOuterTriangleExtractor::MhOuterTriangleExtractor(MhMultiTriangle* mesh) : m_mesh(mesh) { kLog.Assert(mesh); }

void MhOuterTriangleExtractor::ExtractOuterTriangle(std::list<_fw_vec>& directions, std::vector<MhTriangle*>& out) {
  MhTopTriangleExtractor extractor(m_mesh);
  extractor.SetOptionExtractBottomTriangle(m_captureBack);

  MhIdSet<MhTriangle> outer;
  std::vector<MhTriangle*> visible;
  for (const Vec3& direction : directions) {
    extractor.ExtractTopTriangle(direction.data());
    extractor.GetVisibleTriangle(visible);
    outer.insert(visible.begin(), visible.end());
  }
  out.assign(outer.begin(), outer.end());
}
