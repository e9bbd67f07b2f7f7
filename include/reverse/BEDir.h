#pragma once

#include "mh_export.h"

class MhwReverseData;

/// A boundary edge and the direction in which a loop uses it: 1 along the edge, another value against it.
class MH_API BEDir {
 public:
  BEDir() = default;
  BEDir(long boundaryEdgeId, long direction) : m_iBEID(boundaryEdgeId), m_iDir(direction) {}

  long GetBEID() const { return m_iBEID; }
  long GetDir() const { return m_iDir; }
  /// The boundary vertex where the use starts, and where it ends.
  long GetStartBVID(const MhwReverseData& data) const;
  long GetEndBVID(const MhwReverseData& data) const;

  /// By edge, then direction.
  bool operator<(const BEDir& other) const {
    return m_iBEID != other.m_iBEID ? m_iBEID < other.m_iBEID : m_iDir < other.m_iDir;
  }
  bool operator==(const BEDir&) const = default;

 private:
  long m_iBEID = -1;
  long m_iDir = 1;
};
