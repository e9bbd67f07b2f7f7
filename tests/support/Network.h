#pragma once

// A check of the boundary-edge network of a reverse model, to run after every operation that edits it.

#include <string>
#include <vector>

class MhwReverseData;

namespace mhtest {

/// What is wrong with the network, one line each; empty when it is sound:
/// - every end of a live edge names a live vertex whose around list holds the edge once for each such end, and every
///   id in a live vertex's around list names a live edge with that many ends there;
/// - interference is symmetric, and no interference set, around list, fillet, vertex blend, base region or border
///   edge names an edge that is out of use or out of range;
/// - every kernel edge of a live edge still exists, and a live edge with a polyline has its triangles indexed while an
///   edge out of use has none.
std::vector<std::string> NetworkFaults(const MhwReverseData& model);

}  // namespace mhtest

/// Fails the test, listing the faults, when the network is not sound.
#define EXPECT_NETWORK_SOUND(model)                                              \
  do {                                                                           \
    const std::vector<std::string> networkFaults = mhtest::NetworkFaults(model); \
    EXPECT_TRUE(networkFaults.empty()) << [&] {                                  \
      std::string lines;                                                         \
      for (const std::string& fault : networkFaults) lines += fault + "\n";      \
      return lines;                                                              \
    }();                                                                         \
  } while (false)
