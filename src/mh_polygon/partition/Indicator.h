#pragma once

// Reading an indicator, for all that divides a mesh by one.

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/partition/PartitionLog.h"

namespace mhns {

/// A NaN is no value: it has no place in the order that keeps walks along the indicator from circling.
inline std::optional<float> IndicatorAt(const MhwVertexP& vertex, unsigned long slot) {
  float value = 0;
  if (!ReadWorkData(vertex, slot, &value) || std::isnan(value)) return std::nullopt;
  return value;
}

/// How much the indicator rises along an edge, and the index of that edge.
using Slope = std::pair<float, int>;

/// The slopes away from a vertex of the given value, in fan order. Edges that are level, or whose far end has no value,
/// are left out. @return false, after a soft assertion, when the fan cannot be walked.
bool CollectSlopes(const MhwVertexP& vertex, float value, unsigned long slot, std::vector<Slope>& slopes);

/// @return false, after a soft assertion, when the slot does not take the value.
template <class Handle, class T>
bool WriteValue(const Handle& element, unsigned long slot, T value) {
  return kPartitionLog.Assert(WriteWorkData(element, slot, &value));
}

template <class Elements, class T>
bool FillSlot(const Elements& elements, unsigned long slot, T value) {
  for (const auto element : elements) {
    if (!WriteValue(element, slot, value)) return false;
  }
  return true;
}

}  // namespace mhns
