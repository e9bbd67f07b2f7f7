#include "kernel/Bodies.h"

#include <algorithm>

#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/Topology.h"

using namespace brep;

namespace {

template <class T>
long st_MaxIndexInCurrentBody(long* index) {
  Body* body = TheModel().currentBody();
  return index ? Give(index, body ? body->all<T>().maxIndex() : 0) : kBadArgument;
}

template <class T>
long st_MaxIndexIfOfType(const Table<T>& table, long type) {
  return T::kType == type ? table.maxIndex() : -1;
}

bool st_IsToleranceNumber(long number) { return number >= 0 && number < YX_MODEL_TOL_COUNT; }

long st_SetSystem(long& system, long value) { return value < 0 ? kBadArgument : Give(&system, value); }

}  // namespace

long yx_ZarIsInitialized() { return 1; }

long yx_inienv() { return kOk; }

long yx_clrall() {
  for (Body* body : TheModel().bodies.Pointers()) Delete(*body);
  TheModel().bodies = {};
  return kOk;
}

_YX_MODEL* yx_GetModel() { return TheModel().handle(); }

long yx_GetModelAllBody(const _YX_MODEL* model, long* count, _YX_BODY*** bodies) {
  return QueryList<Model>(model, count, bodies, [](Model& owner) { return owner.bodies.Pointers(); });
}

long yx_GetModelTolerance(const _YX_MODEL* model, long number, double* value) {
  if (!As<Model>(model)) return kBadHandle;
  return st_IsToleranceNumber(number) ? yx_GetTolByIndex(static_cast<int>(number), value) : kBadArgument;
}

long yx_SetModelTolerance(_YX_MODEL* model, long number, double value) {
  if (!As<Model>(model)) return kBadHandle;
  return st_IsToleranceNumber(number) ? yx_SetTolByIndex(static_cast<int>(number), value) : kBadArgument;
}

long yx_GetSourceSystem(long* system) { return Query<Model>(yx_GetModel(), system, &Model::sourceSystem); }

long yx_SetSourceSystem(long system) { return st_SetSystem(TheModel().sourceSystem, system); }

long yx_GetTargetSystem(long* system) { return Query<Model>(yx_GetModel(), system, &Model::targetSystem); }

long yx_SetTargetSystem(long system) { return st_SetSystem(TheModel().targetSystem, system); }

long yx_GetModelProductId(const _YX_MODEL* model, long* productId) {
  return Query<Model>(model, productId, &Model::productId);
}

long yx_SetModelProductId(_YX_MODEL* model, long productId) {
  return Edit<Model>(model, [&](Model& owner) { owner.productId = productId; });
}

long yx_GetProductIDFromSystemID(long sourceSystem, long targetSystem) {
  constexpr long kSystemCount = 1000;
  const auto known = [](long system) { return std::clamp(system, 0L, kSystemCount - 1); };
  return known(sourceSystem) * kSystemCount + known(targetSystem);
}

long yx_addbdy(long id, long, long, _YX_BODY** body) { return yx_CreateGroup(id, 0, 0, nullptr, body); }

long yx_CreateGroup(long id, long, long, const char* name, _YX_BODY** body) {
  Model& model = TheModel();
  if (!model.bodies.Accepts(id)) return kIndexInUse;
  Body& created = model.bodies.Add(id);
  created.name = name ? name : "";
  model.MakeCurrent(created);
  return Give(body, &created);
}

long yx_GetCurrentBody(_YX_BODY** body) { return Query<Model>(yx_GetModel(), body, &Model::currentBody); }

long yx_SetCurrentBody(_YX_BODY* body) {
  return Edit<Body>(body, [](Body& current) { TheModel().MakeCurrent(current); });
}

long yx_ckbdid(long index, _YX_BODY** body) { return body ? Give(body, TheModel().bodies.Find(index)) : kBadArgument; }

long yx_SetBodyName(_YX_BODY* body, const char* name) {
  if (!name) return kBadArgument;
  return Edit<Body>(body, [&](Body& named) { named.name = name; });
}

long yx_GetBodyName(const _YX_BODY* body, char* name) {
  const Body* named = As<Body>(body);
  if (!named) return kBadHandle;
  if (!name) return kBadArgument;
  constexpr std::size_t kLongest = 255;
  const std::size_t length = std::min(named->name.size(), kLongest);
  named->name.copy(name, length);
  name[length] = '\0';
  return kOk;
}

long yx_ClearBodyAllElements(_YX_BODY* body) { return Edit<Body>(body, Clear); }

long yx_ResetBodyElements(_YX_BODY* body) {
  return Edit<Body>(body, [](Body& owner) {
    Clear(owner);
    owner.tables = {};
  });
}

long yx_DeleteBody(_YX_BODY** body) { return DeleteAndClear<Body>(body); }

long yx_GetElementType(const void* element, long* type) { return Query<Element>(element, type, &Element::type); }

long yx_getidx(const void* element, long* index) { return Query<Element>(element, index, &Element::index); }

long yx_GetElementBody(const void* element, _YX_BODY** body) { return Query<Element>(element, body, &Element::body); }

long yx_GetElementCommonBody(long count, HandleArray elements, _YX_BODY** body) {
  const auto all = AllAs<Element>(count, elements);
  if (!all || all->empty()) return kBadHandle;
  Body* common = all->front()->body;
  const auto inCommon = [&](const Element* element) { return element->body == common; };
  return body && common && std::ranges::all_of(*all, inCommon) ? Give(body, common) : kBadArgument;
}

long yx_GetBodyMaxElementIndex(const _YX_BODY* body, long type, long* index) {
  const Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  const long largest =
      std::apply([&](const auto&... table) { return std::max({st_MaxIndexIfOfType(table, type)...}); }, owner->tables);
  return index && largest >= 0 ? Give(index, largest) : kBadArgument;
}

long yx_mxbdid(long* index) { return index ? Give(index, TheModel().bodies.maxIndex()) : kBadArgument; }
long yx_mxvxid(long* index) { return st_MaxIndexInCurrentBody<Vertex>(index); }
long yx_mxegid(long* index) { return st_MaxIndexInCurrentBody<Edge>(index); }
long yx_mxtsid(long* index) { return st_MaxIndexInCurrentBody<TSur>(index); }
long yx_mxlpid(long* index) { return st_MaxIndexInCurrentBody<Loop>(index); }
long yx_mxfcid(long* index) { return st_MaxIndexInCurrentBody<Face>(index); }
long yx_mxshid2(long* index) { return st_MaxIndexInCurrentBody<Shell>(index); }
long yx_mxvlid2(long* index) { return st_MaxIndexInCurrentBody<Volume>(index); }

long yx_ckegid(long index, _YX_EDGE** edge) { return edge ? Give(edge, FindInCurrentBody<Edge>(index)) : kBadArgument; }
long yx_ckfcid(long index, _YX_FACE** face) { return face ? Give(face, FindInCurrentBody<Face>(index)) : kBadArgument; }
long yx_ckvxid(long index, _YX_VERTEX** vertex) {
  return vertex ? Give(vertex, FindInCurrentBody<Vertex>(index)) : kBadArgument;
}
