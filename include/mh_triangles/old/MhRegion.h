#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhMultiTriangle.h"

class MhMultiRegion;

/// Whether a region is the wall of a casting void ("tyusu").
enum TYUSU_TYPE : std::int32_t {
  TYUSU_NONE = 0,  ///< Not judged.
  TYUSU_BLOWHOLE = 1,
  TYUSU_NOT_BLOWHOLE = 2,
  TYUSU_SMALL_BLOWHOLE = 3,  ///< A void that the volume filter has set aside.
};

/// A patch of the triangles of a MhMultiTriangle, with a proxy plane that stands for it.
/// A MhMultiRegion creates, fills and owns it. The triangles must stay in the mesh as long as they are members.
class MH_API MhRegion {
 public:
  using iterator = MhIdSet<MhTriangle>::const_iterator;

  MhRegion& operator=(const MhRegion&) = delete;

  std::uint64_t GetId() const { return m_id; }
  TYUSU_TYPE GetTyusuType() const { return m_type; }
  void SetTyusuType(TYUSU_TYPE type) { m_type = type; }

  // ---- Members, by id

  iterator begin() const { return m_triangles.begin(); }
  iterator end() const { return m_triangles.end(); }
  iterator find(MhTriangle* const& t) const { return m_triangles.find(t); }
  bool contains(const MhTriangle* t) const { return m_triangles.contains(t); }
  std::size_t size() const { return m_triangles.size(); }
  bool empty() const { return m_triangles.empty(); }
  double GetRegionArea() const { return m_area; }

  MhTriangle* GetTriangleSeed() const { return m_seed; }
  void SetTriangleSeed(MhTriangle* seed) { m_seed = seed; }
  /// Makes GetNearestToProxy the seed. Always true.
  bool ResetSeedFromProxy();

  // ---- Proxy. It does not follow changes of membership.

  const Vec3& proxyNormal() const { return m_proxy.normal; }
  void GetProxy(double* point, double* normal) const;
  void SetProxy(const double* point, const double* normal);
  /// The normal here is the sum of area times normal over the members.
  void GetProxyUnnormalized(double* point, double* normal) const;
  void SetProxyUnnormalized(const double* point, const double* normal);
  /// Computes the normal from the members and puts the point at the origin. Where the normals cancel it takes the
  /// first one, and without any, +z. Always true.
  bool CalcProxy();
  /// The fourth power of the distance between the unit normals of `t` and the proxy; 0 for a degenerate triangle.
  double GetErrorFromProxy(const MhTriangle* t) const;
  /// The oldest member of least, or greatest, error; null for an empty region.
  MhTriangle* GetNearestToProxy() const;
  MhTriangle* GetFarthestFromProxy() const;
  double GetErrorTotal() const;

  // ---- Topology

  /// Across each side of `t`, the last other member on its edge, or null.
  std::array<MhTriangle*, 3> NeighboursOf(const MhTriangle* t) const;
  /// NeighboursOf, with the number of other sides on each edge, members or not.
  void GetAdjacentTriangle(const MhTriangle* t, MhTriangle** adj, std::size_t* count) const;
  /// The members reached from `t` across edges, by id. The search stops once it has `limit`, or up to two more.
  void GetAllConnectedTriangle(const MhTriangle* t, std::vector<const MhTriangle*>& out, std::size_t limit) const;
  /// The same as a set. Both are empty when `t` is not a member.
  MhIdSet<MhTriangle> ConnectedPart(const MhTriangle* t, std::size_t limit = SIZE_MAX) const;
  void GetAllVertex(std::set<MhVertex*>& out) const;
  /// The border: the edges that exactly one member uses.
  const MhIdSet<MhEdge>& GetAllEdge() const;
  /// After GetAllEdge, hands out one chain of the border per call, with the edges at which it leaves its plane.
  /// @return Whether more chains are left.
  bool SplitBoundary(std::vector<MhEdge*>& chain, std::vector<MhEdge*>& corners) const;
  /// Replaces `out` by the sides of members along `e`.
  void GetHalfEdgeRelated2Region(MhEdge* e, std::vector<MhHalfEdge*>& out) const;
  void GetRegionTriangleVertex(const MhTriangle* t, MhVertex** out) const;
  void GetRegionPoint(const MhVertex* v, double* out) const;

  /// Takes in the triangles across every border edge that is not convex. The region set is not told.
  void ExpandConcaveEdge();
  /// Appends a copy of the members to `dst`, and enters the source of each new triangle in `newToOld`.
  void AddRegionMultiTriangle(MhMultiTriangle& dst, std::map<MhTriangle*, MhTriangle*>& newToOld) const;

  // ---- Tests and measures

  /// Whether the normals of a member and any neighbour differ by between `angle` and 120 degrees.
  bool HasSharpEdge(double angle) const;
  bool HasFreeEdge() const;
  /// Whether some member has no corner on the border.
  bool HasInnerTriangle() const;
  /// Whether some member has no side on the border.
  bool HasInnerTriangle2() const;
  /// Whether some connected part is large, creased and curved enough for the wall of a void.
  bool IsGoodTyusu() const;

  /// The signed volume against the centroid of the first border loop. Without `firstLoopOnly`, each loop in turn
  /// contributes all triangles of the mesh that are connected to it, members or not.
  double GetPseudoVolume(bool firstLoopOnly) const;
  /// The volume of the void once its openings are capped: negative for a bump, the volume of the bounding box when
  /// capping fails. Given the set that holds this region, ten or more triangles that lie behind the caps are first
  /// moved to a new TYUSU_NOT_BLOWHOLE region.
  double GetVolume(MhMultiRegion* regions);
  /// How widely the normals fan out: 0 for a plane or a cylinder, about 0.25 for a hemisphere, towards 1 for a sphere;
  /// -1 when it cannot be measured.
  double GetNormalSpread() const;

 private:
  friend class MhMultiRegion;
  friend class MhPartition;

  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhRegion"};

  struct Proxy {
    Vec3 point{};
    Vec3 normal{};
    Vec3 areaNormal{};
  };

  MhRegion() : MhRegion(nullptr, 0) {}
  MhRegion(const MhMultiTriangle* mesh, std::size_t id) : m_mesh(mesh), m_id(id) {}
  /// A region outside any set, for testing a part of another.
  MhRegion(const MhMultiTriangle* mesh, const MhIdSet<MhTriangle>& members);
  MhRegion(const MhRegion& other) : m_id(other.m_id) { Init(other); }
  ~MhRegion() = default;

  /// Copies everything but the id.
  void Init(const MhRegion& other);
  /// Back to the state of a new region.
  void Clear();
  void insert(MhTriangle* t);
  void erase(iterator it);
  void erase(MhTriangle* t);
  void PrepareRegionEdge() const;
  /// One measurement of the open region; nothing when it has split off a part, and so has to be measured again.
  std::optional<double> MeasureCapped(MhMultiRegion* regions);

  const MhMultiTriangle* m_mesh = nullptr;
  MhTriangle* m_seed = nullptr;
  MhIdSet<MhTriangle> m_triangles;
  Proxy m_proxy;
  mutable MhIdSet<MhEdge> m_border;
  mutable bool m_borderValid = false;
  TYUSU_TYPE m_type = TYUSU_NONE;
  double m_area = 0.0;
  MhIdSet<MhRegion> m_adjacent;  ///< Kept by the region set.
  std::uint64_t m_id;
};
