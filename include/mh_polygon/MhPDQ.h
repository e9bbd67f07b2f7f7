#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "mh_polygon/MhDecomposition.h"
#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhError.h"
#include "mh_polygon/MhThreshold.h"
#include "mh_polygon/MhwMultiTriangle.h"

namespace mhns {
class Progress;
}
namespace tbx {
class TbmPointCloud;
}
namespace mhns {
class MhArgsForRemesh;
}

/// Checks, repairs and reworks one mesh, in place. The mesh must outlive the object, and one thread at a time uses
/// both.
///
///     MhPDQ quality(mesh);
///     quality.AddCheckCategory(MhPDQ::MH_CAT_FREE_EDGE, nullptr);
///     quality.DoCheck(false);
///     for (const MhErrorFreeEdge* hole : quality.errors<MhErrorFreeEdge>()) ...
///     quality.RepairAll(nullptr, false);
///
/// Repairs have no result: what they could not mend, the next check finds again.
class MH_API MhPDQ : public MhDeviationStore {
 public:
  explicit MhPDQ(MhwMultiTriangle& mesh);
  MhPDQ(const MhPDQ&) = delete;
  MhPDQ& operator=(const MhPDQ&) = delete;
  virtual ~MhPDQ();

  MhwMultiTriangle& mesh() const { return m_mesh; }

  // ---- Categories and their thresholds ----

  /// Where a threshold is named, it is an MhThresholdDouble. The ids 4, 8 and 14 are accepted and find nothing.
  enum CATEGORY_ID : int {
    MH_CAT_NONE = -1,
    MH_CAT_COMPLEX_EDGE = 0,          ///< More than two triangles on an edge.
    MH_CAT_SINGULAR_VERTEX = 1,       ///< The surface is pinched at a vertex.
    MH_CAT_FREE_EDGE = 2,             ///< Holes and open borders.
    MH_CAT_INCONSISTENT_NORMAL = 3,   ///< Neighbours that are wound against each other.
    MH_CAT_SLIVER_TRIANGLE = 5,       ///< A corner within the threshold, in degrees, of 0 or 180.
    MH_CAT_LONG_EDGE = 6,             ///< Longer than the threshold.
    MH_CAT_SHORT_EDGE = 7,            ///< Shorter than the threshold.
    MH_CAT_TINY_VOLUME = 9,           ///< A closed shell of less volume than the threshold.
    MH_CAT_SHARP_EDGE = 10,           ///< Triangles that enclose no more than the threshold, in degrees.
    MH_CAT_CAVITY = 11,               ///< A closed shell that faces inwards or lies inside another.
    MH_CAT_DUPLICATED_TRIANGLE = 12,  ///< The same corners in the same winding.
    MH_CAT_TINY_SHELL = 13,           ///< A shell of less area than the threshold.
    MH_CAT_LAMINA = 15,               ///< The two apexes of an edge within the threshold, which is optional.
    MH_CAT_OVERHANG = 16,             ///< Needs support; takes an MhThresholdDoubleWithVector of degrees and "up".
    MH_CAT_TUNNEL = 17,               ///< A through hole about as narrow as the triangles.
    MH_CAT_HANDLE = 18,               ///< A bridge about as thin as the triangles.
    MH_CAT_FOLDED_AREA = 19,          ///< A crumpled patch, with folds sharper than the threshold, in degrees.
  };

  /// @return false for an unknown id; also for a threshold of the wrong type, though the category is then enabled.
  bool AddCheckCategory(CATEGORY_ID id, const MhThreshold* threshold);
  bool RemoveCheckCategory(CATEGORY_ID id);

  // ---- Repair types and parameters ----

  struct DUPLICATED_TRIANGLE_REPAIR_TYPE {
    static constexpr int MH_RT_DELETE = 0;
    static constexpr int MH_RT_SEPARATE = 1;
  };
  struct COMPLEX_EDGE_REPAIR_TYPE {
    static constexpr int MH_RT_DEL_AND_FILL_HOLE = 0;
    static constexpr int MH_RT_DEL_AROUND_VTX = 1;
    static constexpr int MH_RT_DEL_AROUND_EDGE = 3;
    static constexpr int MH_RT_DEL_AROUND_EDGE_RESTORE_VTX = 7;
    static constexpr int MH_RT_CUT = 10;
    static constexpr int MH_RT_CUT_AND_STITCH = 100;
    static constexpr int MH_RT_CUT_AND_STITCH_AND_DEL_UNPAIRED = 101;
    static constexpr int MH_RT_INSERT_VTX = 901;
  };
  struct SINGULAR_VERTEX_REPAIR_TYPE {
    static constexpr int MH_RT_CUT = 0;
    static constexpr int MH_RT_DEL = 4;
    static constexpr int MH_RT_DEL_RESTORE_VTX = 5;
  };
  struct INCONSISTENT_NORMAL_REPAIR_TYPE {
    static constexpr int MH_RT_TURN_OVER_SMALL_AREA = 0;
    static constexpr int MH_RT_TURN_OVER_OUTWARD = 1;
    static constexpr int MH_RT_TURN_OVER_OUTWARD_RESTORE_VTX = 3;
    static constexpr int MH_RT_CUT = 100;
  };
  struct FREE_EDGE_REPAIR_TYPE {
    static constexpr int MH_RT_NORMAL = 0;
    static constexpr int MH_RT_AVOID_SHARP_EDGE = 4;
    static constexpr int MH_RT_DEL_TINY_SHELL = 11;
    static constexpr int MH_RT_SKIP_LONGEST_HOLE = 1000;
  };
  struct SHARP_EDGE_REPAIR_TYPE {
    static constexpr int MH_RT_AVERAGE = 0;
    static constexpr int MH_RT_DEL_AND_FILL_HOLE = 1;
    static constexpr int MH_RT_DEL_AND_FILL_HOLE_ON_PLANE = 3;
    static constexpr int MH_RT_DEL = 13;
    static constexpr int MH_RT_DEL_RESTORE_VTX = 14;
  };
  struct LAMINA_REPAIR_TYPE {
    static constexpr int MH_RT_DEL = 0;
    static constexpr int MH_RT_INSERT_MID = 1;
    static constexpr int MH_RT_DEL_IGNORE_DEV = 101;
  };

  void SetDuplicatedTriangleRepairType(int type) { m_settings.duplicatedTriangleRepairType = type; }
  void SetComplexEdgeRepairType(int type) { m_settings.complexEdgeRepairType = type; }
  void SetSingularVertexRepairType(int type) { m_settings.singularVertexRepairType = type; }
  void SetFreeEdgeRepairType(int type) { m_settings.freeEdgeRepairType = type; }
  void SetInconsistentNormalRepairType(int type) { m_settings.inconsistentNormalRepairType = type; }
  void SetSliverTriangleRepairType(int type) { m_settings.sliverTriangleRepairType = type; }
  void SetLongEdgeRepairType(int type) { m_settings.longEdgeRepairType = type; }
  void SetShortEdgeRepairType(int type) { m_settings.shortEdgeRepairType = type; }
  void SetTinyVolumeRepairType(int type) { m_settings.tinyVolumeRepairType = type; }
  void SetTinyShellRepairType(int type) { m_settings.tinyShellRepairType = type; }
  void SetSharpEdgeRepairType(int type) { m_settings.sharpEdgeRepairType = type; }
  void SetCavityRepairType(int type) { m_settings.cavityRepairType = type; }
  void SetLaminaRepairType(int type) { m_settings.laminaRepairType = type; }
  void SetTunnelRepairType(int type) { m_settings.tunnelRepairType = type; }
  void SetHandleRepairType(int type) { m_settings.handleRepairType = type; }
  void SetFoldedAreaRepairType(int type) { m_settings.foldedAreaRepairType = type; }

  /// Sets the parameters of a repair:
  /// - free edges: MhThreshold2DoubleWithDoubleBoolInt(clean-up length, widest hole, fairing, separate patch, code), or
  ///   MhThreshold2DoubleWithBoolInt without the fairing. The codes 1, 2, 3 and any other ask for 0, 1, 4 and 8
  ///   threads;
  /// - slivers and short edges: MhThreshold2Double of two deviation limits;
  /// - sharp edges and laminas: MhThresholdDouble of a deviation limit, which is also the first limit of the above;
  /// - cavities: MhThresholdDouble of the largest volume to remove.
  /// @return false, with nothing changed, for any other category or record.
  bool AddRepairParam(CATEGORY_ID id, const MhThreshold* parameters);

  /// All that the calls above have set.
  struct Settings {
    static constexpr double kUnlimited = std::numeric_limits<double>::max();

    int checkFlags = 0;       ///< Bit n: category n is enabled.
    int checkFlagsExtra = 0;  ///< Bit n: category 16 + n is enabled.

    double sliverAngle = 0;
    double longEdgeLength = kUnlimited;
    double shortEdgeLength = -1;
    double tinyVolumeThreshold = 0;
    double tinyShellThreshold = 0;
    double laminaDistance = 0;
    double sharpEdgeAngle = 0;
    Vec3 overhangDirection{};
    double overhangAngle = 90;
    double foldedAreaThreshold = 0;

    int duplicatedTriangleRepairType = DUPLICATED_TRIANGLE_REPAIR_TYPE::MH_RT_SEPARATE;
    int complexEdgeRepairType = COMPLEX_EDGE_REPAIR_TYPE::MH_RT_CUT_AND_STITCH;
    int singularVertexRepairType = SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_CUT;
    int freeEdgeRepairType = FREE_EDGE_REPAIR_TYPE::MH_RT_NORMAL;
    int inconsistentNormalRepairType = INCONSISTENT_NORMAL_REPAIR_TYPE::MH_RT_TURN_OVER_SMALL_AREA;
    int sharpEdgeRepairType = SHARP_EDGE_REPAIR_TYPE::MH_RT_AVERAGE;
    int laminaRepairType = LAMINA_REPAIR_TYPE::MH_RT_DEL;
    int sliverTriangleRepairType = 0;
    int longEdgeRepairType = 0;
    int shortEdgeRepairType = 0;
    int tinyVolumeRepairType = 0;
    int tinyShellRepairType = 0;
    int cavityRepairType = 0;
    int tunnelRepairType = 0;
    int handleRepairType = 0;
    int foldedAreaRepairType = 0;

    double freeEdgeRepairValue1 = 0;           ///< The length below which edges of a patch are cleaned up.
    double freeEdgeRepairValue2 = kUnlimited;  ///< The widest hole that is filled.
    double freeEdgeRepairValue3 = 1;           ///< The parameter of curvature fairing.
    bool freeEdgeRepairHasValue3 = true;       ///< Whether patches are faired, rather than denoised.
    bool freeEdgeRepairFlag = false;           ///< Whether each patch becomes a mesh of its own.
    int freeEdgeRepairMode = 4;                ///< The threads that fill a hole.
    double cavityRepairValue = kUnlimited;     ///< The largest cavity that is removed.
    double repairValue1 = kUnlimited;  ///< Deviation limit of sliver, short-edge, sharp-edge and lamina repairs.
    double repairValue2 = kUnlimited;  ///< Second deviation limit of sliver and short-edge repairs.
  };

  const Settings& settings() const { return m_settings; }

  // ---- Defect records ----

  /// Slivers, long edges and short edges are kept by value, in a set. All other kinds are kept by pointer, in a list,
  /// and belong to this object.
  template <class Record>
  using Errors = std::conditional_t<std::totally_ordered<Record>, std::set<Record>, std::list<Record*>>;
  template <class Record>
  using ErrorIterator = typename Errors<Record>::iterator;

  template <class Record>
  const Errors<Record>& errors() const {
    return const_cast<MhPDQ*>(this)->ErrorsOf<Record>();
  }

#define MH_ERROR_ACCESSORS(Kind)                                                              \
  ErrorIterator<MhError##Kind> GetBegin##Kind() { return ErrorsOf<MhError##Kind>().begin(); } \
  ErrorIterator<MhError##Kind> GetEnd##Kind() { return ErrorsOf<MhError##Kind>().end(); }     \
  auto GetBegin##Kind() const { return errors<MhError##Kind>().begin(); }                     \
  auto GetEnd##Kind() const { return errors<MhError##Kind>().end(); }

  // GetBeginDuplicatedTriangle and GetEndDuplicatedTriangle, and so on to GetEndFoldedArea.
  MH_ERROR_ACCESSORS(DuplicatedTriangle)
  MH_ERROR_ACCESSORS(ComplexEdge)
  MH_ERROR_ACCESSORS(SingularVertex)
  MH_ERROR_ACCESSORS(FreeEdge)
  MH_ERROR_ACCESSORS(InconsistentNormal)
  MH_ERROR_ACCESSORS(SliverTriangle)
  MH_ERROR_ACCESSORS(LongEdge)
  MH_ERROR_ACCESSORS(ShortEdge)
  MH_ERROR_ACCESSORS(TinyVolume)
  MH_ERROR_ACCESSORS(TinyShell)
  MH_ERROR_ACCESSORS(SharpEdge)
  MH_ERROR_ACCESSORS(Cavity)
  MH_ERROR_ACCESSORS(Lamina)
  MH_ERROR_ACCESSORS(Overhang)
  MH_ERROR_ACCESSORS(Tunnel)
  MH_ERROR_ACCESSORS(Handle)
  MH_ERROR_ACCESSORS(FoldedArea)
#undef MH_ERROR_ACCESSORS

  /// Takes over a record that was made with `new`.
  template <class Record>
  void PushError(Record* record) {
    std::unique_ptr<Record> owner(record);
    ErrorsOf<Record>().push_back(record);
    static_cast<void>(owner.release());
  }

  /// Adds a sliver, a long edge or a short edge, unless it is there already.
  template <class Record>
  requires std::is_class_v<Record>
  void PushError(const Record& record) { ErrorsOf<Record>().insert(record); }

  /// Destroys a record. @return the position of the next.
  template <class Iterator>
  Iterator EraseError(Iterator position) {
    using Entry = typename Iterator::value_type;
    if constexpr (std::is_pointer_v<Entry>) delete *position;
    return ErrorsOf<std::remove_pointer_t<Entry>>().erase(position);
  }

  /// Whether no duplicated triangle, complex edge, singular vertex or inconsistent normal is on record.
  bool HasNormalTopology() const {
    return m_errors.duplicatedTriangleErrors.empty() && m_errors.complexEdgeErrors.empty() &&
           m_errors.singularVertexErrors.empty() && m_errors.inconsistentNormalErrors.empty();
  }

  /// The meshes that operations have made, such as separate patches. They live until the next check.
  const std::vector<tbx::TbmTriangleSet*>& GetWpDefMultiTriangleCreatedArray() const { return m_createdTriangleSets; }
  /// Hands those meshes over to the caller.
  std::vector<tbx::TbmTriangleSet*> ReleaseWpDefMultiTriangleCreatedArray();

  // ---- Checking the whole mesh ----

  /// The results of DoCheck.
  static constexpr int kCheckDone = 0;  ///< Whatever was found.
  static constexpr int kCheckNoCategory = -1;
  static constexpr int kCheckNoShells = 3;  ///< The mesh could not be split into shells.
  static constexpr int kCheckCancelled = 65534;
  static constexpr int kCheckEmptyMesh = 65535;

  /// Drops the records of all kinds, then looks for the enabled categories. It polls only when it reports progress.
  int DoCheck(bool withProgress);
  /// The same for one category, enabled or not, with its stored threshold.
  int DoCheck(CATEGORY_ID id, bool withProgress);

  // ---- Checking chosen elements ----
  // Each replaces the content of `found` by new records, which the caller owns, and does not free the old ones. A null
  // element gives false and no records.

  bool CheckSingularVertex(const std::set<MhwVertexP>& vertices, std::list<MhErrorSingularVertex*>& found) const;
  bool CheckSliverTriangle(const std::set<MhwTriangleP>& triangles, std::list<MhErrorSliverTriangle*>& found,
                           double degrees) const;
  bool CheckLongEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorLongEdge*>& found, double length) const;
  bool CheckShortEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorShortEdge*>& found, double length) const;
  bool CheckOverhang(const std::set<MhwTriangleP>& triangles, std::list<MhErrorOverhang*>& found, double degrees,
                     const double* up) const;
  bool CheckDuplicatedTriangle(const std::set<MhwTriangleP>& triangles,
                               std::list<MhErrorDuplicatedTriangle*>& found) const;
  bool CheckFreeEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorFreeEdge*>& found) const;
  bool CheckComplexEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorComplexEdge*>& found) const;
  bool CheckSharpEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorSharpEdge*>& found, double degrees) const;
  /// Passes over null edges.
  bool CheckInconsistentNormal(const std::set<MhwEdgeP>& edges, std::list<MhErrorInconsistentNormal*>& found) const;

  /// These search from the given triangles, and append to `found`. @return 0; 99 after an exception in CheckTunnel.
  int CheckTunnel(const std::vector<int>& triangles, std::list<MhErrorTunnel*>& found) const;
  int CheckHandle(const std::vector<int>& triangles, std::list<MhErrorHandle*>& found) const;
  /// @param onlyGiven otherwise the whole mesh is searched.
  /// @param rings how many rings of triangles round a fold belong to its area.
  int CheckFoldedArea(bool onlyGiven, const std::vector<int>& triangles, int rings,
                      std::list<MhErrorFoldedArea*>& found) const;

  enum MH_OVERHANG_CRITERION : int { MH_OVERHANG_PROJECTED_AREA = 0, MH_OVERHANG_SUPPORT_VOLUME = 1 };

  /// Finds, to a tenth of a degree, the unit "up" direction with the least overhang. It tests every triangle against
  /// some 65,000 directions, on all cores.
  bool CalcAppropriateAxis(double overhangDegrees, double* up, MH_OVERHANG_CRITERION criterion) const;

  // ---- Repairs ----
  // Repair takes one record. With progress on, it shows `*progressValue` and adds `*progressStep` to it. It destroys a
  // record that it has dealt with and keeps any other, and returns where a walk over the records goes on: at their end
  // after a cancel. The RepairAll members take all records of their kind. `labels`, which may be null, pass from a
  // triangle to its replacements; `option` means nothing unless a member says so.

  // -- Everything --

  /// Checks and repairs kind by kind: first the topology, then small shells, then in six rounds sharp edges, slivers
  /// and edge lengths. Duplicates, singular vertices, complex edges and inconsistent normals are always repaired, the
  /// others only when their category is enabled; laminas, tunnels, handles and folded areas never. With a complex-edge
  /// repair type that deletes, the topology is repaired over and over, a bounded number of times.
  void RepairAll(mhns::TriangleLabels* labels, bool withProgress);

  // -- Duplicated triangles, complex edges, singular vertices --
  // "Origins" are a mhns::TriangleWorkDataManager<int>, in which a new triangle gets the index of the one it replaces.
  // A "restore slot" is the address of an `unsigned long`, the id of a vertex slot: with it, the RESTORE_VTX types add
  // a vertex that went with its last triangle again, as a lone point with its value in that slot.

  /// Keeps the first triangle and deletes the others, whatever the repair type.
  ErrorIterator<MhErrorDuplicatedTriangle> Repair(ErrorIterator<MhErrorDuplicatedTriangle> position, bool withProgress,
                                                  double* progressStep, double* progressValue,
                                                  mhns::TriangleLabels* labels, void* option);
  /// MH_RT_SEPARATE lifts the further layers of a doubled patch off its rim, without progress or polls. Duplicates that
  /// do not touch the rim are recorded anew. @param option origins.
  void RepairAllDuplicatedTriangle(bool withProgress, mhns::TriangleLabels* labels, void* option);

  /// MH_RT_CUT gives each fan at the edges' ends a vertex of its own. MH_RT_INSERT_VTX pairs the triangles of each edge
  /// round new vertices, and keeps on record the edges where that fails. Every other type deletes the triangles at the
  /// ends and, except for MH_RT_DEL_AROUND_VTX, fills the holes.
  ErrorIterator<MhErrorComplexEdge> Repair(ErrorIterator<MhErrorComplexEdge> position, bool withProgress,
                                           double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                           void* option);
  /// The CUT_AND_STITCH types run RepairComplexEdge on each shell that needs it, and attach triangle normal data. The
  /// deleting types also delete all fans but one wherever they have pinched the surface.
  /// @param option origins for the CUT_AND_STITCH types, a restore slot for MH_RT_DEL_AROUND_EDGE_RESTORE_VTX.
  void RepairAllComplexEdge(bool withProgress, mhns::TriangleLabels* labels, void* option);
  /// Cuts a shell open along its complex edges, and along the inconsistent edges joined to them, then stitches the
  /// sheets together again in pairs that are wound alike, larger pieces first. What finds no partner keeps a free edge;
  /// MH_RT_CUT_AND_STITCH_AND_DEL_UNPAIRED deletes it as far as it lies on another layer.
  /// @param visitedSlot a triangle slot of one byte, or null. With it, the shell's index list gains the triangles that
  ///        the cut has made, and has -1 for those they replace.
  /// @return false on failure. Edits made until then stay.
  bool RepairComplexEdge(MhConnectedComponent* shell, unsigned long* visitedSlot, mhns::TriangleLabels* labels,
                         mhns::TriangleWorkDataManager<int>* origins);

  /// The first fan keeps the vertex; the others get copies of it, or are deleted.
  /// @param option origins for MH_RT_CUT, a restore slot for MH_RT_DEL_RESTORE_VTX.
  ErrorIterator<MhErrorSingularVertex> Repair(ErrorIterator<MhErrorSingularVertex> position, bool withProgress,
                                              double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                              void* option);
  /// The deleting types go on to the vertices that their deletions have pinched.
  void RepairAllSingularVertex(bool withProgress, mhns::TriangleLabels* labels, void* option);

  // -- Inconsistent normals --

  /// The TURN_OVER types wind the whole region of the record alike, and attach triangle normal data. Where that cannot
  /// be done, as in a Moebius strip, they delete triangles; the recorded singular vertices are deleted along with
  /// those. MH_RT_CUT parts the mesh at the edges instead. A record that cannot be repaired stays, without its edges.
  ErrorIterator<MhErrorInconsistentNormal> Repair(ErrorIterator<MhErrorInconsistentNormal> position, bool withProgress,
                                                  double* progressStep, double* progressValue,
                                                  mhns::TriangleLabels* labels, void* option);
  /// @param option a restore slot for MH_RT_TURN_OVER_OUTWARD_RESTORE_VTX.
  void RepairAllInconsistentNormal(bool withProgress, mhns::TriangleLabels* labels, void* option);

  // -- Free edges --

  /// Fills the hole, unless it is too wide or the chain does not close. A hole that stays open keeps its record.
  /// Patches get no labels, and the lowest float as their deviation, since no surface was there to stray from.
  /// - Type 1 also rids the patch of edges and heights below the clean-up length.
  /// - MH_RT_AVOID_SHARP_EDGE refuses a patch that folds against the mesh. Given a limit on the edges, it then widens
  /// the hole at the folds and tries again.
  ErrorIterator<MhErrorFreeEdge> Repair(ErrorIterator<MhErrorFreeEdge> position, bool withProgress,
                                        double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                        void* option);
  /// - MH_RT_SKIP_LONGEST_HOLE, added to another type, leaves the longest loop of each shell open.
  /// - MH_RT_DEL_TINY_SHELL fills nothing. It deletes the small open shells that lie against other triangles.
  /// @param option for MH_RT_DEL_TINY_SHELL a `std::uint64_t`: shells of up to three times as many triangles are small.
  /// Without it none is.
  void RepairAllFreeEdge(bool withProgress, mhns::TriangleLabels* labels, void* option);
  /// @param maxEdgeCount the longest loop to fill; with 0, the widest hole of the settings applies instead.
  /// @param angleLimit, pointCloud the `foldLimit` and the `cloud` of MhwMultiTriangle::FillHole.
  void RepairAllFreeEdge(std::uint64_t maxEdgeCount, double angleLimit, bool withProgress,
                         tbx::TbmPointCloud* pointCloud, void* option);

  // -- Sharp edges, laminas, turned-over triangles --

  /// MH_RT_AVERAGE smooths the ends of the edges twice, within the deviation limit. MH_RT_DEL_AND_FILL_HOLE replaces
  /// the triangles at those ends by a patch, the ON_PLANE type those of them that lie in the plane of the fold; type 2
  /// only deletes them. The types 10, 11 and 12 are 0, 1 and 2 without regard to deviations. Attaches triangle normal
  /// data; labels are not handed on.
  /// @param option for MH_RT_DEL_AND_FILL_HOLE_ON_PLANE a `double` that it cannot do without: the least magnitude of
  /// the cosine between a triangle in the plane and that plane. For MH_RT_DEL_RESTORE_VTX a restore slot.
  ErrorIterator<MhErrorSharpEdge> Repair(ErrorIterator<MhErrorSharpEdge> position, bool withProgress,
                                         double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                         void* option);
  void RepairAllSharpEdge(bool withProgress, mhns::TriangleLabels* labels, void* option);

  /// Deletes the two triangles and closes the gap: by welding their apexes, or with MH_RT_INSERT_MID by pulling both to
  /// the middle of the edge, within the deviation limit. Refuses to pinch the surface. Labels are not handed on.
  ErrorIterator<MhErrorLamina> Repair(ErrorIterator<MhErrorLamina> position, bool withProgress, double* progressStep,
                                      double* progressValue, mhns::TriangleLabels* labels, void* option);
  void RepairAllLamina(bool withProgress, mhns::TriangleLabels* labels, void* option);

  /// Removes those of the triangles that are folded back on two of their neighbours, by the sharp-edge angle, and face
  /// as none of them does. The set loses what lay round an edit, and gains what is still turned over there.
  /// @return false for an angle of 180 degrees or more, and when an edit fails.
  bool RepairAllTurnedOverTriangles(std::set<MhwTriangleP>& triangles);

  // -- Slivers, long edges, short edges --

  // The repairs of single records keep the sets up to date, and plan the progress anew for the records ahead. The
  // RepairAll members take the worst first and go on to the defects that their own edits make. They end with those on
  // record that they could not mend; a cancel drops the rest. A `region` is a std::set<MhwTriangleP> that follows the
  // edits. Only the types that are confined to it read it, and without it they do nothing.

  /// The bits of a sliver repair type. 0 allows all three edits; a negative type does nothing.
  struct SLIVER_TRIANGLE_REPAIR_TYPE {
    static constexpr int kSwap = 1;      ///< The longest side.
    static constexpr int kMove = 2;      ///< The sharpest corner, to the centroid.
    static constexpr int kCollapse = 4;  ///< The shortest side.
    static constexpr int kKeepFreeEdges = 8;
    static constexpr int kInRegion = 16;
    static constexpr int kSwapByAngleAlone = 32;  ///< Even when that folds the surface more.
    static constexpr int kIgnoreDeviation = 100;  ///< No bit: it is added to them.
  };
  /// Type 0 splits anywhere, until no edge is long.
  struct LONG_EDGE_REPAIR_TYPE {
    static constexpr int kInRegion = 1;  ///< In as many passes as the longest edge calls for.
    static constexpr int kInRegionFivePasses = 2;
  };
  /// Type 0 collapses within the long-edge length and the deviation limits; types above 1 have no limits.
  struct SHORT_EDGE_REPAIR_TYPE {
    static constexpr int kInRegion = 1;  ///< For a single record it means no limits.
  };

  /// Swaps or moves. It collapses only with type 24, and then only a free edge. Attaches triangle normal data.
  /// @return a position that does not lie beyond the slivers that the edit has made.
  ErrorIterator<MhErrorSliverTriangle> Repair(ErrorIterator<MhErrorSliverTriangle> position, bool withProgress,
                                              double* progressStep, double* progressValue, void* option);
  void RepairAllSliverTriangle(bool withProgress, mhns::TriangleLabels* labels, void* region);

  /// Splits the edge in the middle.
  ErrorIterator<MhErrorLongEdge> Repair(ErrorIterator<MhErrorLongEdge> position, bool withProgress,
                                        double* progressStep, double* progressValue, void* option);
  void RepairAllLongEdge(bool withProgress, mhns::TriangleLabels* labels, void* region);

  /// Collapses the edge.
  ErrorIterator<MhErrorShortEdge> Repair(ErrorIterator<MhErrorShortEdge> position, bool withProgress,
                                         double* progressStep, double* progressValue, void* option);
  void RepairAllShortEdge(bool withProgress, mhns::TriangleLabels* labels, void* region);

  // -- Shells and unused vertices --

  /// These delete the shell; a cavity only when its volume is within the limit.
  ErrorIterator<MhErrorTinyVolume> Repair(ErrorIterator<MhErrorTinyVolume> position, bool withProgress,
                                          double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                          void* option);
  ErrorIterator<MhErrorTinyShell> Repair(ErrorIterator<MhErrorTinyShell> position, bool withProgress,
                                         double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                         void* option);
  ErrorIterator<MhErrorCavity> Repair(ErrorIterator<MhErrorCavity> position, bool withProgress, double* progressStep,
                                      double* progressValue, mhns::TriangleLabels* labels, void* option);
  void RepairAllTinyVolume(bool withProgress, mhns::TriangleLabels* labels, void* option);
  void RepairAllTinyShell(bool withProgress, mhns::TriangleLabels* labels, void* option);
  void RepairAllCavity(bool withProgress, mhns::TriangleLabels* labels, void* option);

  /// Deletes the vertices without a triangle.
  bool RemoveUnusedVertices();

  // -- Tunnels, handles, folded areas --

  /// These cut the area out and fill the holes. An area whose border touches itself, or runs partly along a free edge,
  /// is left as it is. The record goes in either case.
  /// @param option a std::set<MhwTriangleP>, or null. It gains the patches, or a folded area that was left.
  ErrorIterator<MhErrorTunnel> Repair(ErrorIterator<MhErrorTunnel> position, bool withProgress, double* progressStep,
                                      double* progressValue, mhns::TriangleLabels* labels, void* option);
  ErrorIterator<MhErrorHandle> Repair(ErrorIterator<MhErrorHandle> position, bool withProgress, double* progressStep,
                                      double* progressValue, mhns::TriangleLabels* labels, void* option);
  ErrorIterator<MhErrorFoldedArea> Repair(ErrorIterator<MhErrorFoldedArea> position, bool withProgress,
                                          double* progressStep, double* progressValue, mhns::TriangleLabels* labels,
                                          void* option);
  void RepairAllTunnel(bool withProgress, mhns::TriangleLabels* labels, void* option);
  void RepairAllHandle(bool withProgress, mhns::TriangleLabels* labels, void* option);
  /// Searches the patches for folds and repairs once more, with wider areas. Leaves no record, and ignores the option.
  void RepairAllFoldedArea(bool withProgress, mhns::TriangleLabels* labels, void* option);

  // ---- Stitching. `labels`, which may be null, pass from a triangle to its replacements. ----

  /// Closes cracks: welds free edges that face each other across a gap, splitting them where the two sides do not
  /// match. Three passes allow for `initialTolerance` (if it is less than the gap), half the gap and the whole gap.
  /// Each first collapses all free edges shorter than that, so keep the gap below the size of the triangles. Sides that
  /// are wound against each other stay apart. It reports progress and can be cancelled.
  /// @param snapLength an edge is not split nearer than this to its ends.
  /// @param initialTolerance for a soup, it should cover the scatter among the copies of a point. A pass that reaches
  ///        only some of them splits edges for the others, which can leave tiny handles.
  /// @return true however much was closed; false for a mesh without edges, a tolerance of at most 1e-12, or a cancel
  ///         request. Edits made until then stay.
  bool Stitch(double gapTolerance, double snapLength, double initialTolerance, mhns::TriangleLabels* labels);
  /// With an initial tolerance of 0.01.
  bool Stitch(double gapTolerance, double snapLength, mhns::TriangleLabels* labels);

  /// Welds pairs of free edges, however far apart they are; the edge of lower index stays where it is. Pairs that
  /// cannot be welded are dropped.
  /// @param pairs holds each pair both ways, and is used up.
  /// @param progressRange the start and the end on the process meter; they are put in order.
  /// @return false when cancelled, with the remaining pairs in the map.
  bool StitchAllEdgePair(std::map<MhwEdgeP, MhwEdgeP>& pairs, mhns::TriangleLabels* labels,
                         double* const progressRange);

  // ---- Self-intersections ----

  /// For each side wall of a thickened sheet: the two vertices of the free edge it stands on, then its two triangles.
  using WallPairs = std::deque<std::pair<std::pair<int, int>, std::pair<int, int>>>;

  /// Cuts a closed mesh along the lines where it passes through itself, keeps one of the surfaces that result and
  /// deletes the rest, separate shells and voids included. Then it repairs complex edges and singular vertices.
  /// Decisions are exact on a grid of about 5e-9 of the mesh's size, but the new vertices are stored in single
  /// precision, so slivers and minute crossings can remain. For a plain solid that faces outwards:
  ///
  ///     quality.RemoveSelfIntersection(false, false, 1, 0, nullptr, nullptr, nullptr, {}, 0, 100);
  ///
  /// @param shiftUnmarkedVertices first move each unmarked vertex by -`shiftDistance` along the mean normal of its
  ///        marked triangles. Needs both mark slots.
  /// @param restoreShiftedVertices with the shift: move them back in the end, and rebuild the walls of `wallPairs`.
  ///        Otherwise the surface of the largest area stays, and of it only the largest piece of `keptTriangles`.
  /// @param orientationHint keep the surface of the largest signed volume if positive, of the smallest if negative, of
  ///        the largest absolute volume if 0.
  /// @param triangleMarkSlot, vertexMarkSlot ids of slots, in which an element is marked by having a value. A line is
  ///        cut only if it runs between two unmarked triangles somewhere.
  /// @return false for a mesh without extent, at a free edge, at a complex edge of the input and after a cancel
  ///         request. Edits made until then stay.
  bool RemoveSelfIntersection(bool shiftUnmarkedVertices, bool restoreShiftedVertices, double orientationHint,
                              double shiftDistance, unsigned long* triangleMarkSlot, unsigned long* vertexMarkSlot,
                              const WallPairs* wallPairs, const std::set<int>& keptTriangles, double progressStart,
                              double progressRange);

  // ---- Offset ----

  enum MH_OFFSET_WAY : int {
    /// Each triangle moves along its normal, convex gaps are rounded, and what crosses is cut away: the true offset.
    MH_OFFSET_TRIANGLE_NORMAL = 0,
    /// Each vertex moves along its normal: quick, but it falls short at corners and may cross itself.
    MH_OFFSET_VERTEX_NORMAL = 1,
  };

  /// Whether every vertex has the normals that the way needs. They are left stored on the mesh.
  bool IsOffsetSurfaceConstructable(MH_OFFSET_WAY way);

  /// Replaces one manifold shell by its offset; by triangle normals, that drops all defect records. After a failure or
  /// a cancel the mesh is half done, so prefer ConstructOffsetSurfaceWithMultipleShells.
  /// @param distance along the normals.
  /// @param step the resolution of the rounded parts, about a tenth of the distance; not used by vertex normals.
  /// @param labelSlot null, or the id of a slot of 4 bytes with a value for every triangle. Only the way by vertex
  ///        normals hands the values on.
  /// @param keepInput needed for an open shell by triangle normals: the input bounds the offset at its border.
  /// @param solid needs `keepInput`: an open shell, its offset and walls between them become one closed shell.
  bool ConstructOffsetSurface(MH_OFFSET_WAY way, double distance, double step, unsigned long* labelSlot,
                              double progressStart, double progressRange, bool keepInput, bool solid);

  /// Replaces the content of `out` by the offsets of all shells, each made on its own, and leaves the mesh as it is.
  /// `out` is untouched after a failure or a cancel, and for an empty mesh.
  /// @param solid thickens the open shells into closed ones that face outwards.
  /// @param labels may be null. Otherwise the labels that survive go into a new slot of `out`, named in `outSlot`.
  bool ConstructOffsetSurfaceWithMultipleShells(tbx::TbmTriangleSet& out, MH_OFFSET_WAY way, double distance,
                                                double step, bool solid, mhns::TriangleLabels* labels,
                                                unsigned long* outSlot);

  // ---- Remeshing and decimation ----
  // Deviations are estimates that accumulate in this object, so take a fresh one for each independent operation. Free
  // edges and label borders keep their course. After a cancel or a failure, the edits made so far stay.

  /// Evens out the triangles. Each round splits long edges, collapses short ones and slivers, swaps edges towards six
  /// at a vertex, removes vertices of three or four triangles, and flattens noise. The settings are left as they were.
  /// @param longLength, shortLength the range of edge lengths aimed at; the first must exceed twice the second.
  /// @param deviation the limit for swaps, vertex removals, flattening and borders.
  /// @param collapseDeviation the limit for the surface in collapses.
  /// @param flatCosine triangles whose normals have a larger dot product count as flat.
  /// @param region null for the whole mesh. It follows the edits.
  /// @return false when cancelled; also, with nothing changed, for such lengths or no rounds.
  bool Remesh(double longLength, double shortLength, double deviation, double collapseDeviation, double flatCosine,
              int rounds, std::set<MhwTriangleP>* region, mhns::TriangleLabels* labels);
  /// The same with the values of an argument set, which is not checked.
  bool Remesh(const mhns::MhArgsForRemesh& arguments, std::set<MhwTriangleP>* region, mhns::TriangleLabels* labels);

  /// Collapses edges, always the one that strays least, until no more than `targetCount` triangles are left or the
  /// limits allow no more. Both count as success.
  /// @param labels a mhns::TriangleLabels, or null.
  /// @return false when cancelled, or for a negative count.
  bool Decimate(int targetCount, double maxDeviation, double maxBorderDeviation, void* labels, bool withProgress);
  /// @param ratio the share of the triangles to keep, strictly between 0 and 1.
  bool Decimate(double ratio, double maxDeviation, double maxBorderDeviation, void* labels, bool withProgress);

  // ---- Wrapping and extrusion ----

  /// Replaces the content of `skin` by a closed, manifold surface round the outside of the mesh, which may be any soup
  /// of triangles and only gets triangle normal data. What is enclosed is left out; a sheet that encloses nothing
  /// vanishes or comes out doubled. The skin keeps a vertex slot of one byte, which is of no further use.
  /// @param decimateFlat collapse the edges in flat areas at the end.
  /// @param cellHalfWidth the finest cells are more than half as wide as this allows.
  /// @param closingDistance gaps of up to twice this width are bridged. The surface itself is not moved out.
  /// @param smoothCos normals count as alike from this cosine on; 0.95 suits most meshes.
  /// @return false for a half-width that is not positive or a negative distance, on failure and after a cancel
  ///         request. The skin is then as far as it got.
  /// @throws std::bad_alloc, early, when memory will not suffice for cells so small.
  bool Wrap(tbx::TbmTriangleSet& skin, bool decimateFlat, double cellHalfWidth, double closingDistance,
            double smoothCos) {
    return WrapByVoxel(skin, decimateFlat, cellHalfWidth, closingDistance, smoothCos);
  }
  bool WrapByVoxel(tbx::TbmTriangleSet& skin, bool decimateFlat, double cellHalfWidth, double closingDistance,
                   double smoothCos);
  /// Builds nothing: it attaches triangle normal data and tells whether the mesh can be split into shells.
  bool WrapBySurface(bool, double, double);

  /// Turns this mesh, fresh from the octree of `reference`, into a clean one. The meter moves only over a range that is
  /// not empty. @return false without the slot of uncertain vertices, on failure and after a cancel request.
  bool RepairWrappedMeshByVoxel(const MhwMultiTriangle& reference, unsigned long uncertainSlot, bool decimateFlat,
                                double smoothCos, double distanceTolerance, long progressStart, long progressEnd);

  /// Restores the creases and corners of a reference mesh that this one has chamfered, by growing the smooth areas
  /// until they meet. It makes no fold sharper than the sharp-edge threshold. Attaches triangle normal data.
  /// @param distanceTolerance how far a new triangle may lie from the reference.
  /// @return false for a cosine outside [-1, 1] or no reference, and on failure. Edits made until then stay.
  bool SharpenEdge(double smoothCos, double distanceTolerance, const MhwMultiTriangle* reference);

  enum EXTRUDE_MODE : int {
    MH_EM_TRANSLATE = 0,  ///< The triangles round the patch stretch.
    MH_EM_EXTRUDE = 1,    ///< They stay, and walls join them to the patch.
  };

  /// Moves a patch by a vector. Its handles stay valid.
  /// @return false, with nothing changed, for another mode or a vector that is missing or not finite.
  bool Extrude(std::vector<MhwTriangleP>& triangles, const float* direction, EXTRUDE_MODE mode);

  // ---- Meshes made from point clouds ----
  // They report from `progressStart` to `progressEnd` percent. After a cancel or a failure, the edits made so far stay.
  // With `restoreVertices`, a vertex that goes with its last triangle is added again as a lone point, with its value in
  // the vertex slot `restoreSlot`.

  /// Turns the raw triangulation of a cloud into a surface: removes redundant triangles, deletes round complex edges,
  /// folds and pinches, winds the rest alike and outwards, fills the small holes and closes notches of the border. The
  /// repair types are left as they were, the sharp-edge angle is not, and all deviations are cleared.
  /// @param cloud tells gaps in the mesh from those in the scan. Without it all small holes are filled, and no notch.
  /// @param maxHoleEdges the longest loop to fill.
  /// @param sharpDegrees triangles that enclose no more than this are a fold.
  bool RepairGeneratedMesh(tbx::TbmPointCloud* cloud, std::uint64_t maxHoleEdges, double sharpDegrees,
                           long progressStart, long progressEnd, bool restoreVertices, unsigned long restoreSlot);

  /// Leaves each vertex with the flattest closed fan among its triangles, and deletes its others. The flattest fans
  /// choose first. Vertices without a closed fan are passed over, and a manifold mesh stays as it is.
  bool RemoveRedunduntTriangles(long progressStart, long progressEnd, bool restoreVertices, unsigned long restoreSlot);

 private:
  struct ErrorContainers {
    Errors<MhErrorDuplicatedTriangle> duplicatedTriangleErrors;
    Errors<MhErrorComplexEdge> complexEdgeErrors;
    Errors<MhErrorSingularVertex> singularVertexErrors;
    Errors<MhErrorFreeEdge> freeEdgeErrors;
    Errors<MhErrorInconsistentNormal> inconsistentNormalErrors;
    Errors<MhErrorSliverTriangle> sliverTriangleErrors;
    Errors<MhErrorLongEdge> longEdgeErrors;
    Errors<MhErrorShortEdge> shortEdgeErrors;
    Errors<MhErrorTinyVolume> tinyVolumeErrors;
    Errors<MhErrorTinyShell> tinyShellErrors;
    Errors<MhErrorSharpEdge> sharpEdgeErrors;
    Errors<MhErrorCavity> cavityErrors;
    Errors<MhErrorLamina> laminaErrors;
    Errors<MhErrorOverhang> overhangErrors;
    Errors<MhErrorTunnel> tunnelErrors;
    Errors<MhErrorHandle> handleErrors;
    Errors<MhErrorFoldedArea> foldedAreaErrors;

    // Overloaded on a pointer that only names the kind.
    auto& Of(MhErrorDuplicatedTriangle*) { return duplicatedTriangleErrors; }
    auto& Of(MhErrorComplexEdge*) { return complexEdgeErrors; }
    auto& Of(MhErrorSingularVertex*) { return singularVertexErrors; }
    auto& Of(MhErrorFreeEdge*) { return freeEdgeErrors; }
    auto& Of(MhErrorInconsistentNormal*) { return inconsistentNormalErrors; }
    auto& Of(MhErrorSliverTriangle*) { return sliverTriangleErrors; }
    auto& Of(MhErrorLongEdge*) { return longEdgeErrors; }
    auto& Of(MhErrorShortEdge*) { return shortEdgeErrors; }
    auto& Of(MhErrorTinyVolume*) { return tinyVolumeErrors; }
    auto& Of(MhErrorTinyShell*) { return tinyShellErrors; }
    auto& Of(MhErrorSharpEdge*) { return sharpEdgeErrors; }
    auto& Of(MhErrorCavity*) { return cavityErrors; }
    auto& Of(MhErrorLamina*) { return laminaErrors; }
    auto& Of(MhErrorOverhang*) { return overhangErrors; }
    auto& Of(MhErrorTunnel*) { return tunnelErrors; }
    auto& Of(MhErrorHandle*) { return handleErrors; }
    auto& Of(MhErrorFoldedArea*) { return foldedAreaErrors; }
  };

  /// The records of one kind, for changing.
  template <class Record>
  Errors<Record>& ErrorsOf() {
    return m_errors.Of(static_cast<Record*>(nullptr));
  }

  /// The bits of a category in the two flag words; both 0 for an unknown id. Either pointer may be null.
  static void ConvertCategoryTypeToFlag(CATEGORY_ID id, int* flags, int* flagsExtra);
  static void ConvertCategoryFlagToType(int flags, int flagsExtra, std::vector<CATEGORY_ID>& ids);

  /// Drops all records, the shells and the created meshes. Settings and deviations stay.
  void ClearAllContainer();
  int DoCheckInternal(int flags, int flagsExtra, bool withProgress);
  /// Empties `edges`.
  bool GroupInconsistentNormalEdges(std::set<MhwEdgeP>& edges, std::list<MhErrorInconsistentNormal*>& groups) const;

  // -- Steps of the topological repairs --

  /// Takes the edges of all records, or takes those of one record out of it. False when there are none.
  bool RepairInconsistentNormals(ErrorIterator<MhErrorInconsistentNormal> position, bool all, bool withProgress,
                                 mhns::TriangleLabels* labels, void* restoreSlot);
  /// Records the loops through those of the edges that are free, and fills them plainly.
  /// @param progress covers the fills.
  void FillHolesAlong(const std::vector<MhwEdgeP>& edges, const mhns::Progress& progress);

  // -- Steps of the geometric repairs --

  /// Repair for a hole, with the limits of RepairAllFreeEdge.
  ErrorIterator<MhErrorFreeEdge> RepairInternal(ErrorIterator<MhErrorFreeEdge> position, std::uint64_t maxEdgeCount,
                                                double angleLimit, tbx::TbmPointCloud* pointCloud, bool withProgress,
                                                double* progressStep, double* progressValue);
  /// False, with nothing changed, when the border of the triangles is unfit. @param created may be null.
  bool RemoveAndFillHole(const std::vector<int>& triangles, std::set<MhwTriangleP>* created);

  // -- Steps for tunnels, handles and folded areas --

  /// With a progress, these ask it whether to go on before each search and after the field of each refinement, which
  /// asks it too. @return also kCheckCancelled when it says stop, with the records found before appended.
  int DetectTunnel(const mhns::Progress* progress);
  int DetectHandle(const mhns::Progress* progress);
  int CheckTunnel(const std::vector<int>& triangles, std::list<MhErrorTunnel*>& found,
                  const mhns::Progress* progress) const;
  int CheckHandle(const std::vector<int>& triangles, std::list<MhErrorHandle*>& found,
                  const mhns::Progress* progress) const;
  int DetectFoldedArea();
  /// Appends the narrow stretch of a passage, or finds that it is a plain tube. False when neither can be told.
  bool RefineTunnelArea(tbx::TbmTriangleSet* mesh, const std::set<int>& region, bool* isTunnel, std::vector<int>& neck,
                        const mhns::Progress* progress) const;
  /// Appends the triangles from the holes out to where the surface has clearly widened. False when it does not.
  bool RefineHandleArea(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles, std::vector<int>& core,
                        const mhns::Progress* progress) const;

  // -- Steps of stitching. Those with a progress range return false when cancelled. --

  bool StichAllOnce(double tolerance, double snapLength, mhns::TriangleLabels* labels, double* const progressRange);
  bool RemoveShortFreeEdgeForStitch(double lengthLimit, mhns::TriangleLabels* labels, double* const progressRange);
  /// Relates, both ways, the vertices that are to become one. It splits free edges to make partners.
  bool GetPairVerticesFromFreeEdgeGroup(const std::vector<std::set<MhwEdgeP>>& groups, double tolerance,
                                        double snapLength, double* const progressRange,
                                        std::map<MhwVertexP, std::set<MhwVertexP>>& vertexPairs,
                                        mhns::TriangleLabels* labels);
  /// Finds or makes partners on a free edge for the vertices beside it. The pairs run one way only.
  bool GetVertexPairWithEdgeDivision(const MhwEdgeP& edge, const std::set<MhwVertexP>& vertices, double tolerance,
                                     double snapLength, std::map<MhwVertexP, std::set<MhwVertexP>>& pairs,
                                     mhns::TriangleLabels* labels);
  /// Rebuilds the triangles at the ends of one free edge on the ends of another. A refusal is no failure.
  /// @param tolerant accept ends that are joined by a free edge, whose triangle then goes.
  /// @param nearbyEdges after a weld, each is replaced by the edge that it has become, if any.
  bool MergeEdge(const MhwEdgeP& kept, const MhwEdgeP& merged, bool& welded, bool tolerant,
                 std::vector<MhwEdgeP>& nearbyEdges, mhns::TriangleLabels* labels);

  // -- Steps of offsetting --

  /// The way by triangle normals.
  bool ConstructOffsetSurfaceInternal(double distance, double step, bool keepInput, bool solid,
                                      const mhns::Progress& progress);

  // -- Steps of remeshing --

  /// Swaps edges in flat parts until no swap brings the valences nearer to 6, or to 4 on the boundary, within the first
  /// deviation limit.
  /// @param region a std::set<MhwTriangleP> that confines the swaps and follows them, or null.
  bool EqualizeValences(double flatCosine, mhns::TriangleLabels* labels, void* region);

  class Remesher;

  // -- Steps of wrapping --

  /// Rebuilds the surface round each connected group of flagged vertices, or else smooths it, and clears the flags.
  bool PositionUncertainVertices(unsigned long uncertainSlot);

  // -- Steps for meshes made from point clouds --

  /// Along the recorded free-edge loops, closes the notches that are narrow and flat or that the cloud reaches into,
  /// and then the loops of up to six edges. The records go stale. False without a cloud.
  bool DefineBoundary(tbx::TbmPointCloud* cloud);
  /// Grows the mesh from its free edges towards the vertices whose balls meet those of both ends. Of two pieces that
  /// join and are wound against each other, the smaller is turned over.
  /// @param radiusSlot a vertex slot with a float for every vertex.
  bool ExpandBeyondBoundary(unsigned long radiusSlot);

  /// Lets the tests call these steps on their own.
  friend struct MhGeneratedMeshSteps;

  MhwMultiTriangle& m_mesh;
  Settings m_settings;
  ErrorContainers m_errors;
  MhDecomposition m_decomposition;
  std::vector<tbx::TbmTriangleSet*> m_createdTriangleSets;
};
