#include "kernel/brep/Model.h"

#include "kernel/Tolerance.h"

namespace brep {

Element::Element(YX_ELEMENT_TYPE elementType, tbx::TbmObjectHeader& newHeader) : type(elementType), header(&newHeader) {
  static std::uint64_t lastId = 0;
  header->m_element = this;
  header->m_id = ++lastId;
}

Element::~Element() {
  for (const Membership& membership : memberships) membership.attribute->members.erase(membership.position);
  header->m_element = nullptr;
}

Attribute::~Attribute() {
  for (Element* member : members) {
    std::erase_if(member->memberships, [&](const Membership& membership) { return membership.attribute == this; });
  }
}

void Model::MakeCurrent(Body& newCurrent) {
  std::erase(recentBodies, &newCurrent);
  recentBodies.push_back(&newCurrent);
}

Body& Model::BodyForNewElements() {
  // Callers number their bodies from 1, so this one is never in their way.
  constexpr long kImplicitBodyIndex = 0;
  if (!currentBody()) MakeCurrent(bodies.Insert(kImplicitBodyIndex));
  return *currentBody();
}

Model& TheModel() {
  // Never destroyed: the destructors of other statics may still release elements.
  static Model* const model = new Model;
  return *model;
}

double ModelTolerance(int number) {
  double value = 0;
  yx_GetTolByIndex(number, &value);
  return value;
}

}  // namespace brep
