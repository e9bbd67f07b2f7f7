#pragma once

#include <array>
#include <string>
#include <vector>

#include "kernel/Attributes.h"
#include "vector/Vec3.h"

namespace tbx {
class TbmPolygonSet;
}

namespace mhns {

/// Puts a note into the current body: a text beside a region, with a leader that points at it, and the faces it is
/// about. `Create` makes all its annotations at once, or none.
class MH_API ZarNoteBuilder {
 public:
  explicit ZarNoteBuilder(const std::string& label) : m_label(label) {}
  ZarNoteBuilder(const ZarNoteBuilder&) = default;
  ZarNoteBuilder& operator=(const ZarNoteBuilder&) = default;
  virtual ~ZarNoteBuilder() = default;

  /// What the kernel's notes refer to for an element of its B-rep; may be null.
  /// @throws MhException code 4 when the kernel fails.
  static _W3_ELEMENT* GetElementFromBrepElement(void* element);

  /// Each part from 0 to 1.
  void SetColor(double red, double green, double blue, double alpha) { m_color = {red, green, blue, alpha}; }

  /// Points the leader at the centre of the first polygon of the set, and stands the text off along its normal by the
  /// diagonal of the set's box. @return false, with nothing changed, when the set has no first polygon with a corner.
  bool SetLeaderGeometryAndFontSizeByPolygonSet(const tbx::TbmPolygonSet* polygons);
  /// Makes the text `factor` times the length of the leader high, and at least 0.01.
  bool SetTextFontSizeByLeaderGeometry(double factor);
  /// Both, the text a tenth of the leader high.
  void SetGeometryByPolygonSet(const tbx::TbmPolygonSet* polygons);

  /// The elements that the note is about. Callers append to it.
  std::vector<_W3_ELEMENT*>& relatedElements() { return m_relatedElements; }

  const Vec3& notePosition() const { return m_notePosition; }
  const Vec3& leaderAnchor() const { return m_leaderAnchor; }
  /// 0 or less leaves the kernel's own height.
  double fontSize() const { return m_fontSize; }

  /// @return the note, or null after a failure, which is logged and leaves no annotation behind.
  _YX_ATTR* Create() const;

 private:
  std::string m_label;
  Vec3 m_notePosition = {};
  Vec3 m_leaderAnchor = {};
  double m_fontSize = -1;
  std::array<double, 4> m_color = {0, 0, 0, 1};
  std::vector<_W3_ELEMENT*> m_relatedElements;
};

/// Zeros, which it also returns.
MH_API Vec3& g_MakeZeroVector3D(Vec3& vector);
/// The first three components of the product of a 4 x 4 matrix, row by row, with a column of four.
MH_API Vec3& g_TransformPointByMatrix4(Vec3& point, const double* matrix, const double* vector);

}  // namespace mhns
