#pragma once

// What the checks of MhPDQ find. A record names elements and owns none: after an edit they may be gone.

#include <compare>
#include <deque>
#include <utility>
#include <vector>

#include "mh_polygon/MhConnectedComponent.h"
#include "mh_polygon/MhwVertexP.h"

// ---- One element ----

struct MhErrorSingularVertex {
  MhwVertexP vertex;
};

struct MhErrorSliverTriangle {
  MhwTriangleP triangle;
  auto operator<=>(const MhErrorSliverTriangle&) const = default;
};

struct MhErrorLongEdge {
  MhwEdgeP edge;
  auto operator<=>(const MhErrorLongEdge&) const = default;
};

struct MhErrorShortEdge {
  MhwEdgeP edge;
  auto operator<=>(const MhErrorShortEdge&) const = default;
};

/// An edge whose two triangles are folded onto each other.
struct MhErrorLamina {
  MhwEdgeP edge;
};

struct MhErrorOverhang {
  MhwTriangleP triangle;
};

struct MhErrorDegeneratedTriangle {
  MhwTriangleP triangle;
};

// ---- Edges that hang together ----

struct MhErrorFreeEdge {
  std::vector<MhwEdgeP> edges;  ///< In the order of the chain.
  bool isLoop = false;
};

struct MhErrorComplexEdge {
  std::vector<MhwEdgeP> edges;
};

struct MhErrorInconsistentNormal {
  std::vector<MhwEdgeP> edges;
};

struct MhErrorSharpEdge {
  std::vector<MhwEdgeP> edges;
};

// ---- Triangles that lie on or cross each other ----

struct MhErrorDuplicatedTriangle {
  std::vector<MhwTriangleP> triangles;
};

struct MhErrorOverlappedTriangle {
  std::vector<MhwTriangleP> triangles;
};

struct MhErrorIntersection {
  std::vector<std::pair<MhwTriangleP, MhwTriangleP>> pairs;
};

// ---- Whole shells ----

/// A shell, with the measure that the check compared.
template <double (MhConnectedComponent::*Measure)() const>
struct MhShellError {
  MhShellError(tbx::TbmTriangleSet* container, std::deque<int> triangles, double value)
      : container(container), triangles(std::move(triangles)), value(value) {}
  explicit MhShellError(const MhConnectedComponent* shell)
      : MhShellError(shell->GetMultiTriangle(), shell->triangles(), (shell->*Measure)()) {}

  tbx::TbmTriangleSet* container;
  std::deque<int> triangles;
  double value;
};

struct MhErrorTinyVolume : MhShellError<&MhConnectedComponent::GetVolume> {
  using MhShellError::MhShellError;
};

struct MhErrorTinyShell : MhShellError<&MhConnectedComponent::GetArea> {
  using MhShellError::MhShellError;
};

struct MhErrorCavity : MhShellError<&MhConnectedComponent::GetVolume> {
  using MhShellError::MhShellError;
};

// ---- Areas of a shell ----

struct MhAreaError {
  MhAreaError(tbx::TbmTriangleSet* container, std::vector<int> triangles)
      : container(container), triangles(std::move(triangles)) {}

  tbx::TbmTriangleSet* container;
  std::vector<int> triangles;
};

struct MhErrorTunnel : MhAreaError {
  using MhAreaError::MhAreaError;
};

struct MhErrorHandle : MhAreaError {
  using MhAreaError::MhAreaError;
};

struct MhErrorFoldedArea : MhAreaError {
  using MhAreaError::MhAreaError;
};
