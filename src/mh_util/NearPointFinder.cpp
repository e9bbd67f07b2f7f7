#include <cmath>

#include "foundation/TbuException.h"
#include "mh_util/MhNearPointFinder.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_util/MhNearPointFinder");

/// The line by which the log names a search for more points than there are.
constexpr int kTooFewPointsLine = 38;

}  // namespace

MhNearPointFinder::MhNearPointFinder(std::size_t count, const float* xyz) {
  if (xyz == nullptr) return;
  m_tree.Reserve(count);
  for (std::size_t i = 0; i < count; ++i) m_tree.Add(Vec3::From(xyz + 3 * i), i);
  m_tree.Build();
}

bool MhNearPointFinder::FindNearVertices(const float* point, long count, std::size_t* indices,
                                         double* distances) const {
  if (point == nullptr || indices == nullptr || count < 0) return false;

  const std::vector<mhns::KdTree::Neighbour> found = m_tree.SearchNearest(Vec3::From(point), count);
  if (!kLog.Assert(std::ssize(found) == count, kTooFewPointsLine)) return false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    indices[i] = found[i].record.index;
    if (distances != nullptr) distances[i] = std::sqrt(found[i].squaredDistance);
  }
  return true;
}

bool MhNearPointFinder::FindNearVerticesByDistance(const Vec3& point, double radius,
                                                   std::vector<std::size_t>* indices) const {
  if (indices == nullptr) return false;
  indices->clear();
  try {
    for (const mhns::KdTree::Record& record : m_tree.SearchInRadius(point, radius)) indices->push_back(record.index);
    return true;
  } catch (...) {
    tbx::TbuErrorLog::PushCurrentException("MhNearPointFinder::FindNearVerticesByDistance");
    return false;
  }
}
