#pragma once

// Volume NURBS as the hexahedral cells of an analysis model: their corners, edges and faces, the topology that a list
// of cells shares, and the kernel solid made of them.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "nurbs/Volume.h"

struct _nw_curv;
struct _nf_surf;

// The tables of a list of cells are dense column-major matrices. They are declared here without the library, so that
// only the sources that fill or read them include <Eigen/Core>.
namespace Eigen {
template <typename Scalar, int Rows, int Columns, int Options, int MaxRows, int MaxColumns>
class Matrix;
}

namespace mhns {
/// Column j: the point of vertex j.
using IgaVertexMatrix = Eigen::Matrix<double, -1, -1, 0, -1, -1>;
/// Column c: the vertex numbers of the eight corners of cell c; or column 6 c + f: the sorted vertex numbers of the
/// four corners of face f of cell c.
using IgaIndexMatrix = Eigen::Matrix<std::uint32_t, -1, -1, 0, -1, -1>;
/// Entry 6 c + f: the global number of the face of another cell that lies on face f of cell c, or kIgaNoNeighbour.
using IgaIndexVector = Eigen::Matrix<std::uint32_t, -1, 1, 0, -1, 1>;
inline constexpr std::uint32_t kIgaNoNeighbour = 0xFFFFFFFF;
}  // namespace mhns

/// The volume tools of the analysis preparation. Every member is static; the class holds nothing.
///
/// A volume is one cell with the parameter range [0, 1] in each direction. Its corners, edges and faces are numbered
/// by `nv_vertex_id`, `nv_edge_id` and `nv_face_id`. In a list of cells, corner k of cell c has the global number
/// 8 c + k and face f the global number 6 c + f.
///
/// Face corner cycles (and the edges between consecutive corners):
///
///     face  fixed   corners      edges
///     0     u = 0   0 2 4 3      4 10 5 8
///     1     u = 1   1 5 7 6      9 7 11 6
///     2     v = 0   0 3 5 1      8 2 9 0
///     3     v = 1   2 6 7 4      1 11 3 10
///     4     w = 0   0 1 6 2      0 6 1 4
///     5     w = 1   3 4 7 5      5 3 7 2
///
/// Each cycle starts at the face's corner of lowest parameters, follows two edges forward and two backward, and turns
/// clockwise seen from outside the cell: reversed, it runs round the outward normal.
class MH_API IgaVolumeNurbsUtil {
 public:
  // --- One cell ---

  /// The corner cycle of a face. A face outside 0 to 5 writes nothing.
  static void nvGetFaceVertices(nv_face_id face, nv_vertex_id corners[4]);
  /// The edge cycle of a face: edge k joins corners k and k + 1 of its corner cycle. A face outside 0 to 5 writes
  /// nothing.
  static void nvGetFaceEdges(nv_face_id face, nv_edge_id edges[4]);

  /// The point of a corner. @return the status of the evaluation; 1 for a corner outside 0 to 7.
  static long nvGetCellVertexPoint(const double* tolerances, const _nv_volume* volume, nv_vertex_id corner,
                                   double point[3]);
  /// The surface of a face, new and the caller's. Unoriented, it is the volume's iso-surface, over the two other
  /// directions in cyclic order; oriented, the low face of each direction comes transposed, so that opposite faces
  /// have opposite normals. A face outside 0 to 5 is taken as face 0.
  /// @return 1 when the iso-surface cannot be made, with `surface` left alone; 2 or 3 when its copy for a high or a
  ///         low face fails.
  static long nvGetCellFaceSurface(const double* tolerances, const _nv_volume* volume, nv_face_id face, bool orient,
                                   _nf_surf** surface);
  /// The curve of an edge, new and the caller's, from the edge's lower corner to its upper one, on the volume's basis
  /// of its running direction. An edge outside 0 to 11 is taken as edge 0. @return the status of the extraction.
  static long nvGetCellEdgeCurve(const double* tolerances, const _nv_volume* volume, nv_edge_id edge, _nw_curv** curve);

  // --- A list of cells ---

  /// Makes one solid body of the current model: one volume region, and in it a closed shell of six faces for every
  /// cell. Within a shell the faces share their twelve edges and eight vertices; shells share nothing, so two cells
  /// that touch have a face each on the common face. Vertices stand at the merged corners of the topology.
  /// @param body written only on success.
  /// @return 0; 99 on failure, with what was made so far left in the model.
  static long CredateBrepFromVolumeNurbs(const std::vector<_nv_volume*>& cells, _YX_BODY** body);

  // --- Building and cutting cells ---

  /// Sweeps each base face along the rail: every control point of the face's surface is carried segment by segment
  /// along the rail's moving frame, and the points it passes through are interpolated by a cubic, whose control points
  /// form one column of the volume. The volumes are cubic with uniform knots; u and v are those of the face's control
  /// net (turned if its normal points against the rail), w runs along the rail from its end nearer the faces. One
  /// volume is made per rail edge, or one per face when `joinRailEdges` joins the edges into one curve; the volumes of
  /// one face are stacked, face after face. Only the faces' surfaces are used, and nothing in the model changes.
  /// @param segmentLength the length of one segment along the rail, from which the counts are rounded (at least 1)
  /// @param useRailKnots with separate edges, take each edge's segment count from its knots instead
  /// @param railEdges in any order and direction, forming one chain
  /// @param volumes replaced on success by new volumes that the caller frees with `nvFreNbv`
  /// @param debugLevel above 1, with a directory, the input and the volumes are written there
  /// @return 0; 6 when a rail edge has no length; 7 or 8 when the rail edges form no single chain; 9 or 10 when the
  ///         faces' edges cannot be read; 11, 20 or 21 when the rail cannot be cut into segments (11 also when the
  ///         segment length gives no count, as 0 does); 21 to 25 when a face's surface cannot be read or turned; 31,
  ///         32 or 40 when a volume cannot be made; 99 after an exception.
  static long CreateSweptVolumeNurbs(double segmentLength, bool useRailKnots, bool joinRailEdges,
                                     const std::vector<_YX_FACE*>& baseFaces, const std::vector<_YX_EDGE*>& railEdges,
                                     std::vector<_nv_volume*>* volumes, long debugLevel, const std::string& debugDir);

  /// Why a stamp does not fit the cells.
  enum StampVolumeNurbsError : std::int32_t {
    kStampUnknown = -1,      ///< a failure with no reason of its own
    kStampFits = 0,          ///< success
    kStampNotConnected = 1,  ///< the stamp faces do not form one connected group
    kStampNotFourSided = 2,  ///< its boundary does not split into four sides
    kStampNoCellFace = 3,    ///< no free face of the cells has the stamp's corners
    kStampNotFullFace = 4,   ///< a stamp face is not bounded by its surface's edges
  };

  /// Imprints a four-sided patch of faces on the free face of the cells whose corners are the patch's corners: that
  /// cell is replaced by one truncation of it to each stamp face's surface (the sub-volumes first, then the other cells
  /// in order). With `propagate` the division is carried on into the neighbours until every face meets its
  /// neighbour's face whole. The cells are only read.
  /// @param result replaced on success by new volumes that the caller frees with `nvFreNbv`
  /// @param reason receives a `StampVolumeNurbsError`
  /// @param debugLevel 2 or more, with a directory, writes the input and the result there
  /// @return 0; 2, 11, 22, 23 or 31 when the stamp does not fit, with the reason; 1 without stamp faces; 1, 3, 10,
  ///         20, 21, 30, 32, 40, 41 or 50 when a step fails; 99 after an exception.
  static long StampVolumeNurbs(const std::vector<_nv_volume*>& cells, const std::vector<_YX_FACE*>& stampFaces,
                               bool propagate, std::vector<_nv_volume*>* result, StampVolumeNurbsError* reason,
                               long debugLevel, const std::string& debugDir);

  /// The cubic cell that stands on `patch`, a surface on the cell's `face`, and reaches through the cell to the
  /// opposite face: its bottom is the patch, turned to point into the cell, its top the patch carried across to the
  /// opposite face, its four sides filled between the patch's boundaries, the cell's depth curves through the patch's
  /// corners and the carried boundaries; the inner control points follow the cell's depth curves. Its w runs from the
  /// face to the opposite one, on the cell's depth knots (mirrored from a high face). Cell and patch must be cubic.
  /// @param index numbers the debug files, which are written for a positive `debugLevel` with a directory
  /// @param result written only on success; the caller frees it with `nvFreNbv`
  /// @return 0; 99 on any failure.
  static long TruncateVolumeNurbs(const double tolerances[], _nv_volume* cell, nv_face_id face, long index,
                                  _nf_surf* patch, _nv_volume** result, long debugLevel, const std::string& debugDir);

 private:
  friend class IgaVolumeNurbsUtilTest;

  /// Recovers what a list of cells shares from their geometry: corners within `tolerances[0]` in every coordinate
  /// become one vertex, and a face is paired with another face that has the same four vertices and whose centre lies
  /// within `tolerances[0]` of it. The four outputs are resized and overwritten.
  /// @return 0; 99 when a corner or a face of a cell cannot be evaluated.
  static long BuildVolumeTopology(const double* tolerances, const std::vector<_nv_volume*>& cells,
                                  mhns::IgaVertexMatrix& vertices, mhns::IgaIndexMatrix& cellCorners,
                                  mhns::IgaIndexMatrix& faceCorners, mhns::IgaIndexVector& faceNeighbours);

  /// Replaces a cell by one truncation of it to each patch on its face, in the order of the patches.
  /// @param count, subVolumes may be null; when both are given they receive the sub-volumes, which the caller frees
  ///        with `nvFreNbv`, and their array, which it frees with `tbx::TbzFreeMemory`.
  /// @return 0; 99 when a truncation fails, with nothing written.
  static long Divide1Volume(const double* tolerances, _nv_volume* cell, nv_face_id face, long patchCount,
                            _nf_surf** patches, long* count, _nv_volume*** subVolumes, long debugLevel,
                            const std::string& debugDir);
  /// Divides the first cell (by global face number) one of whose free faces is covered by the free faces of two or
  /// more other cells, one sub-volume per covering face; appends the sub-volumes and copies of the other cells.
  /// Nothing is appended when no face qualifies.
  /// @return 0; 20, 21, 22 or 30 when the topology, a face surface or box, a test or the division fails; 99 after an
  ///         exception.
  static long DivideVolumeNurbsOnce(const std::vector<_nv_volume*>& cells, std::vector<_nv_volume*>* divided,
                                    bool* isDivided, long debugLevel, const std::string& debugDir);
  /// Divides copies of the cells again and again until no cell is divided, or for as many passes as the square of
  /// the number of cells. @param result replaced by the final cells, which the caller frees.
  /// @return 0; 10 when a pass fails; 99 after an exception.
  static long DivideVolumeNurbsRecursive(const std::vector<_nv_volume*>& cells, std::vector<_nv_volume*>* result,
                                         long debugLevel, const std::string& debugDir);
};
