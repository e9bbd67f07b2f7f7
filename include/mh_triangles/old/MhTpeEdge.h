#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhTpeTriangle.h"

/// An edge in the view plane of MhTopTriangleExtractor. End 0 is the lower one.
class MH_API MhTpeEdge {
 public:
  /// Bits of Flag(). Each says why TemporaryX() holds the position on the scan line.
  enum : std::uint32_t { kJustEntered = 1, kCrossing = 4, kSampled = 8 };

  /// The number is not kept: a record goes by the id of its edge.
  explicit MhTpeEdge(const unsigned long long& /*number*/) {}
  /// The copy has no triangles and is disabled.
  MhTpeEdge(const MhTpeEdge& other);
  MhTpeEdge& operator=(const MhTpeEdge&) = delete;

  void SetEdgeOfMultiTriangle(const MhEdge* const& e, const double* direction);
  const MhEdge* GetEdgeOfMultiTriangle() const;
  std::uint64_t GetId() const { return kLog.Assert(m_edge) ? m_edge->GetId() : 0; }

  const double& x(int i) const { return m_x[EndIndex(i)]; }
  const double& y(int i) const { return m_y[EndIndex(i)]; }
  const double& left() const { return x(m_leftEnd); }
  const double& right() const { return x(1 - m_leftEnd); }
  /// Where the line of the edge is at height `y`.
  double CalcX(const double& y) const { return ((m_y[1] - y) * m_x[0] + (y - m_y[0]) * m_x[1]) / (m_y[1] - m_y[0]); }
  bool HaveCalculatedX() const { return (m_flag & (kJustEntered | kCrossing | kSampled)) != 0; }
  double GetXonY(const double& y) const { return HaveCalculatedX() ? m_temporaryX : CalcX(y); }

  std::uint32_t& Flag() { return m_flag; }
  const std::uint32_t& Flag() const { return m_flag; }
  /// dx/dy.
  double& Slope() { return m_slope; }
  const double& Slope() const { return m_slope; }
  double& TemporaryX() { return m_temporaryX; }
  const double& TemporaryX() const { return m_temporaryX; }

  /// False for an edge that lies along the scan line.
  bool IsEnabled() const { return m_enabled; }
  /// A pseudo edge divides spans, but no triangle begins or ends at it.
  bool IsPseudo() const { return m_pseudo; }
  void SetPseudo(bool pseudo) { m_pseudo = pseudo; }
  /// Whether it is in the active edge table, that is, cuts the scan line.
  bool IsInAET() const { return m_inAET; }
  void SetInAET(bool inAET) { m_inAET = inAET; }

  void PushAdjacentTpeTriangle(MhTpeTriangle* t) { m_adjacent.push_back(t); }
  const std::vector<MhTpeTriangle*>& adjacent() const { return m_adjacent; }
  MhTpeTriangle** begin_adjacent() { return m_adjacent.data(); }
  MhTpeTriangle** end_adjacent() { return m_adjacent.data() + m_adjacent.size(); }
  MhTpeTriangle* const* begin_adjacent() const { return m_adjacent.data(); }
  MhTpeTriangle* const* end_adjacent() const { return m_adjacent.data() + m_adjacent.size(); }

 private:
  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhTpeEdge"};

  static int EndIndex(int i) { return kLog.Assert(i == 0 || i == 1) ? i : 0; }

  const MhEdge* m_edge = nullptr;
  std::vector<MhTpeTriangle*> m_adjacent;
  bool m_enabled = false;
  bool m_pseudo = false;
  bool m_inAET = false;
  std::array<double, 2> m_x{};
  std::array<double, 2> m_y{};
  int m_leftEnd = -1;
  std::uint32_t m_flag = ~std::uint32_t{0};
  double m_slope = -kMhTpeUnset;
  double m_temporaryX = -kMhTpeUnset;
};
