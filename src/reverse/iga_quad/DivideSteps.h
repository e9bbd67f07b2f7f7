#pragma once

// A step of the shell division by a plane: joining the faces back across the cuts that are not kept.

#include <vector>

#include "kernel/Handles.h"

namespace mhns::iga_quad {

/// Marks the edges, then joins the two faces on either side of the first marked edge, one edge a pass and at most as
/// many passes as there are edges, until none is marked. An edge that cannot be joined across (another number of
/// faces than two, or faces the kernel will not merge) is unmarked and stays, so that the later edges are still met.
/// @param parameter1, parameter2 the kernel's merge test: distance, and angle in degrees between the normals.
/// @return 0; 21 to 27 when the mark cannot be made or read, or a test or a merge fails (the error stack is kept).
long st_JoinAcrossMarkedEdges(_YX_BODY* body, const std::vector<_YX_EDGE*>& removal, double parameter1,
                              double parameter2);

}  // namespace mhns::iga_quad
