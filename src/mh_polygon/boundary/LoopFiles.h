#pragma once

// The text files in which the loops and pieces of a boundary simplification are kept.

#include <string>

#include "mh_util/MhText.h"

namespace mhns::boundary {

// The header lines of the main file, in their order.
inline constexpr const char* kEpsLabel = "Eps:";
inline constexpr const char* kMeanEdgeLengthLabel = "MeanEdgeLength:";
inline constexpr const char* kLoopCountLabel = "nLoop:";
inline constexpr const char* kPieceCountLabel = "nSeg:";

/// The file of the points of one loop, beside the main file.
inline std::string LoopPointsPath(const std::string& path, std::size_t loop) {
  return path + Format("_loop_%zu.txt", loop);
}

}  // namespace mhns::boundary
