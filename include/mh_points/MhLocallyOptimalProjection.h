#pragma once

#include <vector>

#include "foundation/TbuNonCopyable.h"
#include "mh_export.h"
#include "vector/Vec3.h"

class MhMultiPointC;

namespace mhns {

/// Denoises a point set by weighted locally optimal projection: sample points are drawn towards the local median of
/// the input and pushed apart from each other, until they lie on its surface and are spread evenly over it.
///
/// Runs on all cores; the result does not depend on their number. Derive from the class to watch the stages.
class MH_API MhLocallyOptimalProjection {
 public:
  /// How the repulsion between two samples falls with their distance d, for the support radius h.
  enum EtaType : int {
    InverseCube = 0,        ///< 1 / d^4.
    Linear = 1,             ///< Constant. Unknown values mean this too.
    ScaledInverseCube = 2,  ///< h^3 / (64 d^4).
  };

  /// Chooses the samples that the projection starts from.
  class MH_API PointsSampler : tbx::TbuNonCopyable {
   public:
    virtual ~PointsSampler();

    /// Replaces the content of `pvzOutput` by the samples. @throws MhException if it is null.
    void SamplePoints(const std::vector<_fw_vec>& points, std::vector<_fw_vec>* pvzOutput);

   protected:
    /// Appends the samples of `points`, which is not empty.
    virtual void DoSamplePoints(const std::vector<_fw_vec>& points, std::vector<_fw_vec>* samples) = 0;
  };

  MhLocallyOptimalProjection() = default;
  virtual ~MhLocallyOptimalProjection();

  EtaType GetEtaType() const { return m_etaType; }
  void SetEtaType(EtaType type) { m_etaType = type; }

  /// The strength of the repulsion; useful values lie below 0.5.
  double GetMu() const { return m_mu; }
  void SetMu(double mu) { m_mu = mu; }

  /// Whether input points attract less where they are dense, which evens out an uneven scan.
  bool IsUseOriginalPointDensityWeight() const { return m_useDensityWeight; }
  void SetUseOriginalPointDensityWeight(bool use) { m_useDensityWeight = use; }

  long GetX2IterationCount() const { return m_iterationCount; }
  void SetX2IterationCount(long count) { m_iterationCount = count; }

  /// Replaces the content of `pvzOutput` by one projected point for each sample. A sample with no input point within
  /// the support radius stays where it is.
  /// @param sampler null takes every input point as a sample.
  /// @param h the support radius. The weights fall off within a quarter of it, so noise goes down markedly only from
  ///        about six point spacings on. A negative value takes the smallest radius at which the input looks flat.
  /// @param progressRange null, or the {start, end} of the process meter to report in.
  /// @return 0; -1 when cancelled; 99 after an exception, as for a point that is not finite.
  long DenoisePoints(const std::vector<_fw_vec>& points, PointsSampler* sampler, double h,
                     std::vector<_fw_vec>* pvzOutput, double* progressRange);

  /// The same for the points of a cloud.
  long DenoisePoints(const MhMultiPointC* pzPj, PointsSampler* sampler, double h, std::vector<_fw_vec>* pvzOutput,
                     double* progressRange);

 protected:
  virtual void OnPreDenoisePoints() {}
  virtual void OnPostCalculateX0(const std::vector<_fw_vec>& /*samples*/) {}
  virtual void OnPostCalculateX1(const std::vector<_fw_vec>& /*initialPositions*/) {}
  virtual void OnPostCalculateX2(const std::vector<_fw_vec>& /*positions*/, int /*iteration*/) {}
  virtual void OnPostDenoisePoints() {}

 private:
  EtaType m_etaType = Linear;
  double m_mu = 0.45;
  bool m_useDensityWeight = false;
  long m_iterationCount = 5;
};

}  // namespace mhns
