#include "reverse/ZarNoteBuilder.h"

#include <algorithm>
#include <limits>

#include "foundation/TbmPolygonSet.h"
#include "kernel/Annotations.h"
#include "kernel/Bodies.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog("reverse/ZarNoteBuilder");

constexpr double kMinFontSize = 0.01;
constexpr double kSpacingOfFontSize = 0.1;
constexpr double kFontSizeOfLeader = 0.1;
/// How the kernel draws a note's leader: a polyline that ends in an arrow at the region.
constexpr long kLeaderType = 2;
constexpr long kLeaderAnchorType = 7;

/// The annotations of a note under construction. Those still listed at the end of the scope are deleted.
class st_AutoAnnotationDeleter {
 public:
  explicit st_AutoAnnotationDeleter(_YX_BODY* owner) : m_owner(owner) {
    if (!m_owner) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !upzOwner.pVoid != NULL");
  }
  st_AutoAnnotationDeleter(const st_AutoAnnotationDeleter&) = delete;
  st_AutoAnnotationDeleter& operator=(const st_AutoAnnotationDeleter&) = delete;
  ~st_AutoAnnotationDeleter() {
    for (_YX_ATTR*& annotation : m_made) {
      if (const long code = yx_delatr(&annotation); code != 0) {
        kLog.Clear(MH_LOG_WARNING, "st_AutoAnnotationDeleter::~st_AutoAnnotationDeleter", code, "yx_delatr");
      }
    }
  }

  _YX_ATTR* Make(long kind) {
    _YX_ATTR* annotation = nullptr;
    MH_CHECKED(w3_CreateAnnotation, kind, m_owner, &annotation);
    m_made.push_back(annotation);
    return annotation;
  }

  /// Lets the annotations made so far stay.
  void Release() { m_made.clear(); }

 private:
  _YX_BODY* m_owner;
  std::vector<_YX_ATTR*> m_made;
};

Vec3 st_VertexPoint(const tbx::TbmPolygonSet& polygons, tbx::TbmIndex vertex) {
  Vec3 point;
  polygons.GetVertexCoord(vertex, point.data());
  return point;
}

/// The diagonal of the box round all vertices; 0 for none.
double st_Diagonal(const tbx::TbmPolygonSet* polygons) {
  if (!polygons) return 0;
  std::vector<tbx::TbmIndex> vertices(polygons->GetAllVertexIndex(0, nullptr));
  if (vertices.empty()) return 0;
  polygons->GetAllVertexIndex(vertices.size(), vertices.data());
  constexpr double kHuge = std::numeric_limits<double>::max();
  Vec3 low{kHuge, kHuge, kHuge}, high{-kHuge, -kHuge, -kHuge};
  for (const tbx::TbmIndex vertex : vertices) {
    const Vec3 point = st_VertexPoint(*polygons, vertex);
    low = Vec3{std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
    high = Vec3{std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
  }
  return Length(high - low);
}

/// Up to three corners of the first loop of the first polygon; none when there is no such loop.
std::vector<Vec3> st_FirstCorners(const tbx::TbmPolygonSet* polygons) {
  if (!polygons) return {};
  tbx::TbmIndex polygon = -1, loop = -1;
  if (polygons->GetAllPolygonIndex(1, &polygon) == 0) return {};
  if (polygons->GetAllLoopIndexInPolygon(polygon, 1, &loop) == 0) return {};
  tbx::TbmIndex corners[3] = {-1, -1, -1};
  const std::size_t count = std::min<std::size_t>(polygons->GetAllTVertexIndexInLoop(loop, 3, corners), 3);
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < count; ++i) {
    points.push_back(st_VertexPoint(*polygons, polygons->GetTVertexVertexIndex(corners[i])));
  }
  return points;
}

}  // namespace

_W3_ELEMENT* ZarNoteBuilder::GetElementFromBrepElement(void* element) {
  _W3_ELEMENT* found = nullptr;
  MH_CHECKED(w3_GetElementFromBrepElement, element, 1, &found);
  return found;
}

bool ZarNoteBuilder::SetLeaderGeometryAndFontSizeByPolygonSet(const tbx::TbmPolygonSet* polygons) {
  return kLog.Guarded("ZarNoteBuilder::SetLeaderGeometryAndFontSizeByPolygonSet", false, [&] {
    const double diagonal = st_Diagonal(polygons);
    const std::vector<Vec3> corners = st_FirstCorners(polygons);
    if (corners.empty()) return false;

    Vec3 centre{};
    for (const Vec3& corner : corners) centre += corner;
    centre *= 1.0 / static_cast<double>(corners.size());
    Vec3 normal{0, 0, 1};
    if (corners.size() == 2) normal = corners[1] - corners[0];
    if (corners.size() == 3) normal = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    Vec3 unit;
    normal = hxVecUnt(1e-12, normal, unit) == 0 ? unit : Vec3{0, 0, 1};

    m_leaderAnchor = centre;
    m_notePosition = centre + diagonal * normal;
    return true;
  });
}

bool ZarNoteBuilder::SetTextFontSizeByLeaderGeometry(double factor) {
  return kLog.Guarded("ZarNoteBuilder::SetTextFontSizeByLeaderGeometry", false, [&] {
    m_fontSize = std::max(Distance(m_notePosition, m_leaderAnchor) * factor, kMinFontSize);
    return true;
  });
}

void ZarNoteBuilder::SetGeometryByPolygonSet(const tbx::TbmPolygonSet* polygons) {
  if (SetLeaderGeometryAndFontSizeByPolygonSet(polygons)) SetTextFontSizeByLeaderGeometry(kFontSizeOfLeader);
}

_YX_ATTR* ZarNoteBuilder::Create() const {
  return kLog.Guarded("ZarNoteBuilder::Create", static_cast<_YX_ATTR*>(nullptr), [&] {
    _YX_BODY* body = nullptr;
    MH_CHECKED(yx_GetCurrentBody, &body);
    st_AutoAnnotationDeleter made(body);

    _YX_ATTR* note = made.Make(W3_NOTE);
    MH_CHECKED(w3_SetAnnXYZ, note, m_notePosition);
    MH_CHECKED(w3_SetAnnColor, note, m_color[0], m_color[1], m_color[2], m_color[3]);
    MH_CHECKED(w3_SetAnnVisibleFlag, note, 1);

    _YX_ATTR* plane = made.Make(W3_REF_PLANE);
    MH_CHECKED(w3_SetRefPlaneOrigin, plane, Vec3{0, 0, 0});
    MH_CHECKED(w3_SetRefPlaneU, plane, Vec3{1, 0, 0});
    MH_CHECKED(w3_SetRefPlaneV, plane, Vec3{0, 1, 0});
    MH_CHECKED(w3_SetAnnRefPlane, note, plane);
    double projection[16] = {};
    MH_CHECKED(w3_GetProjectionMatrixOntoRefPlane, plane, projection);

    _YX_ATTR* leader = made.Make(W3_POLYLINE);
    const double anchor[4] = {m_leaderAnchor.x, m_leaderAnchor.y, m_leaderAnchor.z, 1};
    Vec3 anchorOnPlane;
    g_TransformPointByMatrix4(anchorOnPlane, projection, anchor);
    MH_CHECKED(w3_SetPolylinePoints, leader, anchorOnPlane.data(), 3);
    MH_CHECKED(w3_SetAnnType, leader, kLeaderType);
    MH_CHECKED(w3_SetLeaderAnchorType, leader, kLeaderAnchorType);
    MH_CHECKED(w3_SetNoteLeader, note, &leader, 1);

    if (!m_relatedElements.empty()) {
      MH_CHECKED(w3_SetAnnRelElem3, note, m_relatedElements.data(), static_cast<long>(m_relatedElements.size()));
    }

    _YX_ATTR* text = made.Make(W3_TEXT);
    MH_CHECKED(w3_SetTextString, text, m_label.c_str());
    MH_CHECKED(w3_SetAnnColor, text, m_color[0], m_color[1], m_color[2], m_color[3]);
    MH_CHECKED(w3_SetNoteLabelText, note, text);

    if (m_fontSize > 0) {
      _YX_ATTR* property = made.Make(W3_TEXT_PROPERTY);
      MH_CHECKED(w3_SetTextPropFontSize, property, m_fontSize);
      MH_CHECKED(w3_SetTextPropSpacing, property, m_fontSize * kSpacingOfFontSize);
      MH_CHECKED(w3_SetAnnTextProp, note, property);
    }
    made.Release();
    return note;
  });
}

Vec3& g_MakeZeroVector3D(Vec3& vector) { return vector = Vec3{0, 0, 0}; }

Vec3& g_TransformPointByMatrix4(Vec3& point, const double* matrix, const double* vector) {
  double product[4] = {};
  hxMtxPrd(4, 4, 1, matrix, vector, product);
  return point = Vec3{product[0], product[1], product[2]};
}

}  // namespace mhns
