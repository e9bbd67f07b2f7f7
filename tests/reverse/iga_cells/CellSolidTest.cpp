#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaLSFileWriter.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/VolumeCells.h"

namespace {

using CellSolid = mhtest::BrepTest;

struct SolidCounts {
  long volumes = 0, shells = 0, faces = 0, edges = 0, vertices = 0;
};

SolidCounts CountsOf(_YX_BODY* body) {
  SolidCounts counts;
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_VOLUME, &counts.volumes, nullptr), 0);
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_EDGE, &counts.edges, nullptr), 0);
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_VERTEX, &counts.vertices, nullptr), 0);
  KernelArray<_YX_FACE*> faces;
  EXPECT_EQ(yx_GetAllFaceInBody(body, faces.countOut(), faces.out()), 0);
  counts.faces = faces.size();
  std::set<_YX_SHELL*> shells;
  for (_YX_FACE* face : faces) {
    KernelArray<_YX_SHELL*> faceShells;
    EXPECT_EQ(yx_GetFaceRelatedShell(face, faceShells.countOut(), faceShells.out()), 0);
    EXPECT_EQ(faceShells.size(), 1u);
    shells.insert(faceShells.begin(), faceShells.end());
  }
  counts.shells = static_cast<long>(shells.size());
  return counts;
}

/// Every loop closes through its vertices, every edge has two uses in opposite directions, its vertices lie at the
/// ends of its curve, and every face's normal points away from the centre of its cell.
void ExpectClosedShells(_YX_BODY* body, const std::vector<Vec3>& cellCentres) {
  KernelArray<_YX_FACE*> faces;
  ASSERT_EQ(yx_GetAllFaceInBody(body, faces.countOut(), faces.out()), 0);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    KernelArray<_YX_LOOP*> loops;
    ASSERT_EQ(yx_GetFaceAllLoop(faces[f], loops.countOut(), loops.out()), 0);
    ASSERT_EQ(loops.size(), 1u);
    KernelArray<_YX_UVC*> uses;
    ASSERT_EQ(yx_GetLoopAllUVc(loops[0], uses.countOut(), uses.out()), 0);
    ASSERT_EQ(uses.size(), 4u);
    std::vector<_YX_VERTEX*> from, to;
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      long direction = 0;
      ASSERT_EQ(yx_GetUvcEdge(use, &edge), 0);
      ASSERT_EQ(yx_GetUvcDirectionFlag(use, &direction), 0);
      _YX_VERTEX *start = nullptr, *end = nullptr;
      ASSERT_EQ(yx_GetEdgeVertices(edge, &start, &end), 0);
      from.push_back(direction == YX_DIR_FORWARD ? start : end);
      to.push_back(direction == YX_DIR_FORWARD ? end : start);

      _nw_curv* curve = nullptr;
      ASSERT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
      Vec3 startPoint, endPoint, curveStart, curveEnd;
      yx_GetVertexGeometry(start, startPoint);
      yx_GetVertexGeometry(end, endPoint);
      ASSERT_EQ(gm_GetNbcTerminals(kKernelTolerances.data(), curve, 0, curveStart, curveEnd, nullptr, nullptr), 0);
      EXPECT_TRUE(mhtest::IsNear(startPoint, curveStart, 1e-9));
      EXPECT_TRUE(mhtest::IsNear(endPoint, curveEnd, 1e-9));

      KernelArray<_YX_UVC*> edgeUses;
      ASSERT_EQ(yx_GetEdgeAllUvc(edge, edgeUses.countOut(), edgeUses.out()), 0);
      ASSERT_EQ(edgeUses.size(), 2u);
      long first = 0, second = 0;
      yx_GetUvcDirectionFlag(edgeUses[0], &first);
      yx_GetUvcDirectionFlag(edgeUses[1], &second);
      EXPECT_EQ(first, -second);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(to[k], from[(k + 1) % 4]) << f << " " << k;

    _nf_surf* surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[f], &surface), 0);
    const Vec3 middle = surface->PointAt({0.5, 0.5});
    EXPECT_GT(Dot(surface->NormalAt({0.5, 0.5}), middle - cellCentres[f / 6]), 0.0) << f;
  }
}

TEST_F(CellSolid, OneCellIsOneClosedShell) {
  _nv_volume cell = mhtest::BoxCell({0, 0, 0}, {2, 1, 3}, {4, 3, 2}, {5, 3, 2});
  _YX_BODY* body = nullptr;
  ASSERT_EQ(IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs({&cell}, &body), 0);
  ASSERT_NE(body, nullptr);
  const SolidCounts counts = CountsOf(body);
  EXPECT_EQ(counts.volumes, 1);
  EXPECT_EQ(counts.shells, 1);
  EXPECT_EQ(counts.faces, 6);
  EXPECT_EQ(counts.edges, 12);
  EXPECT_EQ(counts.vertices, 8);
  ExpectClosedShells(body, {{1, 0.5, 1.5}});
}

TEST_F(CellSolid, TouchingCellsShareNothing) {
  _nv_volume first = mhtest::BoxCell({0, 0, 0}, {1, 1, 1});
  _nv_volume second = mhtest::BoxCell({0, 0, 1}, {1, 1, 2});
  _YX_BODY* body = nullptr;
  ASSERT_EQ(IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs({&first, &second}, &body), 0);
  const SolidCounts counts = CountsOf(body);
  EXPECT_EQ(counts.volumes, 1);
  EXPECT_EQ(counts.shells, 2);
  EXPECT_EQ(counts.faces, 12);
  EXPECT_EQ(counts.edges, 24);
  EXPECT_EQ(counts.vertices, 16);
  ExpectClosedShells(body, {{0.5, 0.5, 0.5}, {0.5, 0.5, 1.5}});
}

/// A face on the square [0, 10]^2 of the plane z = 0 whose surface is a uniform bicubic of 4 x 4 control points.
_YX_FACE* BicubicSquareFace() {
  const nurbs::Basis basis = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) net.push_back(nurbs::Weighted::From({10.0 * i / 3, 10.0 * j / 3, 0}));
  }
  return mhtest::NewFace({basis, basis, net}, {mhtest::NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})});
}

// A base face swept along a rail of two edges gives two cells on one face: a solid of two closed shells, and a volume
// file whose nodes are the control points of both less the 16 they share.
TEST_F(CellSolid, TwoCellsFromATwoEdgeRail) {
  _YX_FACE* base = BicubicSquareFace();
  _YX_VERTEX* middle = mhtest::NewVertex({0, 0, 10});
  const std::vector<_YX_EDGE*> rail = {mhtest::NewLine(mhtest::NewVertex({0, 0, 0}), middle),
                                       mhtest::NewLine(middle, mhtest::NewVertex({0, 0, 20}))};
  std::vector<_nv_volume*> cells;
  ASSERT_EQ(IgaVolumeNurbsUtil::CreateSweptVolumeNurbs(10, false, false, {base}, rail, &cells, 0, ""), 0);
  ASSERT_EQ(cells.size(), 2u);
  long controlPoints = 0;
  for (const _nv_volume* cell : cells) {
    controlPoints += static_cast<long>(cell->controlPoints().size());
    const mhtest::JacobianRecord jacobian = mhtest::MeasureJacobian(*cell);
    std::printf("least scaled Jacobian %.6f over %ld points\n", jacobian.leastScaled, jacobian.points);
    EXPECT_GT(jacobian.leastDeterminant, 0.0);
  }

  _YX_BODY* body = nullptr;
  ASSERT_EQ(IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs(cells, &body), 0);
  const SolidCounts counts = CountsOf(body);
  EXPECT_EQ(counts.shells, 2);
  EXPECT_EQ(counts.faces, 12);
  EXPECT_EQ(counts.edges, 24);
  EXPECT_EQ(counts.vertices, 16);
  ExpectClosedShells(body, {{5, 5, 5}, {5, 5, 15}});

  const mhtest::ScratchFolder folder;
  IgaLSFileWriter::Option option{};
  option.solidInterpolation = 1;
  option.coordinatePrecision = 6;
  option.mergeTolerance = 1e-6;
  option.partId = 1;
  ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "cells.k", 2, cells.data(), option), 0);
  std::ifstream file(folder / "cells.k");
  std::string line;
  while (std::getline(file, line) && line != "*NODE") {
  }
  EXPECT_EQ(controlPoints, 128);
  long nodes = -1;  // the title line
  while (std::getline(file, line) && line != "*END") ++nodes;
  EXPECT_EQ(nodes, controlPoints - 16);
  for (_nv_volume*& cell : cells) nvFreNbv(&cell);
}

TEST_F(CellSolid, EmptyListAndFailure) {
  _YX_BODY* body = nullptr;
  ASSERT_EQ(IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs({}, &body), 0);
  const SolidCounts counts = CountsOf(body);
  EXPECT_EQ(counts.volumes, 1);
  EXPECT_EQ(counts.faces, 0);

  _YX_BODY* untouched = nullptr;
  EXPECT_EQ(IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs({nullptr}, &untouched), 99);
  EXPECT_EQ(untouched, nullptr);
}

}  // namespace
