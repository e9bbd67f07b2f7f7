#pragma once

#include <list>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhMultiTriangle.h"

/// Finds the triangles of a legacy mesh that show from at least one of several directions.
class MH_API MhOuterTriangleExtractor {
 public:
  explicit MhOuterTriangleExtractor(MhMultiTriangle* mesh);
  virtual ~MhOuterTriangleExtractor() = default;

  /// Look from the opposite of each direction as well.
  void SetCaptureBack(bool captureBack) { m_captureBack = captureBack; }
  /// Hosts link against this spelling.
  bool GetCpatureBack() const { return m_captureBack; }

  /// Replaces `out` by the triangles found, in order of id. The directions may have any length.
  void ExtractOuterTriangle(std::list<_fw_vec>& directions, std::vector<MhTriangle*>& out);

 private:
  MhMultiTriangle* m_mesh;
  bool m_captureBack = false;
};
