#pragma once

// The limit surfaces of Loop and modified-Butterfly subdivision over a triangle mesh, evaluated without building the
// refined mesh.

#include <deque>
#include <map>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhwFwd.h"

struct _nw_curv;

/// Evaluates a subdivision surface over a control mesh. A vertex of the mesh refined L times is addressed by the
/// control triangle that holds it, L, and two grid coordinates (k, m) with 0 <= m <= k <= 2^L, whose barycentric
/// weights are (2^L - k, k - m, m) / 2^L on the triangle's corners. Its position is computed on demand from level L - 1
/// and cached.
///
/// The control mesh should be manifold and consistently oriented, and must stay alive and unchanged while the evaluator
/// lives: the cache is keyed by triangle index and never invalidated. Every query writes the cache, so one evaluator
/// serves one thread at a time. Failures are logged and answered with false; nothing throws.
class MH_API MhwSubdivision {
 public:
  enum Scheme {
    kModifiedButterfly = 0,  ///< Interpolates the control vertices.
    kLoop = 1,               ///< Approximates them, with rules for borders, creases and corners.
    kNoSubdivision = 2,      ///< The control triangles themselves; only closest points are served.
  };

  enum CreateCurveResult {
    kCurveConverged = 0,
    kCurveIterationLimit = 1,
  };

  /// The address of a refined vertex.
  class MH_API SdVertex {
   public:
    static constexpr long long kInvalidTriangle = -30001;

    SdVertex() = default;
    SdVertex(long long triangle, int level, int k, int m) : m_triangle(triangle), m_level(level), m_k(k), m_m(m) {}

    long long GetOrgTriangle() const { return m_triangle; }
    void SetOrgTriangle(long long triangle) { m_triangle = triangle; }
    int GetLevel() const { return m_level; }
    int& GetK() { return m_k; }
    int& GetM() { return m_m; }
    int GetK() const { return m_k; }
    int GetM() const { return m_m; }
    bool IsInvalid() const { return m_triangle == kInvalidTriangle; }

    bool operator==(const SdVertex& other) const = default;
    /// By triangle, level, k and m.
    bool operator<(const SdVertex& other) const;

   private:
    long long m_triangle = kInvalidTriangle;
    int m_level = -1;
    int m_k = 0;
    int m_m = 0;
  };

  /// A position in single precision.
  class MH_API SdPoint {
   public:
    SdPoint() = default;
    SdPoint(float x, float y, float z) : m_coordinates{x, y, z} {}

    float& operator[](int i) { return m_coordinates[i]; }
    float operator[](int i) const { return m_coordinates[i]; }
    void Invalidate() { m_coordinates[0] = 1e30f; }
    bool IsInvalid() const { return m_coordinates[0] > 9.9e29f; }
    /// Computed in double.
    double CalcDistanceSquare(const double point[3]) const;

   private:
    float m_coordinates[3] = {0, 0, 0};
  };

  /// The difference of two points, in single precision.
  class MH_API SdVector {
   public:
    SdVector(const SdPoint& from, const SdPoint& to);
    float operator[](int i) const { return m_components[i]; }
    /// Summed in single precision.
    double CalcLengthSquare() const;

   private:
    float m_components[3];
  };

  /// The default border judge knows of no border: only free edges open a fan.
  MhwSubdivision(MhwMultiTriangle& mesh, Scheme scheme);
  /// @param judge marks crease edges and corners; it must outlive the evaluator.
  MhwSubdivision(MhwMultiTriangle& mesh, Scheme scheme, const mhns::JudgeEdgeBorder& judge);
  MhwSubdivision(const MhwSubdivision&) = delete;
  MhwSubdivision& operator=(const MhwSubdivision&) = delete;
  virtual ~MhwSubdivision();

  /// The edge length below which refined triangles count as fine enough for closest points; 0.01 at first.
  void SetResolution(double resolution) { m_resolution = resolution; }
  double GetResolution() const { return m_resolution; }

  /// `base` to the power `exponent`; 1 for an exponent below 1.
  static int CalcPower(int base, int exponent);

  // ---- Walking around refined vertices ----

  /// One step around `center` from its neighbour `current`, counter-clockwise when the triangle's corners are. Across
  /// a control edge both come back addressed in the other triangle.
  /// @return 0; 1 for addresses that are not neighbours or a non-manifold edge; -1 where the step would cross a free
  ///         edge; -2 where it would cross an edge that the judge marks, unless `ignoreJudge`. Outputs are written
  ///         only on 0.
  long GetNextVertexAroundVertex(bool ignoreJudge, const SdVertex& center, const SdVertex& current, SdVertex& centerOut,
                                 SdVertex& nextOut) const;
  long GetPrevVertexAroundVertex(bool ignoreJudge, const SdVertex& center, const SdVertex& current, SdVertex& centerOut,
                                 SdVertex& nextOut) const;

  /// The neighbours of a refined vertex: `forward` in "next" order from `start` up to the first border met, then
  /// `backward` in "prev" order from the one before `start` up to the other border. A closed fan leaves `backward`
  /// empty and `open` false. `canonicalCenter` receives the smallest address of the centre seen on the way, the key
  /// by which a point on a control edge or corner is known in every triangle. The vectors should be empty.
  bool GetAllVertexAroundVertex(bool ignoreJudge, const SdVertex& center, const SdVertex& start,
                                SdVertex& canonicalCenter, std::vector<SdVertex>& forward,
                                std::vector<SdVertex>& backward, bool& open) const;

  // ---- Points of the refined meshes ----

  /// The position of a refined vertex; the cache is trimmed to a million points afterwards.
  bool CalcAndGetVertexPoint(const SdVertex& vertex, SdPoint& point);
  /// @param limit how many cached points to keep afterwards; below 1, all.
  bool CalcAndGetVertexPointRecur(const SdVertex& vertex, SdPoint& point, int limit);
  /// Adds `weight` times the vertex's position to `sum`.
  bool CalcAndAddVertexPointWeight(const SdVertex& vertex, double weight, double sum[3]);
  /// One application of the scheme's rule, from the points of the level below; the cache is not consulted for the
  /// vertex itself.
  bool CalcVertexPoint_Loop(const SdVertex& vertex, SdPoint& point);
  bool CalcVertexPoint_ModifiedButterfly(const SdVertex& vertex, SdPoint& point);
  /// A normal to a fan of vectors: the direction least represented among them. Its sign is not fixed.
  static bool CalcNormalVector(const std::vector<SdVector>& vectors, double normal[3]);

  // ---- Closest points ----

  /// Restricts closest points to the part of the surface over the listed control edges.
  bool SetTargetEdgesForCalcClosestPoint(const std::deque<long>& edges);
  void ResetTargetEdgesForCalcClosestPoint();
  /// True for every edge while no target edges are set.
  bool IsTargetEdgeForCalcClosestPoint(long long edge) const;
  /// Whether each of the triangle's three edges is a target edge; the flags stay as they are while none are set.
  bool GetTargetEdgeInfoForTriangle(long long triangle, bool flags[3]) const;
  /// Whether the address lies on a target edge of its triangle; true while none are set.
  bool IsSdVertexOnTargetEdge(const SdVertex& vertex) const;

  /// The nearest refined vertex, at the level where the control triangle's longest edge halved that often is shorter
  /// than the resolution (at most 12 levels). With no subdivision, the nearest point of the control triangles.
  /// @return false, with the result untouched, when no start is found or a computation fails.
  bool CalcClosestPointOnSurface(const double point[3], double result[3]);
  /// Descends from a refined vertex to the neighbour nearest to the point while that comes closer.
  bool CalcClosestPointOnSurfaceFromStartVertex(const double point[3], const SdVertex& start, double result[3],
                                                double& distance);

  // ---- Curves. The caller owns every curve returned and frees it with nwFreNbs. ----

  /// The spline through points, cubic with tangents at the ends, otherwise of order up to four. A tangent shorter than
  /// tol[0] is ignored. When the points are too dense to interpolate, every few of them are used.
  bool CreateCurveFromPassPoint(const double* tol, int count, const double (*points)[3], const double* startTangent,
                                const double* endTangent, _nw_curv*& curve);
  /// Refits a curve until it lies on the surface within `deviation`, a number not below 0. `result` may be `curve`
  /// itself, when that already lies on it; `curve` is never freed. `status` is kCurveIterationLimit when 100 refits
  /// were not enough.
  bool CreateCurveOnSuraface(const double* tol, double deviation, _nw_curv* curve, const double* startTangent,
                             const double* endTangent, _nw_curv*& result, CreateCurveResult& status);
  /// A curve on the surface near a row of points: they are projected and smoothed `smoothCount` times, and a spline
  /// is passed through as few of them as keep the others within `fitTolerance`. Modes 0 and 1 instead approximate
  /// the points as they are (0 after smoothing them at `smoothWeight`), and leave `status` alone. On the surface
  /// `deviation` and `fitTolerance` must be numbers not below 0.
  /// @param projectFirst, projectLast whether the end points go onto the surface too, or are kept as given.
  bool CreateCurveOnSuraface(const double* tol, double deviation, double fitTolerance, int smoothCount, int count,
                             const double (*points)[3], const double* startTangent, const double* endTangent,
                             _nw_curv*& result, CreateCurveResult& status, int mode, double smoothWeight,
                             bool projectFirst, bool projectLast);

  /// The number of cached points.
  std::size_t GetCachedPointNum() const { return m_cache.size(); }

 private:
  int GridSize(int level) const { return CalcPower(2, level); }
  bool IsOnTriangleBorder(const SdVertex& vertex) const;
  /// The standard first neighbour of a walk around a vertex.
  SdVertex StartNeighbour(const SdVertex& vertex) const;
  long StepAroundVertex(bool forward, bool ignoreJudge, const SdVertex& center, const SdVertex& current,
                        SdVertex& centerOut, SdVertex& nextOut) const;
  bool CalcControlPoint(const SdVertex& vertex, SdPoint& point) const;
  int LevelOfTriangle(long long triangle) const;
  bool CalcClosestPointOnControlMesh(const double point[3], double result[3]) const;

  MhwMultiTriangle& m_mesh;
  tbx::TbmTriangleSet* m_set;
  Scheme m_scheme;
  mhns::JudgeEdgeBorder m_defaultJudge;
  const mhns::JudgeEdgeBorder* m_judge;
  bool m_hasTargetEdges = false;
  unsigned long m_targetEdgeSlot;
  int m_cacheLimit = 1000000;
  std::map<SdVertex, SdPoint> m_cache;
  std::deque<SdVertex> m_cacheOrder;
  double m_resolution = 0.01;
  int m_maxLevel = 12;
};
