#include <cmath>
#include <cstdio>
#include <memory>

#include "mh_util/MhReport.h"
#include "reverse/MhImageWarp.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhImageWarp");

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

/// Where the rigid motion that fits the weighted pairs best takes `node`. Where the pairs fix no rotation, the motion
/// is the translation of their centroids.
_fw_vec2 st_RigidImage(const _fw_vec2& node, const std::vector<_fw_vec2>& sources, const std::vector<_fw_vec2>& targets,
                       const std::vector<double>& weights) {
  double total = 0.0;
  _fw_vec2 sourceCentre{0, 0}, targetCentre{0, 0};
  for (std::size_t k = 0; k < weights.size(); ++k) {
    total += weights[k];
    sourceCentre += weights[k] * sources[k];
    targetCentre += weights[k] * targets[k];
  }
  sourceCentre = sourceCentre / total;
  targetCentre = targetCentre / total;

  double a = 0.0, b = 0.0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    const _fw_vec2 p = sources[k] - sourceCentre, q = targets[k] - targetCentre;
    a += weights[k] * (q.x * p.x + q.y * p.y);
    b += weights[k] * (q.y * p.x - q.x * p.y);
  }
  const double mu = std::hypot(a, b);
  const _fw_vec2 r = node - sourceCentre;
  if (!(mu > 0.0) || !std::isfinite(mu)) return targetCentre + r;

  _fw_vec2 image = targetCentre;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    const _fw_vec2 p = sources[k] - sourceCentre;
    const double c = p.x * r.x + p.y * r.y, s = p.x * r.y - p.y * r.x;
    const double share = weights[k] / mu;
    image.x += share * (c * targets[k].x - s * targets[k].y);
    image.y += share * (c * targets[k].y + s * targets[k].x);
  }
  return image;
}

}  // namespace

long MhImageWarp::SetGridTransform(long nx, long ny, const double* box, const std::vector<_fw_vec2>& sources,
                                   const std::vector<_fw_vec2>& targets) {
  return kLog.Guarded("MhImageWarp::SetGridTransform", 99L, [&] {
    // One node in a direction leaves its spacing undefined.
    if (nx < 2 || ny < 2) return 1L;
    if (!kLog.Assert(box != nullptr) || !(box[0] < kInfinity)) return 2L;
    if (sources.size() != targets.size()) return 3L;

    m_nx = nx;
    m_ny = ny;
    m_dXMin = box[0];
    m_dYMin = box[1];
    m_dXMax = box[2];
    m_dYMax = box[3];
    m_nControl = static_cast<long>(sources.size());
    m_vzSource = sources;
    m_vzTarget = targets;
    m_vdDX.assign(static_cast<std::size_t>(nx * ny), 0.0);
    m_vdDY.assign(static_cast<std::size_t>(nx * ny), 0.0);
    m_bValid = true;
    for (long i = 0; i < nx; ++i) {
      for (long j = 0; j < ny; ++j) {
        if (SetGridTransformOne(i, j) != 0) {
          m_bValid = false;
          return 10L;
        }
      }
    }
    return 0L;
  });
}

long MhImageWarp::SetGridTransformOne(long i, long j) {
  return kLog.Guarded("MhImageWarp::SetGridTransformOne", 99L, [&] {
    const _fw_vec2 node = GetGridPoint(i, j);
    const std::size_t at = static_cast<std::size_t>(j * m_nx + i);
    _fw_vec2 image = node;
    if (m_nControl == 1) {
      // A single pair fixes no rotation: the grid moves by its translation.
      image = node + (m_vzTarget[0] - m_vzSource[0]);
    } else if (m_nControl > 1) {
      std::vector<double> weights(static_cast<std::size_t>(m_nControl));
      bool snapped = false;
      for (std::size_t k = 0; k < weights.size() && !snapped; ++k) {
        const _fw_vec2 offset = node - m_vzSource[k];
        const double distance = std::hypot(offset.x, offset.y);
        if (distance < m_dSnapRadius) {
          image = m_vzTarget[k];
          snapped = true;
        } else {
          weights[k] =
              std::abs(m_dAlpha - 1.0) < 1e-10 ? 1.0 / (distance * distance) : std::pow(distance, -2.0 * m_dAlpha);
        }
      }
      if (!snapped) image = st_RigidImage(node, m_vzSource, m_vzTarget, weights);
    }
    m_vdDX[at] = image.x - node.x;
    m_vdDY[at] = image.y - node.y;
    return 0L;
  });
}

long MhImageWarp::Morph(const double* point, double* image) const {
  return kLog.Guarded("MhImageWarp::Morph", 99L, [&] {
    const double hx = (m_dXMax - m_dXMin) / static_cast<double>(m_nx - 1);
    const double hy = (m_dYMax - m_dYMin) / static_cast<double>(m_ny - 1);
    // The cell, with the border cells continued beyond the box.
    const auto cell = [](double offset, double spacing, long count) {
      const double position = offset / spacing;
      long index = std::isfinite(position) && std::abs(position) < 1e9 ? static_cast<long>(position) : 0L;
      if (index > count - 2) index = count - 2;
      if (index < 0) index = 0;
      return index;
    };
    const long i = cell(point[0] - m_dXMin, hx, m_nx), j = cell(point[1] - m_dYMin, hy, m_ny);
    const double s = (point[0] - m_dXMin - static_cast<double>(i) * hx) / hx;
    const double t = (point[1] - m_dYMin - static_cast<double>(j) * hy) / hy;
    const _fw_vec2 p00 = DisplacedNode(i, j), p10 = DisplacedNode(i + 1, j), p01 = DisplacedNode(i, j + 1),
                   p11 = DisplacedNode(i + 1, j + 1);
    for (std::size_t axis = 0; axis < 2; ++axis) {
      image[axis] =
          (1 - t) * (1 - s) * p00[axis] + (1 - t) * s * p10[axis] + (1 - s) * t * p01[axis] + s * t * p11[axis];
    }
    return 0L;
  });
}

bool MhImageWarp::HasNode(long i, long j) const {
  const bool valid = kLog.Assert(m_bValid), inside = kLog.Assert(0 <= i && i <= m_nx - 1 && 0 <= j && j <= m_ny - 1);
  return valid && inside;
}

_fw_vec2 MhImageWarp::GetGridPoint(long i, long j) const {
  (void)HasNode(i, j);
  const auto at = [](double low, double high, long index, long count) {
    if (count < 2) return low;
    const double fraction = static_cast<double>(index) / static_cast<double>(count - 1);
    return (1 - fraction) * low + fraction * high;
  };
  return {at(m_dXMin, m_dXMax, i, m_nx), at(m_dYMin, m_dYMax, j, m_ny)};
}

double MhImageWarp::GetDX(long i, long j) const {
  return HasNode(i, j) ? m_vdDX[static_cast<std::size_t>(j * m_nx + i)] : 0.0;
}

double MhImageWarp::GetDY(long i, long j) const {
  return HasNode(i, j) ? m_vdDY[static_cast<std::size_t>(j * m_nx + i)] : 0.0;
}

_fw_vec2 MhImageWarp::DisplacedNode(long i, long j) const {
  return GetGridPoint(i, j) + _fw_vec2{GetDX(i, j), GetDY(i, j)};
}

void MhImageWarp::WriteConstraints(const char* path) const {
  const File file(std::fopen(path, "w"));
  if (!file) return;
  for (std::size_t k = 0; k < m_vzSource.size(); ++k) {
    std::fprintf(file.get(), "%lf %lf 0.0 0 0 255\n", m_vzSource[k].x, m_vzSource[k].y);
    std::fprintf(file.get(), "%lf %lf 0.0 255 0 0\n", m_vzTarget[k].x, m_vzTarget[k].y);
  }
}

void MhImageWarp::WriteLattice(const char* path) const {
  const File file(std::fopen(path, "w"));
  if (!file || !m_bValid) return;
  const auto line = [&](long count, auto node) {
    std::fprintf(file.get(), "#\n");
    for (long k = 0; k < count; ++k) {
      const _fw_vec2 p = node(k);
      std::fprintf(file.get(), "%lf %lf 0.0\n", p.x, p.y);
    }
  };
  for (long j = 0; j < m_ny; ++j) line(m_nx, [&](long i) { return DisplacedNode(i, j); });
  for (long i = 0; i < m_nx; ++i) line(m_ny, [&](long j) { return DisplacedNode(i, j); });
}
