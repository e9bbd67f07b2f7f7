#pragma once

#include <cstdint>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhMultiRegion.h"

/// Divides a legacy mesh into nearly flat regions and finds the casting voids among them.
///
/// An analysis calls CalcRegion, GroupRegion and PurifyTyusu, and then reads the types of the regions. It expects
/// millimetres, and knows a void by its small regions and a crease of at least 40 degrees. The mesh is not changed.
class MH_API MhPartition {
 public:
  /// `mesh` must outlive the partition.
  explicit MhPartition(MhMultiTriangle& mesh) : m_mesh(&mesh), m_regions(&mesh) {}

  const MhMultiRegion* GetMultiRegion() const { return &m_regions; }
  const MhMultiTriangle* GetMultiTriangle() const { return m_mesh; }

  /// Starts afresh and grows regions around proxy normals, `iterations` times; 0 changes nothing.
  /// `chord` is 2 sin(θ/2) for the angle θ that a normal may stray from its proxy. The environment variables
  /// CRV_MH_INITIAL_NORMAL_ANGLE (seeding) and CRV_MH_DISTORTION_NORMAL_ANGLE (splitting) override θ, in degrees.
  /// Always true.
  bool CalcRegion(unsigned long iterations, double chord);
  /// Merges neighbours whose proxies agree and gives every region a TYUSU_TYPE. Always true.
  bool GroupRegion();

  /// Judges the voids again on a copy that is denoised with these arguments.
  /// @return 0; otherwise, with the regions unchanged, the denoiser's code, 256 (CalcRegion) or 512 (GroupRegion).
  unsigned long Redetect(int iterations, double parameter);
  /// Three rounds of growing each void out to its rim and dropping the shallow ones, with one FilterTyusu.
  /// @return The result of the last Redetect.
  unsigned long PurifyTyusu(double volumeThreshold);
  /// Counts the voids without an opening as product.
  void RemoveInnerTyusu();
  /// MhMultiRegion::FilterTyusu, after which each connected part of a void is judged on its own.
  void FilterTyusu(double volumeThreshold, bool split);

 private:
  friend struct MhLegacyTestAccess;

  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhPartition"};

  bool PrepareIteration(unsigned long n);
  bool IsSufficientPartition() const;
  void InitializeSeed();
  void GrowRegion();
  void DeleteSmallSmoothRegion();
  void AddNewRegionToDistorted();

  std::vector<MhRegion*> RegionsOfType(TYUSU_TYPE type) const;
  /// Splits the regions of this type into connected parts; those that do not pass for a void become product.
  void DecomposeTyusu(TYUSU_TYPE type);
  void ExpandTyusu(int rings);
  /// Gives the flat skirts of the voids back to the product.
  void ShrinkTyusu();
  void TrimTyusu(TYUSU_TYPE type);
  /// Fills the bays that a straight path of up to `maxSteps` edges closes off.
  void PatchTyusu(int maxSteps);
  /// Prolongs border edge `e` as straight as the mesh allows until it meets `r` again.
  bool ExtendEdge(MhEdge* e, bool fromSecond, MhRegion* r, int maxSteps, std::vector<MhEdge*>& path);
  /// Collects the triangles between such a path and `r`; fails when they are not a small, even bay.
  bool PatchRegion(MhRegion* r, MhEdge* e, const std::vector<MhEdge*>& path, unsigned long boundaryCount,
                   MhIdSet<MhTriangle>& out);
  /// Moves to `receiver` what lies between the border of void `r` and the ridge around it.
  /// @return Whether `receiver` holds triangles.
  bool ClipTyusu(MhRegion* r, MhRegion* receiver);
  /// Clips the voids, and drops those that have neither a convex rim nor any depth.
  void RecheckBlowholeType();

  MhMultiTriangle* m_mesh;
  MhMultiRegion m_regions;
  std::uint32_t m_iterationsRequested = 0;
  std::uint32_t m_iterationsDone = 0;
  double m_initialThreshold = 0.0;  ///< Both thresholds are proxy errors: chords to the fourth power.
  double m_distortionThreshold = 0.0;
};
