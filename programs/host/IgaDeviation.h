#pragma once

// How far the faces of a prepared body stray from the faces it was prepared from.

#include <functional>
#include <map>
#include <vector>

#include "kernel/Handles.h"
#include "nurbs/Holders.h"
#include "vector/Vec3.h"

namespace host {

/// A face as it was: a copy of its surface and points of the face itself, to measure the new faces against.
struct OldFace {
  tbx::TbmAutoNfSurfPtr surface;
  std::vector<Vec3> points;
  /// Holds the face: the box of its points grown by the chord height, or of its surface's control points.
  Box3 box;
};

/// The faces as they are, by face index; their points those of a tessellation with the given chord height.
std::map<long, OldFace> OldFacesOf(_YX_BODY* body, double chord);

/// How far the faces of the body and the old faces come from each other at most, every way: from a grid of each new
/// surface to the old one of its face, from points of each old face to the new surfaces, which would miss a new
/// surface that covers only part of the face, and from points of each new face to the nearest old face, which alone
/// sees a piece without an old face of its own, as one cut at a T-joint, that sags between its edges.
/// @param origins the face that each piece cut before the layout came from. Pieces cut at a T-joint are in neither
///        map: where such a cut fell on a knot that splits the surface, each piece has its part of the surface, so a
///        point of an old face that none of its own pieces comes near is measured to these pieces as well.
/// @param chord the chord height of the points of the new faces, as that of the old ones.
/// @param poll called now and then, to throw if the measurement is to stop.
double LargestDeviation(_YX_BODY* body, const std::map<long, OldFace>& old, const std::map<long, long>& origins,
                        double chord, const std::function<void()>& poll);

}  // namespace host
