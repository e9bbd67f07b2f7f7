#pragma once

// The shared model of the segmentation of one base region into several, and its steps that work on it. The region
// mesh is the region's own triangle set; triangle and vertex indices are indices of that mesh.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwVertexP.h"

class MhwEdgeP;
class MhwReverseData;
class MhwReverseSettings;

namespace mhns::segmentation {

/// What the clustering of a region and the steps that poll within it return once they have seen a cancel.
constexpr int kCancelled = -1;

/// One cluster of triangles.
struct Domain {
  bool m_bValid = true;  ///< false once merged into another domain; merged domains stay in the map
  std::set<int> m_setTriangle;
  std::vector<int> m_viNeighbor;  ///< labels of the neighbouring domains, ascending, no repeats
  std::array<double, 3> m_dNormal{0.0, 0.0, 0.0};
  int m_iBaseRegionId = -1;
};

/// A polyline on the mesh vertices between two domains, or between a domain and the free boundary. Side 0 is the
/// triangle that runs along the polyline's direction.
struct Separator {
  int m_iId = 0;
  MhwPolyline m_zPolyline;
  std::array<int, 2> m_iDomainId{-1, -1};
  std::array<int, 2> m_iBranchId{-1, -1};
  int m_iBEID = -1;
  bool m_bFreeEdge = false;
};

/// A mesh vertex where separators end.
struct Branch {
  int m_iId = 0;
  MhwPolygonPoint m_zPoint;
  std::vector<int> m_viSeparatorId;
  std::vector<int> m_viSeparatorEnd;
  int m_iBVID = -1;
};

using DomainMap = std::map<int, Domain>;
using VertexLabelMap = std::map<int, int>;
using TriangleLabelMap = std::map<int, int>;
using BranchMap = std::map<int, int>;
using SeparatorOfBEMap = std::map<int, int>;

/// The normals of a mesh's vertices as MhwVertexP::GetNormal gives them when not told to recompute. A mesh that keeps
/// no normals works a vertex's out afresh at every request, the same each time, so here each is worked out once; a mesh
/// that keeps them stores each at the first request and gives the stored one at every request, so it is asked every
/// time, as is a vertex of another mesh. The mesh must not change while this lives.
class VertexNormals {
 public:
  /// @param mesh may be null.
  explicit VertexNormals(tbx::TbmTriangleSet* mesh);
  /// @return false, with a zero normal, where GetNormal fails.
  bool Get(const MhwVertexP& vertex, double* normal);
  /// Whether the vertex's normal is worked out once here rather than asked of the vertex every time.
  bool Keeps(const MhwVertexP& vertex) const;
  /// Works out the normals of the mesh's vertices among these on all cores, so that threads may then ask for them
  /// at once: Get only reads a normal already worked out.
  void Prepare(const std::vector<int>& vertices);

 private:
  struct Entry {
    bool known = false;
    bool found = false;
    std::array<double, 3> normal{};
  };
  /// Null where every request goes to the vertex.
  tbx::TbmTriangleSet* m_mesh;
  std::vector<Entry> m_entries;
};

/// What the clustering of the regions found during one run of the segmentation, for the finer levels that try a
/// region again: the principal directions of its mesh, and the domains and separators of the last level that got
/// that far. Either serves only while the region mesh is as it was when they were found, as its revision after the
/// repair tells, and the tolerances of the run do not change. A mesh that keeps normals is never served, since the
/// revision does not follow the normals that it stores.
class ClusteringMemo {
 public:
  /// What one level's clustering depends on besides the tolerances: the repaired mesh, the mean edge length of the
  /// mesh as it was given, and the two things that the level decides.
  struct Key {
    const tbx::TbmTriangleSet* mesh = nullptr;
    tbx::TbmRevision revision;
    double meanEdgeLength = 0;
    bool joinsVertices = false;
    double mergeAngle = 0;
    bool operator==(const Key&) const = default;
  };
  struct Clustering {
    DomainMap domains;
    std::vector<Separator> separators;
    std::vector<Branch> branches;
    BranchMap branchMap;
    long long freeEdgeLoopCount = 0;
  };
  struct Curvature {
    std::vector<MhDirectedVertex> directedVertices;
    std::map<MhwVertexP, unsigned long long> positionOf;
    /// Whether each vertex is bent alike in every direction, in the order of the directed vertices.
    std::vector<char> evenlyBent;
  };

  /// Whether the memo may serve the mesh at all.
  static bool Serves(const tbx::TbmTriangleSet* mesh);

  const Clustering* FindClustering(const Key& key) const;
  void KeepClustering(const Key& key, Clustering clustering);
  /// The principal directions of the mesh as it now is.
  const Curvature* FindCurvature(const tbx::TbmTriangleSet* mesh) const;
  void KeepCurvature(const tbx::TbmTriangleSet* mesh, Curvature curvature);
  /// Whether the repair for the clustering found nothing to mend in the mesh as it now is; a repair of the same mesh
  /// again would not either.
  bool RepairedIdly(const tbx::TbmTriangleSet* mesh) const;
  void KeepIdleRepair(const tbx::TbmTriangleSet* mesh);
  /// Drops what was found on the other meshes.
  void KeepOnly(const std::set<const tbx::TbmTriangleSet*>& meshes);

 private:
  struct Entry {
    std::optional<tbx::TbmRevision> idleRepairRevision;
    tbx::TbmRevision curvatureRevision;
    std::optional<Curvature> curvature;
    Key clusteringKey;
    std::optional<Clustering> clustering;
  };
  std::map<const tbx::TbmTriangleSet*, Entry> m_entries;
};

// ---- Vertex clusters by curvature direction ----

/// Repairs the mesh in place, then joins neighbouring vertices whose lines of largest curvature and normals agree; at
/// levels below 6 none are joined. Labels run from 0 to `labelBound` - 1. @return 0; 1 when a step fails.
int st_ClusteringByCurvatureDirection(const double* tol, tbx::TbmTriangleSet* mesh, int level,
                                      VertexLabelMap& vertexLabels, int& labelBound);
/// The first half of that: the mean edge length of the mesh as it is given, then the repair, left out where the memo
/// knows that it would mend nothing; the memo may be null.
double st_RepairForClustering(tbx::TbmTriangleSet* mesh, ClusteringMemo* memo);
/// The second half, on a mesh that has been repaired. With a memo, the principal directions are taken from it where
/// it has them and kept in it otherwise.
int st_ClusteringRepairedByCurvatureDirection(const double* tol, tbx::TbmTriangleSet* mesh, int level,
                                              double meanEdgeLength, VertexLabelMap& vertexLabels, int& labelBound,
                                              ClusteringMemo* memo);
/// Whether vertices are joined at all at the level.
bool st_JoinsVerticesAtLevel(int level);
/// The principal directions of every vertex, largest first, and, when asked, whether it is bent alike in every
/// direction. @return 0; 1 when they cannot be estimated; 3 when a vertex has none.
int st_CalcCurvatureInfo(tbx::TbmTriangleSet* mesh, std::vector<MhDirectedVertex>& directedVertices,
                         std::map<MhwVertexP, unsigned long long>& positionOf, std::vector<char>* evenlyBent = nullptr);
/// @param evenlyBent whether each vertex is bent alike in every direction, as `st_CalcCurvatureInfo` tells; without
///        it every pair of neighbours is judged by their lines of curvature.
int st_GroupingDirectedVertices(const double* tol, int level, const std::vector<MhDirectedVertex>& directedVertices,
                                const std::map<MhwVertexP, unsigned long long>& positionOf, double meanEdgeLength,
                                std::vector<std::vector<unsigned long long>>& groups,
                                const std::vector<char>* evenlyBent = nullptr);

// ---- One segmentation of one region ----

/// Clusters the region mesh into domains and separators at the level, and turns them into boundary vertices and
/// edges of the model and a new base region for every domain. What was made before a failure stays in the model.
/// @return 0; kCancelled when a cancel stops the clustering, before anything enters the model; 1 when a step fails;
///   99 after an exception.
int st_CreateBaseRegionByClustering(const double* tol, tbx::TbmTriangleSet* mesh, int level, MhwReverseData& model,
                                    DomainMap& domains, std::vector<Separator>& separators,
                                    std::vector<Branch>& branches, std::vector<long>& newIds,
                                    ClusteringMemo* memo = nullptr);
/// The domains and their separators, inner and free, with a branch at every end. Polls for a cancel between its
/// steps, and the merging of small domains polls within its own; on a region of 200,000 triangles each step takes
/// seconds, the merging tens of them. @return 0; kCancelled, with the output half made; 1 when a step fails or the
/// mesh is null; 99 after an exception.
/// With a memo, a level that would cluster the mesh as it is just as an earlier level did takes what that one found.
int st_DoClustering(const double* tol, tbx::TbmTriangleSet* mesh, int level, DomainMap& domains,
                    std::vector<Separator>& separators, std::vector<Branch>& branches, BranchMap& branchMap,
                    long long& freeEdgeLoopCount, ClusteringMemo* memo = nullptr);
int st_CreateBranchFromSeparator(tbx::TbmTriangleSet* mesh, std::vector<Separator>& separators,
                                 std::vector<Branch>& branches, BranchMap& branchMap);
/// The free loop as a closed polyline of its vertices, and the positions on it of the branches it passes; a branch at
/// the start is repeated at the end.
int st_CalcDividePositionOfFreeSeparator(const std::vector<MhwEdgeP>& loop, const std::vector<Branch>& branches,
                                         const BranchMap& branchMap, MhwPolyline& polyline,
                                         std::vector<std::size_t>& positions, std::vector<int>& branchIds);
/// Fits a surface to the base region of every valid domain; those that fail go to `retry`. Polls for a cancel before
/// each. @return 0; kCancelled, with the surfaces fitted until then; 99 after an exception.
int st_CreateBaseSurfaceFromDomains(const double* tol, double surfaceTolerance, const MhwReverseSettings& settings,
                                    MhwReverseData& model, const DomainMap& domains, std::vector<long>& retry);

// ---- Domains by normal vector ----

int st_ClusteringByNormalVector(const double* tol, tbx::TbmTriangleSet* mesh, int level,
                                const VertexLabelMap& vertexLabels, int labelBound, DomainMap& domains);
int st_ConvertLabelVtx2Tri(const double* tol, tbx::TbmTriangleSet* mesh, const VertexLabelMap& vertexLabels,
                           TriangleLabelMap& triangleLabels);
int st_SeparateDisjointDomain(tbx::TbmTriangleSet* mesh, int labelBound, TriangleLabelMap& triangleLabels,
                              DomainMap& domains);
int st_CalcMeanNormalInDomain(const double* tol, tbx::TbmTriangleSet* mesh, DomainMap& domains);
int st_CalcMeanNormalOfTriangles(const double* tol, tbx::TbmTriangleSet* mesh, const std::set<int>& triangles,
                                 double* normal);
/// Merges each domain, smallest first, into the largest neighbour whose normal near their border lies within the
/// angle of the level, and takes up the merged one again. Polls for a cancel before each domain that it takes.
/// @return 0; kCancelled, after which the domains and the labels are only fit to be thrown away; 1 when a step fails.
int st_MergeSmallDomain(const double* tol, tbx::TbmTriangleSet* mesh, int level, TriangleLabelMap& triangleLabels,
                        DomainMap& domains);
/// The largest angle, in degrees, between the mean normals of a small domain and a neighbour that takes it in.
double st_MergeAngleOfLevel(int level);
int st_DecideSwitch(const std::pair<int, int>& counts, int level, bool& on);
int st_MergeDomain(const std::vector<std::vector<int>>& groups, DomainMap& domains);

// ---- Separators between domains ----

int st_ConstructSeparator(tbx::TbmTriangleSet* mesh, const DomainMap& domains, TriangleLabelMap& triangleLabels,
                          std::vector<Separator>& separators);
int st_GroupingSeparateEdge(tbx::TbmTriangleSet* mesh, const std::set<int>& separateEdges,
                            const std::map<int, std::set<int>>& vertexEdges, std::vector<std::vector<int>>& groups);
int st_AlignSeparateEdge(tbx::TbmTriangleSet* mesh, const std::map<int, std::set<int>>& vertexEdges,
                         const std::vector<int>& group, MhwPolyline& polyline);
int st_CalcDomainIdFromSeparator(tbx::TbmTriangleSet* mesh, const Separator& separator,
                                 const TriangleLabelMap& triangleLabels, std::array<int, 2>& domainIds);
int st_ConstructDomainNetwork(tbx::TbmTriangleSet* mesh, const TriangleLabelMap& triangleLabels, DomainMap& domains);
int st_ValidateDomain(tbx::TbmTriangleSet* mesh, const DomainMap& domains, bool& valid);
void st_WriteClusterdTriangle(tbx::TbmTriangleSet* mesh, int number, const DomainMap& domains);

int st_ClusteringBySmoothingSeparator(const double* tol, tbx::TbmTriangleSet* mesh, int level, DomainMap& domains,
                                      std::vector<Separator>& separators, TriangleLabelMap& triangleLabels);

// ---- Smoothing of separators by shortest paths ----

int st_SmoothSeparator(const double* tol, tbx::TbmTriangleSet* mesh, const TriangleLabelMap& triangleLabels,
                       DomainMap& domains, std::vector<Separator>& separators);
int st_SmoothOneSeparator(const double* tol, tbx::TbmTriangleSet* mesh, const TriangleLabelMap& triangleLabels,
                          Separator& separator, bool& drop);
int st_CollectNeighborTriangleFromSeparator(const double* tol, tbx::TbmTriangleSet* mesh, const Separator& separator,
                                            const TriangleLabelMap& triangleLabels,
                                            std::map<int, std::array<double, 3>>& stripNormals, std::set<int>& strip);
int st_ExpandTriangle4SmoothingSeparator(const double* tol, tbx::TbmTriangleSet* mesh, std::set<int>& strip,
                                         std::map<int, std::array<double, 3>>& stripNormals,
                                         std::set<MhwVertexP>& barrier);
int st_ValidateShortestPath(const double* tol, tbx::TbmTriangleSet* mesh, const std::set<int>& strip,
                            const MhwPolyline& oldLine, const MhwPolyline& path, bool& valid);
int st_IsContractiblePolyline(std::size_t limit, tbx::TbmTriangleSet* mesh, const std::set<int>& stripVertices,
                              const MhwPolyline& polyline, bool& contractible);

// ---- Free separators and closed separators ----

int st_CreateFreeSeparator(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop,
                           const std::vector<std::size_t>& positions, const std::vector<int>& branchIds,
                           const TriangleLabelMap& triangleLabels, std::vector<Separator>& separators,
                           std::vector<Branch>& branches, BranchMap& branchMap);
int st_CalcDomainIdFromFreeSeparator(tbx::TbmTriangleSet* mesh, const Separator& separator,
                                     const TriangleLabelMap& triangleLabels, int& domainId);
int st_BreakClosedSeparator(std::vector<Separator>& separators, std::vector<Branch>& branches, BranchMap& branchMap);

// ---- The boundary network of a segmentation ----

int st_CreateBoundaryVertexFromBranch(const BranchMap& branchMap, MhwReverseData& model, std::vector<Branch>& branches);
int st_CreateBoundaryEdgeFromBranch(const double* tol, const std::vector<Branch>& branches, MhwReverseData& model,
                                    std::vector<Separator>& separators, SeparatorOfBEMap& separatorOfBE);
int st_SortSeparatorAroundBranch(const double* tol, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                 const SeparatorOfBEMap& separatorOfBE, const BranchMap& branchMap,
                                 std::vector<Branch>& branches);
int st_ValidateSeparator(const std::vector<Separator>& separators, const std::vector<Branch>& branches, bool& valid);

// ---- Base regions from the segmentation ----

/// A loop of separators, each with whether it is taken from its start branch to its end branch.
using SeparatorLoop = std::vector<std::pair<int, bool>>;
/// The loops of boundary edges of each domain, in the order found.
using DomainLoopTable = std::multimap<int, std::vector<std::pair<int, bool>>>;

int st_CreateBaseRegionFromSegmentation(const double* tol, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                        const std::vector<Separator>& separators, const std::vector<Branch>& branches,
                                        DomainMap& domains, std::size_t freeEdgeLoopCount, std::vector<long>& newIds);
int st_CollectLoopFromNetwork(const std::vector<Separator>& separators, const std::vector<Branch>& branches,
                              std::vector<SeparatorLoop>& loops);
int st_RemoveReversedFreeEdgeLoop(const std::vector<Separator>& separators, std::vector<SeparatorLoop>& loops,
                                  DomainLoopTable& table);

}  // namespace mhns::segmentation
