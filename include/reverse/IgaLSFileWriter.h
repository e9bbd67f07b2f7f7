#pragma once

// Analysis models written as LS-DYNA keyword files: shell bodies as NURBS shell patches, volume cells as NURBS solid
// patches.

#include <cstdint>
#include <string>

#include "kernel/Handles.h"
#include "mh_export.h"

struct _nv_volume;

/// Both writers give every control point a node, shared by control points within `mergeTolerance` of each other, and
/// write fixed columns in the C locale. A value wider than its column is written with fewer decimals; one that does
/// not fit even without decimals fails the write, so that no line has its columns shifted.
class MH_API IgaLSFileWriter {
 public:
  /// What the writers do not compute. The caller fills every field: there are no defaults.
  struct Option {
    std::int32_t shellForm;
    double shellInterpolation;  ///< 0 or more: rounded half up and written as a whole number; below 0: as it is
    std::int32_t shellIntegration;
    std::int32_t solidInterpolation;
    std::int32_t coordinatePrecision;  ///< decimals of the node coordinates
    double mergeTolerance;
    std::int32_t partId;
    std::string partTitle;  ///< an empty title on a shell file takes the body's name
    std::int32_t materialId;
    std::int32_t shellSectionId;  ///< 0 for `partId`
    std::int32_t shellIntegrationPoints;
    double shearFactor;
    double shellThickness[4];
    std::int32_t solidSectionId;  ///< 0 for `partId`
    bool writeTiedContact;
    std::int32_t contactForm;
    double contactScaleFactor;
  };

  /// Writes one NURBS shell patch for each face of the body that `WritesFace` takes, trimmed by its loops unless it is
  /// its whole surface, and, when asked, a tied contact for each pair of patches that share an edge. The faces of each
  /// volume of the body are first turned to agree.
  /// @return 0; -1 when the body has no face; 1 or 2 when the body cannot be read; 11 to 13 when a face, 21 to 23
  ///         when a loop, 31 or 32 when a surface, 51 or 52 when an edge cannot be; 24 when the parameter range of
  ///         the surface of a trimmed face cannot be read; 40 when the file cannot be written; -2 when cancelled,
  ///         which it polls for before each face, every few thousand control points as it merges the nodes,
  ///         before each curve and patch that it composes and every few thousand nodes that it formats, and then no
  ///         file is written; 99 after an exception.
  static long WriteShellBody(const std::string& path, _YX_BODY* body, const Option& option);

  /// Whether `WriteShellBody` writes a patch for the face: its loops get their curves in the parameter plane, and no
  /// hole of it lies outside its outer loop there, as one of a divided face can be left, which would trim the patch by
  /// a loop beside it.
  static bool WritesFace(_YX_FACE* face);

  /// Writes one NURBS solid patch for each volume, always without weights.
  /// @return 0; 1 or 2 when a volume cannot be read, 10 or 11 when it cannot be read again; 12 when a value does not
  ///         fit its column, with no file written; 9 when the file cannot be opened; -2 when the job is cancelled
  ///         as it merges the nodes, with no file written; 99 after an exception.
  static long WriteVolumeNurbs(const std::string& path, long count, _nv_volume* const* volumes, const Option& option);
};
