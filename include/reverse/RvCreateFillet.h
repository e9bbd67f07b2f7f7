#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseDataDef.h"
#include "reverse/ZarEdgeSequence.h"

class MhwFillet;
struct _nf_surf;
struct _YX_BODY;
struct _YX_FACE;
namespace tbx {
class TbmTriangleSet;
}

/// The surfaces and faces of fillets: the records that carry a fillet's boundary and sections from the reverse model,
/// the makers of its NURBS surface, and the builder of its trimmed kernel face.
///
/// A fillet face has one loop: side 1 forwards, terminal 1 backwards, side 0 backwards, terminal 0 forwards. So both
/// side sequences run from terminal 0 to terminal 1, and both terminal sequences from side 0 to side 1.
class MH_API RvCreateFillet {
 public:
  /// What one kernel edge of a fillet boundary comes from.
  enum BoundaryEdgeType : std::int32_t {
    /// A rim, front or spring edge of the network.
    BoundaryEdgeType_Network = 0,
    /// A border edge of the network.
    BoundaryEdgeType_Border = 1,
  };

  /// A boundary edge id and whether the chain runs along the edge's own direction.
  using EdgeIDPair = std::pair<long, bool>;
  /// Kernel edges, each with the flag that it is used as given (the form the pass-point surface takes).
  using EdgeUseList = std::vector<std::pair<ZarEdgeDir, bool>>;

  /// One long side of a fillet: its kernel edges from terminal 0 to terminal 1, and the kind of each.
  struct MH_API RTermBoundaryInfo {
    ZarEdgeSequence zZarEdgeSequence;
    std::vector<BoundaryEdgeType> veBoundaryEdgeType;
  };

  /// One end of a fillet: its kernel edges from side 0 to side 1, with, per edge, its kind, the kind of region beyond
  /// the end and whether the edge lies on an open border of the mesh.
  struct MH_API FTermBoundaryInfo {
    ZarEdgeSequence zZarEdgeSequence;
    std::vector<BoundaryEdgeType> veBoundaryEdgeType;
    std::vector<MhwReverseDataDef::RegionType> veNeighborRegionType;
    std::vector<bool> vbIsFreeEdge;
  };

  /// Per side: whether its ends lie on a border or sharp edge, and the first and last usable section.
  struct MH_API FilletInfo {
    bool bIsStartOnBoundary[2] = {false, false};
    bool bIsEndOnBoundary[2] = {false, false};
    std::int32_t iStartIndex[2] = {0, 0};
    std::int32_t iEndIndex[2] = {0, 0};
  };

  /// Per [side][end]: the boundary vertex where the side's rim chain starts (end 0) or ends (end 1), where known.
  struct MH_API BoundaryVertexInfo {
    bool abIsValid[2][2] = {{false, false}, {false, false}};
    double adPosition[2][2][3] = {};
  };

  /// The maker of a fillet's NURBS surface: the face builder asks it, and does not know how the surface is made.
  class MH_API FilletSurfaceCreator {
   public:
    virtual ~FilletSurfaceCreator();

    /// Resets the outputs and makes the surface. An exception is reported and gives null.
    /// @return a new surface that the caller frees, or null.
    _nf_surf* CreateNbf();
    /// Whether the face on the last surface must be refitted to its edges.
    bool IsRequireHealNbf() const { return m_bFitSurfaceToEdges; }
    /// The gap to its edges that a refit of the face aims at; not positive for the model's own.
    double GetRefitTolerance() const { return m_dRefitTolerance; }

   protected:
    FilletSurfaceCreator() = default;
    FilletSurfaceCreator(const FilletSurfaceCreator&) = default;
    FilletSurfaceCreator& operator=(const FilletSurfaceCreator&) = default;

    virtual void OnInitializeOutput();
    /// @return a new surface for the caller, or null.
    virtual _nf_surf* OnCreateNbf() = 0;

    bool m_bFitSurfaceToEdges = false;
    double m_dRefitTolerance = -1.0;
  };

  /// The creator that the reverse pipeline uses for every fillet. Its method picks the way of making the surface:
  /// through the trace's sections, falling back on their pass points; from the side edges and the fillet's mesh; or as
  /// a four-sided filling of the boundary over the mesh.
  class MH_API DefaultFilletSurfaceCreator : public FilletSurfaceCreator {
   public:
    enum Method : int { kBySections = 0, kBySideEdges = 1, kByFourSidedFilling = 2 };

    /// The tolerance array, the boundary records, the edge set and the mesh are borrowed and must outlive the creator.
    /// @param borderEdges the kernel edges of the model's border boundary edges.
    /// @param mesh the fillet's own strip of triangles; may be null, which only the section method can bear.
    /// @throws MhException when the usable sections of a side cannot be found.
    DefaultFilletSurfaceCreator(const double* tolerances, const MhwReverseData& data, int method, bool writeDebugInput,
                                const MhwFillet& fillet, const RTermBoundaryInfo* rTerminals,
                                const FTermBoundaryInfo* fTerminals, const MhwReverseData::ZarEdgeSet& borderEdges,
                                tbx::TbmTriangleSet* mesh);
    /// The same with the border edges in any order.
    DefaultFilletSurfaceCreator(const double* tolerances, const MhwReverseData& data, int method, bool writeDebugInput,
                                const MhwFillet& fillet, const RTermBoundaryInfo* rTerminals,
                                const FTermBoundaryInfo* fTerminals, const std::set<_YX_EDGE*>& borderEdges,
                                tbx::TbmTriangleSet* mesh);
    ~DefaultFilletSurfaceCreator() override;

    /// After `CreateNbf`: whether the surface was made to reach a new corner at [terminal][side], and that corner.
    bool IsConnectPointSet(int terminal, int side) const { return m_abConnectPointSet[terminal][side]; }
    const double* GetConnectPoint(int terminal, int side) const { return m_adConnectPoint[terminal][side]; }

   protected:
    void OnInitializeOutput() override;
    _nf_surf* OnCreateNbf() override;

   private:
    const double* m_pdTol;
    double m_dTraceStep;
    int m_iSectionControlPoint;
    int m_iMethod;
    bool m_bWriteDebugInput;
    /// Whether the model's scan measured as noisy (`MhwReverseData::IsNoisyScan`).
    bool m_bNoisyScan;
    /// On a noisy scan, the one radius of the round across the seam of the fillet's trace where the fillet is cut by
    /// it (`MakeSectionArrayAcrossSeam`) and the round holds one; else 0.
    double m_dRoundRadius = 0.0;
    long m_lFilletID;
    std::vector<MhwReverseData::Section> m_vzSection;
    FilletInfo m_zFilletInfo;
    BoundaryVertexInfo m_zBoundaryVertexInfo;
    const RTermBoundaryInfo* m_azRTermBoundary;
    const FTermBoundaryInfo* m_azFTermBoundary;
    /// The border edges, in their order of creation.
    MhwReverseData::ZarEdgeSet m_sBorderEdge;
    tbx::TbmTriangleSet* m_pzTriangleSet;
    bool m_abConnectPointSet[2][2] = {{false, false}, {false, false}};
    double m_adConnectPoint[2][2][3] = {};
  };

  // ---- The face ----

  /// Makes one trimmed face of the fillet: its surface from the creator, the front edges that no face uses yet laid
  /// onto it, one loop of the four sequences, and a refit of the surface to the edges when the creator asks for it or
  /// a front edge kept the shape of another face.
  /// @param rTerminals, fTerminals arrays of two: per side, per terminal.
  /// @param body receives the surface and the face; null for the current body, which is the current one again on
  ///        return.
  /// @param faces replaced by the new face alone; untouched on failure.
  /// @param failedCount set to 0 on success; may be null.
  /// @return false for a side without edges, without a surface, or when the kernel refuses the face. A face that
  ///         the kernel would not finish is deleted again; the surface stays in the body.
  static bool CreateZarFilletFace(const double* tolerances, bool writeDebugInput, long filletId,
                                  FilletSurfaceCreator& creator, const RTermBoundaryInfo* rTerminals,
                                  const FTermBoundaryInfo* fTerminals, _YX_BODY* body, std::vector<_YX_FACE*>* faces,
                                  std::uint64_t* failedCount);

  // ---- Inputs from the model ----

  /// Fills both side records from the fillet's rim lists (arrays of two). An empty list gives an empty record and a
  /// reported error. @throws MhException when a record's per-edge lists do not match its edges.
  static void MakeRTermBoundaryInfo(const MhwReverseData& data, const std::vector<EdgeIDPair>* lists,
                                    RTermBoundaryInfo* records);
  /// The same for both ends from the fillet's front lists.
  static void MakeFTermBoundaryInfo(const MhwReverseData& data, const std::vector<EdgeIDPair>* lists,
                                    FTermBoundaryInfo* records);
  /// @throws MhException when a side's usable sections cannot be found.
  static FilletInfo MakeFilletInfo(const MhwReverseData& data, const MhwFillet& fillet);
  /// The corners from the first and last boundary edge of each rim list (array of two). A side without edges, or a
  /// vertex id out of range, leaves its corners unknown and is reported.
  static BoundaryVertexInfo MakeBoundaryVertexInfo(const MhwReverseData& data, const std::vector<EdgeIDPair>* lists);
  /// Where the fillet's trace runs round and its two ends meet only each other, in a blend between two fillets of it,
  /// and this fillet is one of them: copies of the sections of both, in their order along the round from the far end
  /// of the one to the far end of the other across the seam. None where the fillet meets no such blend, or is the
  /// only fillet of its trace.
  static std::vector<MhwReverseData::Section> MakeSectionArrayAcrossSeam(const MhwReverseData& data,
                                                                         const MhwFillet& fillet);
  /// Copies of the trace's sections with the given indices, in their order.
  static std::vector<MhwReverseData::Section> MakeSectionArray(const MhwReverseData::Trace& trace,
                                                               const std::deque<long>& sectionIds);

  // ---- Surfaces ----

  /// A surface from the two side sequences and the fillet's strip of triangles alone: one cubic cross-section at each
  /// knot of the sides, skinned, with its first and last rows of control points those of the sides.
  /// @param mesh the strip, whose free edges must form one loop.
  /// @return 0 with a new surface for the caller; 1 or 2 when the side curves or the strip's border fail (2 also for
  ///         no mesh, or a border of other than one loop); 3 to 30 when a step of the construction fails.
  static long CreateSurface(const ZarEdgeSequence& firstSide, const ZarEdgeSequence& secondSide,
                            tbx::TbmTriangleSet* mesh, _nf_surf** surface);

  /// A surface skinned through curves across some of the sections, between their pass points, extended at each end
  /// to the corners where the sides end and thinned where they crowd. Where only one section is picked, each end is
  /// reached by a copy of its curve of its own.
  /// @param sides, the two side sequences (an array of two).
  /// @param connectSet, connectPoints per [terminal][side], the corners the surface was made to reach; flags cleared
  ///        on entry, and possibly partly set on failure.
  /// @return false when no surface could be made.
  static bool CreateSurfaceByPassPoints(double traceStep, int controlPointCount, long filletId,
                                        const std::vector<MhwReverseData::Section>& sections, const FilletInfo& info,
                                        const BoundaryVertexInfo& corners, const EdgeUseList& side0,
                                        const EdgeUseList& side1, const ZarEdgeSequence* sides,
                                        const MhwReverseData::ZarEdgeSet& borderEdges, _nf_surf** surface,
                                        bool connectSet[2][2], double connectPoints[2][2][3]);

  // ---- Replays of a captured fillet ----
  //
  // With a debug folder set and `MhwFillet::s_bWriteDebugInput` on, the pipeline leaves in that folder what a fillet's
  // surface and face are made from: its placed sections ("FilletSection_<id>.txt"), its strip of triangles
  // ("Fillet_<id>.obj"), and its boundary as a model file whose body groups hold the edges of each side and end
  // ("Fillet_<id>_V2.wnf", or "Fillet_<id>.wnf" with the side edges alone), and for a scan measured as noisy what its
  // fillet is made from beyond them ("FilletSection_<id>_Noisy.txt"). These rebuild one fillet from them; the caller
  // loads the model file as a body (`yx_ReadEntitiesFromWNF`). Section files are read only while a debug folder is
  // set. Where the noisy file is there beside the section file, the fillet is made again as on such a scan, and one
  // that does not read fails the replay with 10.

  /// The surface from the side edges of a body loaded from a side-edge capture, and the strip.
  /// @return 0 with a new surface for the caller; 1 to 7 when the body's groups cannot be read (2 unless it has
  ///         exactly two, 4 when a side's group is missing); 20 when the surface fails.
  static long TestCreateFilletSurface(_YX_BODY* body, tbx::TbmTriangleSet* mesh, _nf_surf** surface);
  /// The surface from the captured sections placed on the side edges of such a body.
  /// @param sides receives the two side sequences read from the body; may be null.
  /// @return 0; 1 to 8 as above; 10 when the section file cannot be read, names an edge that its side does not have,
  ///         or its sections cannot be completed; 20 when the surface fails.
  /// @throws MhException for a section file with a value that is not a number.
  static long TestCreateFilletSurfaceBySection(const double* tolerances, _YX_BODY* body, const char* sectionPath,
                                               _nf_surf** surface, ZarEdgeSequence* sides);
  /// The face, through the face builder, from a body loaded from a boundary capture and the section file. It asks
  /// the builder for a capture of its own, under fillet id 0.
  /// @param fitToEdges receives whether the surface maker asked for a refit; may be null.
  /// @return 0 with the face; 10 when the builder fails or the section file names an edge that its side does not
  ///         have; 99 after a reported exception.
  static long TestCreateFilletFaceBySection(const double* tolerances, _YX_BODY* body, const char* sectionPath,
                                            std::vector<_YX_FACE*>* faces, bool* fitToEdges);

 private:
  friend class DefaultFilletSurfaceCreator;
  friend struct RvCreateFilletTestAccess;

  /// A surface through the trace's sections placed on the two sides, refined at both ends.
  /// @param sides, borderFlags arrays of two; `borderFlags[s]` has one entry per edge of `sides[s]`.
  /// @param fTerminals an array of two, or null.
  /// @param mesh only for the capture of the input.
  /// @param roundRadius on a noisy scan, where not 0, the radius that the surface takes in place of the one that the
  ///        fillet's own sections hold.
  /// @param refitTolerance the gap that a refit of the face aims at, which a capture of a noisy scan's fillet keeps.
  /// @param fitToEdges may be null; set when the ends were grown along a front sequence of several edges.
  /// @return 0 with the surface; 2 for fewer than two placed sections; 10 when the surface fails; 99 after an
  ///         exception.
  static long CreateSurfaceByArc(double traceStep, bool writeDebugInput, long filletId,
                                 const std::vector<MhwReverseData::Section>& sections, const FilletInfo& info,
                                 const ZarEdgeSequence* sides, const std::vector<bool>* borderFlags,
                                 const ZarEdgeSequence* fTerminals, const tbx::TbmTriangleSet* mesh, double roundRadius,
                                 double refitTolerance, _nf_surf** surface, bool* fitToEdges);
  /// The mean width of the sections, each the sum of the lengths of its two halves from its centre; 0 for none.
  static double GetAverageWidth(const std::vector<MhwReverseData::Section>& sections);
};
