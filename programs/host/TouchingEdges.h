#pragma once

// The edges of a body along which two faces touch, laid smooth before its faces are divided.

#include "kernel/Handles.h"

namespace host {

/// Lays smooth the runs of edges along which two faces meet tangentially where the edges wander about the line of
/// contact, as a sphere meets the tube that it ends. Two surfaces that touch meet along a band rather than a line, and
/// an edge traced across it on a scan zigzags from side to side; at its vertices its ends hook, so that the loops of
/// both faces part into sides there and the edges are not joined, and a cut that ends on it meets it at whatever angle
/// its zigzag has there. A run is made of such edges between the same two faces, edge after edge through the vertices
/// where no third edge between those faces meets them. Where a run is longer than its points averaged along it by more
/// than a tenth, each of its edges gets a curve through those averages laid back onto the two surfaces, through its
/// vertices, which stay, and with one direction on either side of each of them. So does a run that closes round, as a
/// rim, and does not wander but turns at a vertex between two of its edges by more than the loops run on through and no
/// more than a hook, as the ends of curves fitted through points faired along a scan do. Other runs, as a fillet's
/// edges, keep their curves. Run it before the pre-processing, which then joins the edges of a run where they are their
/// vertex's only ones.
/// @return how many edges it laid anew.
long SmoothEdgesWhereFacesTouch(_YX_BODY* body);

}  // namespace host
