#pragma once

// Keeps the boundary edges of one region in step with the kernel while a face stage fills the region with faces.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "reverse/MhwReverseData.h"
#include "reverse/ZarAutoTempElement.h"
#include "reverse/ZarTempElementGroup.h"

class TempZarEdgeSequence;

namespace mhns {

/// Deletes every face of the group with the edges and vertices that nothing else uses; a face that the kernel refuses
/// is passed over. A null group holds no face.
MH_API void g_DeleteAllFacesInTempGroup(const ZarTempFaceGroup* group);

/// Held by a face stage for one region. Making faces splits, merges and replaces the kernel edges that carry the
/// region's boundary edges; the maintainer records those edges so that they can be found again, and writes the edges
/// that carry them then back into the boundary edges. The faces that the stage hands over are deleted with the
/// maintainer unless the stage commits them, so a stage that fails or throws leaves no face behind.
///
///     RvAutoBoundaryEdgeMaintainer maintainer;
///     maintainer.Initialize(model, loops);
///     const std::vector<_YX_FACE*> faces = MakeFaces(...);
///     maintainer.PostCreateFaces(faces);
///     if (maintainer.HasInnerFreeEdgeInFaces(faces)) return false;  // the faces go
///     maintainer.CommitFaces();
///
/// Members throw `MhException` (code 4 for a failing kernel call) after pushing a report onto the error stack; the
/// destructor never throws.
class MH_API RvAutoBoundaryEdgeMaintainer {
 public:
  /// One entry of a region's boundary loop: a boundary-edge id, and -1 when the loop runs against the edge, else +1.
  using LoopEntry = std::pair<std::int32_t, std::int32_t>;
  using Loop = std::vector<LoopEntry>;

  RvAutoBoundaryEdgeMaintainer();
  RvAutoBoundaryEdgeMaintainer(const RvAutoBoundaryEdgeMaintainer&) = delete;
  RvAutoBoundaryEdgeMaintainer& operator=(const RvAutoBoundaryEdgeMaintainer&) = delete;
  /// Writes back the kernel edges of the boundary edges still registered, then deletes the faces that were not
  /// committed and the temporary loops.
  virtual ~RvAutoBoundaryEdgeMaintainer();

  /// Starts afresh on the region: registers its boundary edges and makes a temporary kernel loop of the kernel edges
  /// of each of its loops, in the loop's direction. A loop whose edges have no kernel edge gets none.
  /// The model has to outlive the maintainer.
  void Initialize(MhwReverseData& model, const std::vector<Loop>& loops);
  /// Registers one boundary edge; one registered before is kept, with a warning.
  void AddBoundaryEdge(MhwReverseData::BoundaryEdge* edge);

  /// Takes the faces into its keeping and writes the present kernel edges back into the registered boundary edges.
  /// @throws MhException when the edges of a boundary edge no longer form one chain: it is then left with none.
  void PostCreateFaces(const std::vector<_YX_FACE*>& faces);
  /// Whether some free edge of the faces lies on none of the temporary loops, that is inside the region.
  bool HasInnerFreeEdgeInFaces(const std::vector<_YX_FACE*>& faces) const;
  /// Keeps the faces: they outlive the maintainer.
  void CommitFaces();
  /// Deletes the faces in its keeping and the temporary loops, and forgets the registered edges.
  void DeleteFaces();

  /// Writes the present kernel edges back into every registered boundary edge and forgets them.
  /// @return false when the edges of one of them could not be traced; that boundary edge is left with no kernel edge.
  bool UpdateBoundaryEdgeZarEdge();

 private:
  struct Registration {
    MhwReverseData::BoundaryEdge* record;
    std::shared_ptr<TempZarEdgeSequence> sequence;
  };

  /// The record behind a registration: looked up by id in the model, since the model's array may have grown.
  MhwReverseData::BoundaryEdge& RecordOf(long id, const Registration& registration) const;

  MhwReverseData* m_model = nullptr;
  /// By boundary-edge id.
  std::map<long, Registration> m_edges;
  std::int64_t m_loopCount = 0;
  std::unique_ptr<ZarAutoTempElement<_YX_LOOP*>[]> m_loops;
  ZarTempFaceGroup::Ptr m_faceGroup;
};

}  // namespace mhns
