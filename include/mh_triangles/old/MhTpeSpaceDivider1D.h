#pragma once

#include <algorithm>
#include <array>
#include <list>

#include "mh_triangles/old/MhTpeEdge.h"

/// Cuts the view into N upright strips. An edge is filed in every strip that one of its triangles reaches, so a strip
/// has all the edges of the triangles in it.
template <int N>
class MhTpeSpaceDivider1D {
 public:
  using iterator = MhIdSet<MhTpeEdge>::const_iterator;

  void Init(std::list<MhTpeEdge*>& edges) {
    PlaceBorders(edges);
    for (MhTpeEdge* edge : edges) {
      int first = N;
      int last = -1;
      for (const MhTpeTriangle* triangle : edge->adjacent()) {
        first = std::min(first, StripAt(triangle->GetMinX()));
        last = std::max(last, StripAt(triangle->GetMaxX()));
      }
      for (int i = first; i <= last; ++i) m_strips[i].insert(m_strips[i].end(), edge);
    }
  }

  /// Strip i lies between borders i and i + 1.
  double GetBorder(int i) const { return m_borders[Checked(i, N)]; }
  iterator begin(int i) const { return m_strips[Checked(i, N - 1)].begin(); }
  iterator end(int i) const { return m_strips[Checked(i, N - 1)].end(); }

  void Clear(int i) {
    if (kLog.Assert(0 <= i && i < N)) m_strips[i].clear();
  }
  void ClearAll() {
    for (MhIdSet<MhTpeEdge>& strip : m_strips) strip.clear();
  }

 private:
  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhTpeSpaceDivider1D"};

  static int Checked(int i, int last) { return kLog.Assert(0 <= i && i <= last) ? i : 0; }

  void PlaceBorders(const std::list<MhTpeEdge*>& edges) {
    constexpr double kMargin = 0.01;
    double low = kMhTpeUnset;
    double high = -kMhTpeUnset;
    for (const MhTpeEdge* edge : edges) {
      low = std::min(low, edge->left());
      high = std::max(high, edge->right());
    }
    low -= kMargin;
    high += kMargin;
    for (int i = 0; i <= N; ++i) m_borders[i] = i * (high - low) / N + low;
  }

  /// Found among the borders themselves: a division could round to the other side of one, and the sweep would then
  /// enter a triangle that it has no edge to leave by.
  int StripAt(double x) const {
    const auto innerBorders = m_borders.begin() + 1;
    return static_cast<int>(std::upper_bound(innerBorders, m_borders.end() - 1, x) - innerBorders);
  }

  std::array<double, N + 1> m_borders{};
  std::array<MhIdSet<MhTpeEdge>, N> m_strips;
};
