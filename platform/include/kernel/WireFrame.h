#pragma once

/// @file
/// Tidying isolated edges: those without any use. Other edges and their vertices are never changed.

#include "kernel/Handles.h"

/// The words of `YxWfcOption`. Each but the first switches a step of the cleaning; they run in this order.
enum YX_WFC_WORD : long {
  YX_WFC_MODE = 0,
  YX_WFC_ADD_VERTICES = 1,        ///< Gives open ends a vertex.
  YX_WFC_MERGE_VERTICES = 2,      ///< Merges vertices within the tolerance.
  YX_WFC_FIT_CURVES = 3,          ///< Bends curves onto their vertices.
  YX_WFC_DROP_SHORT_EDGES = 4,    ///< Deletes edges shorter than the tolerance.
  YX_WFC_DROP_LONE_VERTICES = 5,  ///< Deletes vertices without edges.
  YX_WFC_DROP_DUPLICATES = 6,     ///< Of edges with the same ends and course, keeps the oldest.
  YX_WFC_JOIN_TANGENT_EDGES = 7,  ///< Runs `yx_ConnectTangentIsolatedEdges` at every vertex.
};

struct YxWfcOption {
  std::int32_t word[8];
};

/// Records the mode and switches every step on.
MH_API long yx_InitializeWfcOption(long mode, YxWfcOption* option);
/// Cleans the isolated edges of every body.
MH_API long yx_CleanWireFrameInModel(double tolerance, const YxWfcOption* option);

/// Replaces the vertex and its two edges by one new edge, which runs the way the first of them did and joins the
/// attributes of both. Fails unless there are exactly two edges, both isolated, whose tangents differ by no more than
/// model tolerance 3, in degrees. `joined` may be null.
MH_API long yx_ConnectTangentIsolatedEdges(_YX_VERTEX* vertex, long, _YX_EDGE** joined);
