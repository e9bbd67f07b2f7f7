#pragma once

// The angles at which the loop of a face is parted into sides, for those that build on where its corners fall.

namespace mhns {

/// A loop parts into sides where its tangent turns by more than this many degrees, unless a vertex is marked.
inline constexpr double kSideSplitDegrees = 15.0;
/// Two sides meet at a sharp corner where the angle inside the loop between them is below this many degrees.
inline constexpr double kSharpCornerDegrees = 15.0;

}  // namespace mhns
