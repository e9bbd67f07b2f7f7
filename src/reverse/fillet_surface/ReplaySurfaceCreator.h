#pragma once

// The surface maker that rebuilds a fillet's surface from a captured list of placed sections, as the replay of a
// capture does, through the same steps as the pipeline's section method.

#include <optional>
#include <vector>

#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_surface/SectionSurface.h"

namespace mhns::fillet {

class FilletSurfaceCreatorBySection : public RvCreateFillet::FilletSurfaceCreator {
 public:
  /// @param tolerances borrowed; must outlive the maker.
  /// @param rimRecords, frontRecords arrays of two, whose edge sequences are copied; a rim edge of the border kind
  ///        has no face beside it to take a normal from.
  /// @param noisy for a fillet of a scan measured as noisy, what its capture kept of how it was made beyond its
  ///        sections; the surface is then made as on such a scan, and a refit of the face aims at its gap.
  FilletSurfaceCreatorBySection(const double* tolerances, double traceStep, double averageWidth,
                                std::vector<SectionInfo> sections, const RvCreateFillet::RTermBoundaryInfo* rimRecords,
                                const RvCreateFillet::FTermBoundaryInfo* frontRecords,
                                std::optional<NoisyScanInput> noisy = std::nullopt);

 protected:
  /// @throws MhException when the gap tolerance cannot be read or the surface cannot be made.
  _nf_surf* OnCreateNbf() override;

 private:
  const double* m_pdTol;
  double m_dTraceStep;
  double m_dAverageWidth;
  std::vector<SectionInfo> m_vzSectionInfo;
  ZarEdgeSequence m_azSideEdge[2];
  std::vector<bool> m_avbIsBorderEdge[2];
  ZarEdgeSequence m_azFTermEdge[2];
  std::optional<NoisyScanInput> m_noisy;
};

}  // namespace mhns::fillet
