#include "kernel/Bodies.h"
#include "kernel/brep/Calls.h"

namespace brep {
namespace {

void st_AddWithAllBelow(Element* element, OrderedSet<Element>& found) {
  if (!found.Add(element)) return;
  const auto add = [&](const auto& children) {
    for (Element* child : children) st_AddWithAllBelow(child, found);
  };
  switch (element->type) {
    case YX_MODEL_TYPE: return add(static_cast<Model*>(element)->bodies.Pointers());
    case YX_BODY_TYPE:
      return std::apply([&](auto&... table) { (found.AddAll(table.Pointers()), ...); },
                        static_cast<Body*>(element)->tables);
    case YX_VOLUME_TYPE: return add(static_cast<Volume*>(element)->shells);
    case YX_SHELL_TYPE: return add(static_cast<Shell*>(element)->faceUses);
    case YX_TFACE_TYPE: return add(std::array{static_cast<FaceUse*>(element)->face});
    case YX_FACE_TYPE: return add(static_cast<Face*>(element)->loops);
    case YX_LOOP_TYPE: return add(static_cast<Loop*>(element)->uses);
    case YX_UVC_TYPE: return add(std::array{static_cast<Use*>(element)->edge});
    case YX_EDGE_TYPE: return add(std::array{static_cast<Edge*>(element)->start, static_cast<Edge*>(element)->end});
    case YX_ATTRIBUTE_TYPE: return add(static_cast<Attribute*>(element)->members);
    default: return;
  }
}

template <class T>
std::vector<Element*> st_AllBelow(Element& owner) {
  if constexpr (!std::is_same_v<T, Body>) {
    if (owner.type == YX_BODY_TYPE) {
      const std::vector<T*> elements = static_cast<Body&>(owner).all<T>().Pointers();
      return {elements.begin(), elements.end()};
    }
  } else if (owner.type == YX_MODEL_TYPE) {
    const std::vector<Body*> bodies = static_cast<Model&>(owner).bodies.Pointers();
    return {bodies.begin(), bodies.end()};
  }
  std::vector<Element*> elements = WithAllBelow(owner);
  std::erase_if(elements, [](const Element* element) { return element->type != T::kType; });
  return elements;
}

std::vector<Element*> st_UsesOfEdgesBelow(Element& owner) {
  std::vector<Element*> uses;
  for (Element* element : st_AllBelow<Edge>(owner)) {
    const Edge& edge = *static_cast<Edge*>(element);
    uses.insert(uses.end(), edge.uses.begin(), edge.uses.end());
  }
  return uses;
}

std::optional<std::vector<Element*>> st_Select(const void* handle, long kind) {
  Element* owner = As<Element>(handle);
  if (!owner) return std::nullopt;
  switch (kind) {
    case YX_ALL_EDGE_UVC: return st_UsesOfEdgesBelow(*owner);
    case YX_ALL_LOOP_UVC: return st_AllBelow<Use>(*owner);
    case YX_ALL_LOOP: return st_AllBelow<Loop>(*owner);
    case YX_ALL_VERTEX: return st_AllBelow<Vertex>(*owner);
    case YX_ALL_EDGE: return st_AllBelow<Edge>(*owner);
    case YX_ALL_FACE: return st_AllBelow<Face>(*owner);
    case YX_ALL_VOLUME: return st_AllBelow<Volume>(*owner);
    case YX_ALL_BODY: return st_AllBelow<Body>(*owner);
    default: return std::nullopt;
  }
}

/// Brings back the present choice of bodies, as far as they still exist, at the end of the scope.
class st_CurrentBodyKeeper {
 public:
  st_CurrentBodyKeeper() {
    for (const Body* body : TheModel().recentBodies) m_bodies.push_back(body->handle());
  }
  ~st_CurrentBodyKeeper() {
    for (_YX_BODY* body : m_bodies) yx_SetCurrentBody(body);
  }

 private:
  std::vector<_YX_BODY*> m_bodies;
};

template <class Visit>
long st_ForAll(const void* owner, long kind, Visit visit) {
  const auto elements = st_Select(owner, kind);
  if (!elements) return kBadHandle;
  // Handles, unlike elements, outlast whatever the callback deletes.
  std::vector<void*> handles;
  for (Element* element : *elements) handles.push_back(element->header);

  std::optional<st_CurrentBodyKeeper> keeper;
  if (kind == YX_ALL_BODY) keeper.emplace();
  for (void* handle : handles) {
    if (!As<Element>(handle)) continue;
    if (Body* body = As<Body>(handle)) TheModel().MakeCurrent(*body);
    if (const long result = visit(handle)) return result;
  }
  return kOk;
}

}  // namespace

std::vector<Element*> WithAllBelow(Element& element) {
  OrderedSet<Element> found;
  st_AddWithAllBelow(&element, found);
  return found.list();
}

}  // namespace brep

using namespace brep;

long yx_GetAllElement(const void* owner, long kind, long* count, HandleArrayOut elements) {
  ClearList(count, elements.target);
  const auto selected = st_Select(owner, kind);
  return selected ? GiveList(count, elements.target, *selected) : kBadHandle;
}

long yx_DoForAll(const void* owner, long kind, long (*visit)(void*), long) {
  return visit ? st_ForAll(owner, kind, visit) : kBadArgument;
}

long yx_DoForAllWithData(const void* owner, long kind, long (*visit)(void*, void*), long, void* data) {
  return visit ? st_ForAll(owner, kind, [&](void* element) { return visit(element, data); }) : kBadArgument;
}
