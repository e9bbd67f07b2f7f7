#pragma once

// Bodies of four-sided faces that the tests of this folder share.

#include <map>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"

namespace mhtest {

inline long IndexOf(const void* element) {
  long index = -1;
  EXPECT_EQ(yx_getidx(element, &index), 0);
  return index;
}

/// The segment totals of the four sides of the face's first loop.
inline std::vector<long> SideTotals(_YX_FACE* face, std::map<long, long>& numSeg) {
  _YX_LOOP* loop = nullptr;
  EXPECT_EQ(yx_GetFaceFirstLoop(face, &loop), 0);
  std::vector<ZarEdgeSequence> sides;
  EXPECT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides), 0);
  std::vector<long> totals;
  for (const ZarEdgeSequence& side : sides) {
    long total = 0;
    for (_YX_EDGE* edge : side.EdgeHandles()) total += numSeg[IndexOf(edge)];
    totals.push_back(total);
  }
  return totals;
}

/// A flat sheet of one face 10 x 20 beside two of 10 x 10: the tall face's right side has two edges.
class TJointSheet : public BrepTest {
 protected:
  TJointSheet() {
    _YX_VERTEX* a = NewVertex({0, 0, 0});
    _YX_VERTEX* b = NewVertex({10, 0, 0});
    _YX_VERTEX* c = NewVertex({20, 0, 0});
    _YX_VERTEX* d = NewVertex({20, 10, 0});
    _YX_VERTEX* e = NewVertex({20, 20, 0});
    _YX_VERTEX* f = NewVertex({10, 20, 0});
    _YX_VERTEX* g = NewVertex({0, 20, 0});
    _YX_VERTEX* m = NewVertex({10, 10, 0});
    ab = NewLine(a, b), bc = NewLine(b, c), cd = NewLine(c, d), de = NewLine(d, e), ef = NewLine(e, f);
    fg = NewLine(f, g), ga = NewLine(g, a), bm = NewLine(b, m), mf = NewLine(m, f), md = NewLine(m, d);
    const _nf_surf plane = PlaneThrough({10, 10, 0}, {1, 0, 0}, {0, 1, 0});
    constexpr long kAgainst = YX_DIR_AGAINST;
    tall = NewFace(plane, {{{ab}, {bm}, {mf}, {fg}, {ga}}});
    low = NewFace(plane, {{{bc}, {cd}, {md, kAgainst}, {bm, kAgainst}}});
    high = NewFace(plane, {{{md}, {de}, {ef}, {mf, kAgainst}}});
    faces = {tall, low, high};
  }

  long Init(double width) {
    return IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg(3, faces.data(), width, lengths, numSeg);
  }
  long Adjust(bool increase) {
    return IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg(3, faces.data(), lengths, numSeg, increase, errors);
  }
  long& Count(_YX_EDGE* edge) { return numSeg[IndexOf(edge)]; }
  void ExpectBalanced() {
    for (_YX_FACE* face : faces) {
      const std::vector<long> totals = SideTotals(face, numSeg);
      ASSERT_EQ(totals.size(), 4u);
      EXPECT_EQ(totals[0], totals[2]);
      EXPECT_EQ(totals[1], totals[3]);
    }
  }

  _YX_EDGE *ab, *bc, *cd, *de, *ef, *fg, *ga, *bm, *mf, *md;
  _YX_FACE *tall, *low, *high;
  Faces faces;
  std::map<long, double> lengths;
  std::map<long, long> numSeg;
  std::set<long> errors;
};

}  // namespace mhtest
