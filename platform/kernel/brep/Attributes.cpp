#include "kernel/Attributes.h"

#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

template <class Value>
long st_SetProperty(const tbx::TbmObject* object, const char* name, Value value) {
  Element* element = Element::Of(object);
  if (!element) return kBadHandle;
  if (!name) return kBadArgument;
  element->properties[name] = value;
  return kOk;
}

template <class Value>
const Value* st_FindProperty(const Element& element, const std::string& name) {
  const auto found = element.properties.find(name);
  return found == element.properties.end() ? nullptr : std::get_if<Value>(&found->second);
}

template <class Value>
long st_GetProperty(const tbx::TbmObject* object, const char* name, Value* value) {
  const Element* element = Element::Of(object);
  if (!element) return kBadHandle;
  if (!name || !value) return kBadArgument;
  if (const Value* stored = st_FindProperty<Value>(*element, name)) *value = *stored;
  return kOk;
}

long st_CreateGroup(long id, Body& body, const std::vector<Element*>& members, const char* name, _YX_ATTR** group) {
  if (!body.all<Attribute>().Accepts(id)) return kIndexInUse;
  Attribute& created = AddAttribute(body, YX_ATTR_BODY_GROUP, id);
  created.name = name ? name : "";
  for (Element* member : members) Attach(*member, created);
  return Give(group, &created);
}

}  // namespace

void tbx::TbmElement::SetBoolProperty(const TbmPropertyKey& key, bool value) {
  st_SetProperty(this, key.GetName().c_str(), value);
}

bool tbx::TbmElement::GetBoolProperty(const TbmPropertyKey& key, bool* value) const {
  const Element* element = Element::Of(this);
  const bool* stored = element ? st_FindProperty<bool>(*element, key.GetName()) : nullptr;
  if (stored) Give(value, *stored);
  return stored != nullptr;
}

long yx_MaxAttrIdBody(const _YX_BODY* body, long* id) {
  return Query<Body>(body, id, [](Body& owner) { return owner.all<Attribute>().maxIndex(); });
}

long yx_CreateAttribute(long id, long type, _YX_BODY* body, _YX_ATTR** attribute) {
  Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  return owner->all<Attribute>().Accepts(id) ? Give(attribute, &AddAttribute(*owner, type, id)) : kIndexInUse;
}

long yx_delatr(_YX_ATTR** attribute) { return DeleteAndClear<Attribute>(attribute); }

long yx_AttachAttribute(void* element, _YX_ATTR* attribute) {
  constexpr long kAlreadyMember = -1;
  Element* member = As<Element>(element);
  Attribute* owner = As<Attribute>(attribute);
  if (!member || !owner) return kBadHandle;
  return Attach(*member, *owner) ? kOk : kAlreadyMember;
}

long yx_SeparateAttribute(void* element, _YX_ATTR* attribute, long* separated) {
  Element* member = As<Element>(element);
  Attribute* owner = As<Attribute>(attribute);
  return member && owner ? Give(separated, Detach(*member, *owner)) : kBadHandle;
}

bool yx_HasAttribute(const void* element, const _YX_ATTR* attribute) {
  const Element* member = As<Element>(element);
  const Attribute* owner = As<Attribute>(attribute);
  return member && owner && IsMember(*member, *owner);
}

long yx_GetAttrAllElements(const _YX_ATTR* attribute, long* count, HandleArrayOut elements) {
  return QueryList<Attribute>(attribute, count, elements.target, &Attribute::members);
}

long yx_GetAttrRelatedElementType(const _YX_ATTR* attribute, long type, long* count, HandleArrayOut elements) {
  return QueryList<Attribute>(attribute, count, elements.target, [&](Attribute& owner) {
    std::vector<Element*> ofType;
    for (Element* member : owner.members) {
      if (member->type == type) ofType.push_back(member);
    }
    return ofType;
  });
}

long yx_GetAllAttributeTypeOwner(const _YX_BODY* body, long type, long* count, _YX_ATTR*** attributes) {
  return QueryList<Body>(body, count, attributes, [&](Body& owner) { return AttributesOf(owner, type); });
}

long yx_CreateBodyGroup(long count, HandleArray elements, const char* name, _YX_ATTR** group) {
  const auto members = AllAs<Element>(count, elements);
  if (!members) return kBadHandle;
  Body* body = members->empty() ? nullptr : members->front()->body;
  return st_CreateGroup(-1, body ? *body : TheModel().BodyForNewElements(), *members, name, group);
}

long yx_CreateBodyGroup2(long id, _YX_BODY* body, HandleArray elements, long count, const char* name,
                         _YX_ATTR** group) {
  Body* owner = As<Body>(body);
  const auto members = AllAs<Element>(count, elements);
  return owner && members ? st_CreateGroup(id, *owner, *members, name, group) : kBadHandle;
}

long yx_GetBodyGroupName(const _YX_ATTR* group, char* name) {
  const Attribute* named = AsAttribute(group, YX_ATTR_BODY_GROUP);
  if (!named) return kBadHandle;
  if (!name) return kBadArgument;
  name[named->name.copy(name, YX_GROUP_NAME_SIZE - 1)] = '\0';
  return kOk;
}

long yx_GetBodyGroupData(const _YX_ATTR* group, long* id, long* count, long** types, HandleArrayOut elements) {
  ClearList(count, types);
  ClearList(count, elements.target);
  const Attribute* owner = AsAttribute(group, YX_ATTR_BODY_GROUP);
  if (!owner) return kBadHandle;
  std::vector<long> memberTypes;
  for (const Element* member : owner->members) memberTypes.push_back(member->type);
  Give(id, owner->index);
  GiveList(count, types, memberTypes);
  return GiveList(count, elements.target, owner->members);
}

long w3_GetElementFromBrepElement(void* element, long, _W3_ELEMENT** properties) {
  return Query<Element>(element, properties, &Element::header);
}

long w3_GetWnf3Attribute(_YX_ATTR* attribute, _W3_ELEMENT** properties) {
  return Query<Attribute>(attribute, properties, &Element::header);
}

long w3_SetElementBoolProperty(_W3_ELEMENT* element, long, const char* name, bool value) {
  return st_SetProperty(element, name, value);
}

long w3_SetElementIntegerProperty(_W3_ELEMENT* element, long, const char* name, long value) {
  return st_SetProperty(element, name, value);
}

long w3_GetElementBoolProperty(const _W3_ELEMENT* element, const char* name, bool* value) {
  return st_GetProperty(element, name, value);
}

long w3_GetElementIntegerProperty(const _W3_ELEMENT* element, const char* name, long* value) {
  return st_GetProperty(element, name, value);
}

long w3_RemoveElementProperty(_W3_ELEMENT* element, const char* name) {
  return name ? Edit<Element>(element, [&](Element& owner) { owner.properties.erase(name); }) : kBadArgument;
}
