#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhwFwd.h"
#include "mh_util/MhDebugFile.h"
#include "vector/Vec3.h"

namespace mhns {
struct BallMembers;
struct CurvatureEstimate;
struct CurvatureTables;
struct LifetimeSlots;
struct SaddleRecord;
}  // namespace mhns

/// Curvature of a mesh and its division into regions. It keeps no state but the wrapper, which must outlive it.
///
/// The division follows an indicator: one float for each vertex, in a work-data slot. A NaN counts as no value. Slots
/// that are passed by id take four bytes an element and are attached by the caller. No operation can be cancelled.
class MH_API MhwPartition {
 public:
  /// The principal curvatures and directions at a vertex, stored in single precision and never normalised. "Max" and
  /// "min" go by magnitude; convex is positive.
  class CurvatureInfo {
   public:
    CurvatureInfo() = default;
    CurvatureInfo(double maxCurvature, double minCurvature, const double* maxDirection, const double* minDirection) {
      SetMaxCurvature(maxCurvature);
      SetMinCurvature(minCurvature);
      SetMaxCurvatureDir(maxDirection);
      SetMinCurvatureDir(minDirection);
    }

    double GetMaxCurvature() const { return m_maxCurvature; }
    double GetMinCurvature() const { return m_minCurvature; }
    void SetMaxCurvature(double curvature) { m_maxCurvature = static_cast<float>(curvature); }
    void SetMinCurvature(double curvature) { m_minCurvature = static_cast<float>(curvature); }

    Vec3 maxDirection() const { return Vec3::From(m_maxDirection.data()); }
    Vec3 minDirection() const { return Vec3::From(m_minDirection.data()); }
    void GetMaxCurvatureDir(double* direction) const { maxDirection().CopyTo(direction); }
    void GetMinCurvatureDir(double* direction) const { minDirection().CopyTo(direction); }
    void SetMaxCurvatureDir(const double* direction) { Vec3::From(direction).CopyTo(m_maxDirection.data()); }
    void SetMinCurvatureDir(const double* direction) { Vec3::From(direction).CopyTo(m_minDirection.data()); }

   private:
    float m_maxCurvature = 0;
    float m_minCurvature = 0;
    std::array<float, 3> m_maxDirection{};
    std::array<float, 3> m_minDirection{};
  };

  /// The number that CalcCurvatureInfo makes of the two principal curvatures.
  enum CurvatureMeasure : long {
    kMeanCurvature = 0,
    kGaussianCurvature = 1,
    kLargerCurvature = 2,
    kSmallerCurvature = 3,
    kRootSumOfSquares = 4,
    kSumOfMagnitudes = 5,
    kMaxCurvature = 6,  ///< The same as kLargerCurvature.
  };

  enum FeatureType : int {
    kNoFeature = 0,      ///< Weakly curved, or on a border.
    kStripFeature = 1,   ///< Strongly curved in one direction, as a fillet is.
    kCornerFeature = 2,  ///< Strongly curved in both.
  };

  /// How the indicator behaves round a vertex. Neighbours of equal value, or of none, are ignored.
  enum VTX_TYPE {
    VTX_REGULAR = 0,
    VTX_MINIMUM = 1,
    VTX_MAXIMUM = 2,
    VTX_SADDLE = 3,
    VTX_BOUNDARY = 4,  ///< Only the boundary extraction sets such vertices apart.
    VTX_NO_VALUE = 5,
    VTX_FLAT = 6,     ///< No neighbour is left to compare with.
    VTX_INVALID = 7,  ///< Dead, or without one fan to walk round.
  };

  /// A run of neighbours round a vertex that are all higher than it, or all lower.
  struct Wedge {
    bool isUpper = false;
    /// The position of the element with the largest difference.
    std::size_t extremeIndex = 0;
    /// In fan order: the neighbour's value less that of the vertex, and the edge between them.
    std::vector<std::pair<float, int>> elements;

    int extremeEdge() const { return elements[extremeIndex].second; }
  };

  /// The host's source of an indicator.
  class VtxIndicatorFuncAdapter {
   public:
    virtual ~VtxIndicatorFuncAdapter() = default;
    /// @return whether the vertex has a value.
    virtual bool GetIndicatorValue(const MhwVertexP& vertex, float* value) = 0;
  };

  // Defined in MhwMorseComplex.h.
  class MorseComplex;
  class MCNode;
  class MCNodeJoint;
  class MCNodeMin;
  class MCNodeMax;
  class MCNodeSaddle;
  class MCPath;
  struct MCVertexInfo;

  /// What ExtractBoundary writes where no line passes.
  static constexpr float kNoLifetime = -9.01f;

  explicit MhwPartition(MhwMultiTriangle& mesh) : m_mesh(mesh) {}

  MhwMultiTriangle& GetMultiTriangle() { return m_mesh; }
  const MhwMultiTriangle& GetMultiTriangle() const { return m_mesh; }

  /// The debug directory of the whole library.
  static void SetDebugLogDir(const std::string& directory) { mhns::DebugFileOpen::SetDebugLogDir(directory); }
  static const std::string& GetDebugLogDir() { return mhns::DebugFileOpen::GetDebugLogDir(); }

  // ---- Curvature ----

  /// Estimates the principal curvatures at every vertex from the bends of the edges near it, on all cores and with the
  /// same result on any number of them. Where the surface is exactly flat or exactly umbilic, or has no normal, the
  /// curvatures are 0 and the directions the x and y axes. Moves the process meter from 0 to 90.
  /// @param measureSlot receives a float for each vertex: the CurvatureMeasure `measure`, or 0 for an unknown one.
  /// @param featureTypes receives a FeatureType for each vertex.
  /// @param radiusFactor how far "near" is, in mean edge lengths; `radius` receives that distance.
  /// @param borders the neighbourhood of a vertex stops short of border vertices, unless it is one itself.
  /// @param meanBendRadius the radius of curvature that counts as ordinary; features bend at least half as much. With
  ///        `calcMeanBendRadius` it is first set from the mean of the maximum curvatures, unless the mesh is flat.
  /// @param sharpFalloff let far edges count less still.
  /// @return false without a mesh, when the measure cannot be written, or when cancelled (the kernel's cancel status
  ///         is then 2; the records are left as they were).
  bool CalcCurvatureInfo(unsigned long measureSlot, long measure,
                         mhns::VertexWorkDataManager<CurvatureInfo>& curvatures,
                         mhns::VertexWorkDataManager<int>& featureTypes, double radiusFactor,
                         const mhns::JudgeEdgeBorder& borders, double& radius, bool calcMeanBendRadius,
                         double& meanBendRadius, bool sharpFalloff);

  /// Turns each frame of principal directions towards those of its neighbours, then makes minimum x maximum point to
  /// the side of the vertex normal. The curvatures stay. Border vertices pull only on each other.
  /// @param blendWeight from 0, which keeps the own direction, to 1. A vertex that bends less than its neighbours uses
  ///        a lower one.
  /// @return false without a mesh, when a vertex has no record, or when cancelled (the kernel's cancel status is then
  ///         2; the records are left as they were).
  bool RectifyPrincipalCurvatureDirection(mhns::VertexWorkDataManager<CurvatureInfo>& curvatures, double blendWeight,
                                          long passes, const mhns::JudgeEdgeBorder& borders);

  // ---- Regions from the Morse complex of an indicator ----

  /// Fills an empty complex with the extrema and saddles of the indicator, and with the steepest paths from each saddle
  /// to the extrema. Every inner saddle has four paths: a saddle of more is split into several on one vertex.
  /// @return false, with the complex half built, at a complex edge or a pinched border vertex.
  bool CreateMorseComplex(unsigned long indicatorSlot, MorseComplex& complex);

  /// Cancels each saddle and extremum of a pair whose values differ by no more than the threshold, the closest first.
  /// Paths that ended at the extremum run on to the one beyond the saddle. The curvatures are not used.
  /// @return false, with the complex half simplified, when it is inconsistent. On a closed mesh, equal values at
  ///         neighbouring vertices can make it so.
  bool SimplifyMorseComplex(unsigned long indicatorSlot, MorseComplex& complex, double threshold,
                            mhns::VertexWorkDataManager<CurvatureInfo>& curvatures);

  /// Cuts the mesh along the paths of a complex that has been through SimplifyMorseComplex, and labels the pieces from
  /// 1 on.
  /// @param cutMode above 0, only ascending paths cut.
  /// @param regions must be empty; entry k receives the triangles of label k.
  bool ExtractLoopRegion(MorseComplex& complex, unsigned long labelSlot, long cutMode,
                         std::deque<std::deque<int>>& regions);

  /// ExtractLoopRegion, after which each region k loses a band to the label -k: the triangles whose mean value is above
  /// a limit and which hang together with its border to other regions.
  /// @param mode the cut mode. Its magnitude also picks the limit: 1 the mean and 2 the median of the values along the
  ///        border, times `factors[0]`; 3 `factors[0]` itself; otherwise 0.
  /// @return false, with nothing written, when the factor is needed and missing.
  bool ExtractBaseRegion(MorseComplex& complex, unsigned long labelSlot, unsigned long valueSlot, long mode,
                         const std::vector<double>& factors);

  /// Builds, simplifies and cuts the complex of the whole mesh with the first threshold, then that of each region on
  /// its own with the next, and so on. Every triangle gets a positive label; after the first level they have gaps.
  /// @param scale multiplies the thresholds.
  /// @param cutMode as for ExtractLoopRegion, but with 0 the labels of the first level stay.
  /// @return false without thresholds or when a step fails; the labels are then incomplete.
  bool CreateBaseRegionAdaptively(unsigned long labelSlot, unsigned long indicatorSlot, double scale,
                                  const std::vector<double>& thresholds, long cutMode,
                                  const std::vector<double>& /*unused*/,
                                  mhns::VertexWorkDataManager<CurvatureInfo>& curvatures);

  // ---- Other uses of an indicator ----

  /// @return a new vertex slot with the adapter's values, which the caller detaches; mhns::kNoSlot on failure.
  unsigned long CalcIndicatorFunc(VtxIndicatorFuncAdapter& adapter);

  /// Finds the ridges that climb from the inner saddles, and gives each its lifetime: the depth, below the saddle, of
  /// the shallower of the two basins that it parts. The three outputs take floats, and kNoLifetime off the ridges.
  /// @param saddleSlot, endSlot vertex slots, for the two ends of a ridge.
  /// @return false at a complex edge of an inner vertex, or when a value that is needed is missing.
  bool ExtractBoundary(unsigned long indicatorSlot, unsigned long saddleSlot, unsigned long endSlot,
                       unsigned long edgeSlot);

  /// Numbers, from 0 on, the connected sets of triangles whose mean value is above the threshold; all others get -1.
  /// Vertices on free edges do not count towards the mean.
  bool GenSeparatorSets(unsigned long valueSlot, unsigned long setSlot, double threshold, unsigned long& setCount);

  /// Divides nothing: it only tries out an edge slot. @return false without a mesh.
  bool Partition(double /*unused*/);

 private:
  /// The curvature at one vertex. Threads may call it at once.
  /// @param axis null in the first pass; in the second, the direction of least curvature that the first found.
  /// @param ball if not null, where the first pass keeps the vertex's ball when it finds an estimate, and the second
  /// reads it if kept.
  /// @return false where the estimate is degenerate; `estimate` then holds as much as was found.
  bool CalcPrincipalCurvatureDirection(const MhwVertexP& vertex, const mhns::CurvatureTables& tables, const Vec3* axis,
                                       mhns::CurvatureEstimate& estimate, mhns::BallMembers* ball) const;

  /// @param extremes receives the steepest edge of each wedge with its difference, in fan order.
  static VTX_TYPE JudgeVertexType(const MhwVertexP& vertex, unsigned long indicatorSlot,
                                  std::vector<std::pair<float, int>>& extremes);

  /// Floods the basins, shallowest first, and writes the lifetimes. The minima in the records follow the merges.
  bool CalcLifetime(const mhns::LifetimeSlots& slots, unsigned long indicatorSlot, const std::vector<int>& ascentEdges,
                    std::vector<mhns::SaddleRecord>& records);

  MhwMultiTriangle& m_mesh;
};
