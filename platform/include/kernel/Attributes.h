#pragma once

/// @file
/// Attributes, groups and named properties. See Handles.h for the rules of all calls.
///
/// An attribute belongs to a body and has an id, a type and an ordered list of members, which may be any elements. A
/// deleted member drops out; the halves of a split edge take its place.

#include "kernel/Handles.h"

// --- Attributes ---

/// The largest attribute id ever given out in the body.
MH_API long yx_MaxAttrIdBody(const _YX_BODY* body, long* id);
inline constexpr auto& yx_MaxAttrIdOwner = yx_MaxAttrIdBody;

/// An attribute without members. An `id` below 1 takes the next one; an id in use fails.
MH_API long yx_CreateAttribute(long id, long type, _YX_BODY* body, _YX_ATTR** attribute);
/// Deletes the attribute and clears the handle. Its members stay in the body.
MH_API long yx_delatr(_YX_ATTR** attribute);

/// Appends a member. @return -1 when it is a member already.
MH_API long yx_AttachAttribute(void* element, _YX_ATTR* attribute);
/// Takes a member out. `separated`, if not null, gets 1 if it was a member and 0 if not.
MH_API long yx_SeparateAttribute(void* element, _YX_ATTR* attribute, long* separated);
/// Whether the element is a member, in a time that does not depend on the number of members.
MH_API bool yx_HasAttribute(const void* element, const _YX_ATTR* attribute);

MH_API long yx_GetAttrAllElements(const _YX_ATTR* attribute, long* count, HandleArrayOut elements);
/// The members of one `YX_ELEMENT_TYPE`, in the order of the attribute.
MH_API long yx_GetAttrRelatedElementType(const _YX_ATTR* attribute, long type, long* count, HandleArrayOut elements);
/// The attributes of one type in a body, in order of creation.
MH_API long yx_GetAllAttributeTypeOwner(const _YX_BODY* body, long type, long* count, _YX_ATTR*** attributes);

// --- Body groups: attributes of type YX_ATTR_BODY_GROUP, with a name; they are saved in model files ---

/// The size of the buffer that takes a group's name.
inline constexpr long YX_GROUP_NAME_SIZE = 256;

/// A group in the body of its first element, or in the current body when it starts empty. `name` may be null.
MH_API long yx_CreateBodyGroup(long count, HandleArray elements, const char* name, _YX_ATTR** group);
/// A group with a given id and body.
MH_API long yx_CreateBodyGroup2(long id, _YX_BODY* body, HandleArray elements, long count, const char* name,
                                _YX_ATTR** group);
/// Writes at most `YX_GROUP_NAME_SIZE` characters, the closing zero included.
MH_API long yx_GetBodyGroupName(const _YX_ATTR* group, char* name);
/// Lists the members, and in `types`, if not null, the `YX_ELEMENT_TYPE` of each. `id`, if not null, gets the group's.
MH_API long yx_GetBodyGroupData(const _YX_ATTR* group, long* id, long* count, long** types, HandleArrayOut elements);

// --- Named properties of any element or attribute; they are saved in model files ---

/// Every element carries its own properties, so its property element is its handle.
using _W3_ELEMENT = tbx::TbmObjectHeader;

MH_API long w3_GetElementFromBrepElement(void* element, long, _W3_ELEMENT** properties);
MH_API long w3_GetWnf3Attribute(_YX_ATTR* attribute, _W3_ELEMENT** properties);

MH_API long w3_SetElementBoolProperty(_W3_ELEMENT* element, long, const char* name, bool value);
MH_API long w3_SetElementIntegerProperty(_W3_ELEMENT* element, long, const char* name, long value);
/// A property that is missing, or of the other type, is no failure: `value` is left alone.
MH_API long w3_GetElementBoolProperty(const _W3_ELEMENT* element, const char* name, bool* value);
MH_API long w3_GetElementIntegerProperty(const _W3_ELEMENT* element, const char* name, long* value);
MH_API long w3_RemoveElementProperty(_W3_ELEMENT* element, const char* name);
