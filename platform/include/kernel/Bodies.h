#pragma once

/// @file
/// The model, its bodies and settings, element indices and traversal. See Handles.h for the rules of all calls.

#include "kernel/Handles.h"

// --- The model ---

/// Always 1: the kernel needs no start-up, so no caller has a reason to clear it afterwards.
MH_API long yx_ZarIsInitialized();
/// Does nothing; see `yx_ZarIsInitialized`.
MH_API long yx_inienv();
/// Deletes every body. Settings stay.
MH_API long yx_clrall();

MH_API _YX_MODEL* yx_GetModel();
MH_API long yx_GetModelAllBody(const _YX_MODEL* model, long* count, _YX_BODY*** bodies);

/// The numbered tolerances, the same as those of `yx_GetTolByIndex`.
MH_API long yx_GetModelTolerance(const _YX_MODEL* model, long number, double* value);
MH_API long yx_SetModelTolerance(_YX_MODEL* model, long number, double value);

/// The systems that a model comes from and is meant for, and its product id. They are only stored.
MH_API long yx_GetSourceSystem(long* system);
MH_API long yx_SetSourceSystem(long system);
MH_API long yx_GetTargetSystem(long* system);
MH_API long yx_SetTargetSystem(long system);
MH_API long yx_GetModelProductId(const _YX_MODEL* model, long* productId);
MH_API long yx_SetModelProductId(_YX_MODEL* model, long productId);
/// @return the product id that goes with a pair of systems; never negative.
MH_API long yx_GetProductIDFromSystemID(long sourceSystem, long targetSystem);

// --- Bodies ---

/// Makes an empty body the current one. An `id` below 1 takes the next one; an id in use fails.
MH_API long yx_addbdy(long id, long, long, _YX_BODY** body);
/// The same, with a name.
MH_API long yx_CreateGroup(long id, long, long, const char* name, _YX_BODY** body);

/// New elements go to the current body. With none, the first of them makes a body of index 0 to hold it.
/// Gives null when there is no current body.
MH_API long yx_GetCurrentBody(_YX_BODY** body);
MH_API long yx_SetCurrentBody(_YX_BODY* body);

/// Finds the body with an index. Succeeds with null when there is none.
MH_API long yx_ckbdid(long index, _YX_BODY** body);
MH_API long yx_SetBodyName(_YX_BODY* body, const char* name);
/// Copies at most 255 characters of the name, and the terminating zero, into a buffer of 256.
MH_API long yx_GetBodyName(const _YX_BODY* body, char* name);

/// Deletes all elements and attributes of the body.
MH_API long yx_ClearBodyAllElements(_YX_BODY* body);
/// Clears the body and lets its indices start from 1 again.
MH_API long yx_ResetBodyElements(_YX_BODY* body);
/// Deletes the body with all it holds and clears the handle. If it was current, the body that was current before it
/// takes its place.
MH_API long yx_DeleteBody(_YX_BODY** body);

// --- Any element ---

/// Gives a `YX_ELEMENT_TYPE`.
MH_API long yx_GetElementType(const void* element, long* type);
/// Gives the index of the element among those of its type in its body.
MH_API long yx_getidx(const void* element, long* index);
/// The same as a value: -1 for null or a handle that is no element.
inline long ElementIndex(const void* element) {
  long index = -1;
  yx_getidx(element, &index);
  return index;
}
MH_API long yx_GetElementBody(const void* element, _YX_BODY** body);
/// Fails unless there is at least one element and all lie in one body.
MH_API long yx_GetElementCommonBody(long count, HandleArray elements, _YX_BODY** body);

// --- Indices ---
// The largest index is the largest ever given out, so that "largest + 1" never brings back a deleted element's index.

/// For a `YX_ELEMENT_TYPE` that bodies hold.
MH_API long yx_GetBodyMaxElementIndex(const _YX_BODY* body, long type, long* index);
/// The same as a value: 0 where the body has given none of the type, or is no body. An element that an edit makes
/// gets a larger one, so the elements above it are those made since it was taken.
inline long HighestElementIndex(const _YX_BODY* body, long type) {
  long highest = 0;
  yx_GetBodyMaxElementIndex(body, type, &highest);
  return highest;
}
/// The index that a new element of the type can take.
inline long NextElementIndex(const _YX_BODY* body, long type) { return HighestElementIndex(body, type) + 1; }

/// The largest body index of the model.
MH_API long yx_mxbdid(long* index);

/// The largest index of a vertex, edge, surface, loop, face, shell or volume in the current body; 0 without one.
MH_API long yx_mxvxid(long* index);
MH_API long yx_mxegid(long* index);
MH_API long yx_mxtsid(long* index);
MH_API long yx_mxlpid(long* index);
MH_API long yx_mxfcid(long* index);
MH_API long yx_mxshid2(long* index);
MH_API long yx_mxvlid2(long* index);
inline long yx_mxvxid2(long* index) { return yx_mxvxid(index); }
inline long yx_mxegid2(long* index) { return yx_mxegid(index); }
inline long yx_mxtsid2(long* index) { return yx_mxtsid(index); }
inline long yx_mxlpid2(long* index) { return yx_mxlpid(index); }
inline long yx_mxfcid2(long* index) { return yx_mxfcid(index); }

/// Finds the edge of the current body with an index. Succeeds with null when there is none.
MH_API long yx_ckegid(long index, _YX_EDGE** edge);
/// The same for a face and a vertex.
MH_API long yx_ckfcid(long index, _YX_FACE** face);
MH_API long yx_ckvxid(long index, _YX_VERTEX** vertex);

// --- Traversal ---

/// Lists the elements of a `YX_TRAVERSAL` kind under any element, each once: in order of creation under a body, in
/// loop order under a face or loop.
MH_API long yx_GetAllElement(const void* owner, long kind, long* count, HandleArrayOut elements);

/// Calls `visit` for each element of `yx_GetAllElement` and stops at the first result that is not 0, which it returns.
/// The callback may edit the model: elements it deletes are skipped, those it makes are not visited. Bodies are made
/// current while they are visited.
MH_API long yx_DoForAll(const void* owner, long kind, long (*visit)(void* element), long);
MH_API long yx_DoForAllWithData(const void* owner, long kind, long (*visit)(void* element, void* data), long,
                                void* data);
