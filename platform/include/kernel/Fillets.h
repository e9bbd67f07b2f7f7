#pragma once

/// @file
/// Recognising, marking and removing fillet faces. See Handles.h for the rules of all calls.

#include "kernel/Handles.h"

/// When on, a fillet must also stay within model tolerance 0 of an arc of its mean radius. On at first.
MH_API long sp_SetSwitch2CheckMaxDisplacementFromOrg(long on);
/// The largest angle, in degrees, that a fillet may span; a negative one sets no limit. 180 at first.
MH_API long sp_SetTolMaxCenterAngle4Detection(double degrees);
/// 1 recognises only convex fillets, -1 only concave ones, 0 (as at first) both.
MH_API long sp_SetRestrictedConvexityFlag(long convexity);

/// Finds out whether a face is a fillet: a strip of nearly constant radius across, with a tangent neighbour along each
/// side. If so, it gets a `YX_ATTR_FILLET_FACE` attribute, which replaces an earlier one.
/// @param radiusSpread     How far the radius may stray from its mean, as a fraction of it.
/// @param sideDegrees      How far a side may turn away from the direction of least curvature.
/// @param tangencyDegrees  How far the normals of a tangent neighbour may differ.
/// @param radius, angle, convex  Optional: the mean radius, the angle spanned in radians, and 1 for a convex fillet.
MH_API long sp_PresumeFaceToBeFillet(_YX_FACE* face, double radiusSpread, double sideDegrees, double tangencyDegrees,
                                     long* found, double* radius = nullptr, double* angle = nullptr,
                                     long* convex = nullptr);

/// Gives the `YX_ATTR_FILLET_FACE` attribute of a face, or null.
MH_API long sp_GetRelatedFilletFaceAttr(const _YX_FACE* face, _YX_ATTR** attribute);
/// Reads what `sp_PresumeFaceToBeFillet` found. Any output may be null.
MH_API long sp_GetInfoFilletFaceAttr(const _YX_ATTR* attribute, _YX_FACE** face, double* radius, double* angle,
                                     long* convex);
/// Deletes such an attribute and clears the handle.
MH_API long sp_RemoveFilletFaceAttr(double, _YX_ATTR** attribute);

/// Marks faces as one fillet, or a face as a corner of fillets. `attribute` may be null.
MH_API long sp_CreateFilletAttr(long count, _YX_FACE* const* faces, _YX_ATTR** attribute);
MH_API long sp_CreateFilletCornerAttr(_YX_FACE* face, _YX_ATTR** attribute);

/// Removes the marked fillets whose radius is at most `maxRadius`, with the marked corners next to them, by extending
/// their neighbours until they meet. Faces that remain keep their handles, as do the edges and vertices that are not
/// touched. Fails, with the body unchanged, when the faces do not close a solid or no fillet can be removed.
MH_API long sp_RemoveFilletFaceInBody2(_YX_BODY* body, double, double maxRadius, double, long, long);
