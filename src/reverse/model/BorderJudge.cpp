// The model's border judge: border types of mesh edges and border flags of mesh vertices in work-data slots.

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

using EdgeValue = std::int32_t;
using VertexFlags = std::uint8_t;
static_assert(sizeof(MhwReverseDataDef::BorderEdgeType) == sizeof(EdgeValue));

constexpr VertexFlags kOnBorderEdge = 1;
constexpr VertexFlags kBorderEdgeTerminal = 2;

}  // namespace

MhwReverseData::JudgeEdgeBorder::JudgeEdgeBorder(MhwMultiTriangle& mesh, bool& enabled)
    : m_pbEnabled(&enabled), m_pzEdgeMesh(&mesh), m_pzVertexMesh(&mesh) {}

// A copy reads and writes the same slots, but only the judge that attached them lets them go.
MhwReverseData::JudgeEdgeBorder::JudgeEdgeBorder(const JudgeEdgeBorder& other)
    : mhns::JudgeEdgeBorder(other),
      m_pbEnabled(other.m_pbEnabled),
      m_pzEdgeMesh(other.m_pzEdgeMesh),
      m_nEdgeSlot(other.m_nEdgeSlot),
      m_pzVertexMesh(other.m_pzVertexMesh),
      m_nVertexSlot(other.m_nVertexSlot) {}

MhwReverseData::JudgeEdgeBorder::~JudgeEdgeBorder() {
  if (!m_bOwnsSlots) return;
  if (m_nVertexSlot != mhns::kNoSlot) m_pzVertexMesh->DetachVertexWorkData(m_nVertexSlot);
  m_nVertexSlot = static_cast<std::uint32_t>(mhns::kNoSlot);
  if (m_nEdgeSlot != mhns::kNoSlot) m_pzEdgeMesh->DetachEdgeWorkData(m_nEdgeSlot);
  m_nEdgeSlot = static_cast<std::uint32_t>(mhns::kNoSlot);
}

bool MhwReverseData::JudgeEdgeBorder::IsAttached() const {
  return m_nEdgeSlot != mhns::kNoSlot && m_nVertexSlot != mhns::kNoSlot;
}

bool MhwReverseData::JudgeEdgeBorder::AttachWorkData() {
  if (m_nEdgeSlot == mhns::kNoSlot) {
    const unsigned long slot = m_pzEdgeMesh->AttachEdgeWorkData(sizeof(EdgeValue));
    if (slot == mhns::kNoSlot) return kLog.Failed("AttachEdgeWorkData");
    m_nEdgeSlot = static_cast<std::uint32_t>(slot);
    m_bOwnsSlots = true;
  }
  if (m_pzVertexMesh->container() == nullptr) return kLog.Failed("no mesh");
  if (m_nVertexSlot == mhns::kNoSlot) {
    const unsigned long slot = m_pzVertexMesh->AttachVertexWorkData(sizeof(VertexFlags));
    if (slot == mhns::kNoSlot) return kLog.Failed("AttachVertexWorkData");
    m_nVertexSlot = static_cast<std::uint32_t>(slot);
    m_bOwnsSlots = true;
  }
  const VertexFlags none = 0;
  for (const MhwVertexP vertex : m_pzVertexMesh->vertices()) {
    if (!kLog.Assert(mhns::WriteWorkData(vertex, m_nVertexSlot, &none))) return kLog.Failed("SetVertexWorkData");
  }
  return true;
}

bool MhwReverseData::JudgeEdgeBorder::GetBorderEdgeType(long long edge, MhwReverseDataDef::BorderEdgeType& type) const {
  if (m_nEdgeSlot == mhns::kNoSlot) return false;
  EdgeValue value = 0;
  if (!mhns::ReadWorkData(m_pzEdgeMesh->edge(edge), m_nEdgeSlot, &value)) return false;
  type = static_cast<MhwReverseDataDef::BorderEdgeType>(value);
  return true;
}

bool MhwReverseData::JudgeEdgeBorder::SetBorderEdgeType(long long edge, MhwReverseDataDef::BorderEdgeType type) {
  const EdgeValue value = type;
  return kLog.Assert(m_nEdgeSlot != mhns::kNoSlot &&
                     mhns::WriteWorkData(m_pzEdgeMesh->edge(edge), m_nEdgeSlot, &value));
}

bool MhwReverseData::JudgeEdgeBorder::IsEdgeBorder(long long edge) const {
  MhwReverseDataDef::BorderEdgeType type = MhwReverseDataDef::BorderEdgeType_NotBorder;
  return GetBorderEdgeType(edge, type) && type == MhwReverseDataDef::BorderEdgeType_Border;
}

bool MhwReverseData::JudgeEdgeBorder::IsEdgeAlreadyTraced(long long edge) const {
  EdgeValue value = 0;
  return m_nEdgeSlot != mhns::kNoSlot && mhns::ReadWorkData(m_pzEdgeMesh->edge(edge), m_nEdgeSlot, &value);
}

bool MhwReverseData::JudgeEdgeBorder::ReadVertexFlags(long long vertex, std::uint8_t& flags) const {
  return m_nVertexSlot != mhns::kNoSlot && mhns::ReadWorkData(m_pzVertexMesh->vertex(vertex), m_nVertexSlot, &flags);
}

bool MhwReverseData::JudgeEdgeBorder::IsVertexOnBorderEdge(long long vertex) const {
  VertexFlags flags = 0;
  return ReadVertexFlags(vertex, flags) && (flags & kOnBorderEdge) != 0;
}

bool MhwReverseData::JudgeEdgeBorder::IsVertexOnBorderEdgeTerminal(long long vertex) const {
  VertexFlags flags = 0;
  return ReadVertexFlags(vertex, flags) && (flags & kBorderEdgeTerminal) != 0;
}

bool MhwReverseData::JudgeEdgeBorder::SetVertexFlag(long long vertex, std::uint8_t bit, bool value) {
  VertexFlags flags = 0;
  if (!ReadVertexFlags(vertex, flags)) return false;
  flags = value ? static_cast<VertexFlags>(flags | bit) : static_cast<VertexFlags>(flags & ~bit);
  return kLog.Assert(mhns::WriteWorkData(m_pzVertexMesh->vertex(vertex), m_nVertexSlot, &flags));
}

bool MhwReverseData::JudgeEdgeBorder::SetVertexOnBorderEdge(long long vertex, bool onBorder) {
  return SetVertexFlag(vertex, kOnBorderEdge, onBorder);
}

bool MhwReverseData::JudgeEdgeBorder::SetVertexOnBorderEdgeTerminal(long long vertex, bool isTerminal) {
  return SetVertexFlag(vertex, kBorderEdgeTerminal, isTerminal);
}

bool MhwReverseData::JudgeEdgeBorder::CollectVertexOnBorderEdge(std::set<long long>& vertices) const {
  if (m_pzVertexMesh->container() == nullptr || !IsAttached()) return kLog.Failed("");
  for (const MhwVertexP vertex : m_pzVertexMesh->vertices()) {
    if (IsVertexOnBorderEdge(vertex.index())) vertices.insert(vertex.index());
  }
  return true;
}

bool MhwReverseData::JudgeEdgeBorder::CollectBorderEdge(std::set<long long>& edges) const {
  if (m_pzEdgeMesh->container() == nullptr || !IsAttached()) return kLog.Failed("");
  for (const MhwEdgeP edge : m_pzEdgeMesh->edges()) {
    if (IsEdgeBorder(edge.index())) edges.insert(edge.index());
  }
  return true;
}
