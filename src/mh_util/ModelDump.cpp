#include <vector>

#include "kernel/Bodies.h"
#include "kernel/ModelFile.h"
#include "mh_util/MhModelDump.h"

namespace mhns {
namespace {

/// The system that dumps name as both their source and their target.
constexpr long kDumpSystem = 100;

/// The kernel's source and target system and the model's product id; -1 for what could not be read.
struct st_Identification {
  long source = -1;
  long target = -1;
  long productId = -1;
};

/// Reads the identification, filling in a target system or product id that was never set. False if it has no systems.
bool st_ReadIdentification(st_Identification& id) {
  if (yx_GetSourceSystem(&id.source) != 0 || yx_GetTargetSystem(&id.target) != 0) return false;
  if (id.target <= 0) yx_SetTargetSystem(id.target = kDumpSystem);
  if (yx_GetModelProductId(yx_GetModel(), &id.productId) != 0 || id.productId <= 0) {
    id.productId = yx_GetProductIDFromSystemID(id.source, id.target);
  }
  return true;
}

void st_WriteIdentification(const st_Identification& id) {
  if (id.productId >= 0) yx_SetModelProductId(yx_GetModel(), id.productId);
  if (id.source >= 0) yx_SetSourceSystem(id.source);
  if (id.target >= 0) yx_SetTargetSystem(id.target);
}

/// Gives the kernel another identification for the length of a scope.
class st_KernelSystemGuard {
 public:
  st_KernelSystemGuard(long source, long target) {
    if (st_ReadIdentification(m_saved))
      st_WriteIdentification({source, target, yx_GetProductIDFromSystemID(source, target)});
  }
  st_KernelSystemGuard(const st_KernelSystemGuard&) = delete;
  st_KernelSystemGuard& operator=(const st_KernelSystemGuard&) = delete;
  ~st_KernelSystemGuard() { st_WriteIdentification(m_saved); }

 private:
  st_Identification m_saved;
};

}  // namespace

void g_WriteWnfForDebug(const char* path) {
  if (!path) return;
  const st_KernelSystemGuard guard(kDumpSystem, kDumpSystem);
  st_Identification id;
  if (!st_ReadIdentification(id)) return;

  yx_CloseLegacyFileToWrite();
  if (yx_stflwt(path, id.source, 0, id.productId, 0, 0, 0) == 0 && yx_wrtall() == 0) yx_CloseLegacyFileToWrite();
}

void g_WriteEntitiesToWnfForDebug(long count, HandleArray entities, const char* path) {
  if (!path) return;
  const st_KernelSystemGuard guard(kDumpSystem, kDumpSystem);
  std::vector<const void*> present;
  for (long i = 0; entities.data && i < count; ++i) {
    if (entities.data[i]) present.push_back(entities.data[i]);
  }
  if (!present.empty()) yx_WriteEntitiesToWNF4(std::ssize(present), present.data(), path, 0, 0, 1);
}

}  // namespace mhns
