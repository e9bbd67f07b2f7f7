#include "mh_util/MhArgs.h"
#include "mh_util/MhVector.h"

namespace mhns {
namespace {

constexpr const char* kValid = "ValidArg";
constexpr const char* kTooSmall = "InvalidArgSmall";
constexpr const char* kTooClose = "InvalidArgClose";

/// Check refuses a cosine up to this.
constexpr double kUnusableCos = 0.5;

/// Validate raises its values to these.
constexpr double kMinLongLength = 0.1;
constexpr double kMinCos = 0.999;

template <class T>
void st_RaiseTo(MhArg<T>& argument, T minimum) {
  if (!(argument.GetValue() > minimum)) argument.SetValue(minimum);
}

void st_Round(MhArg<double>& argument) {
  double value = argument.GetValue();
  g_MhRoundDouble(value);
  argument.SetValue(value);
}

}  // namespace

MhArgPred::~MhArgPred() = default;

MhArgs::~MhArgs() = default;

MhArgPred* MhArgs::KeepOutcome(std::unique_ptr<MhArgPred> outcome) {
  m_lastOutcome = std::move(outcome);
  return m_lastOutcome.get();
}

MhArgsForRemesh::MhArgsForRemesh(MhArg<double>& longVal, MhArg<double>& shortVal, MhArg<double>& deviateVal,
                                 MhArg<double>& boundaryDeviateVal, MhArg<double>& cosVal, MhArg<int>& iterVal)
    : m_long(&longVal),
      m_short(&shortVal),
      m_deviate(&deviateVal),
      m_boundaryDeviate(&boundaryDeviateVal),
      m_cos(&cosVal),
      m_iter(&iterVal) {}

// The halves of a long edge must not be short, or they would be collapsed again.
bool MhArgsForRemesh::HasRoomToSplit() const { return m_long->GetValue() > 2 * m_short->GetValue(); }

MhArgPred* MhArgsForRemesh::Check() {
  const auto tooSmall = [this](MhArgBase& argument) {
    return KeepOutcome(std::make_unique<MhArgPred1>(kTooSmall, argument));
  };
  // Written so that a value which is not a number fails as well.
  if (!(m_short->GetValue() >= 0)) return tooSmall(*m_short);
  if (!(m_deviate->GetValue() >= 0)) return tooSmall(*m_deviate);
  if (!(m_long->GetValue() > 0)) return tooSmall(*m_long);
  if (m_iter->GetValue() <= 0) return tooSmall(*m_iter);
  if (!(m_cos->GetValue() > kUnusableCos)) return tooSmall(*m_cos);
  if (!HasRoomToSplit()) return KeepOutcome(std::make_unique<MhArgPred2>(kTooClose, *m_short, *m_long));
  return KeepOutcome(std::make_unique<MhArgPred0>(kValid));
}

bool MhArgsForRemesh::Validate() {
  st_RaiseTo(*m_short, 0.0);
  st_RaiseTo(*m_deviate, 0.0);
  st_RaiseTo(*m_long, kMinLongLength);
  st_RaiseTo(*m_cos, kMinCos);
  st_RaiseTo(*m_iter, 1);
  for (MhArg<double>* length : {m_short, m_deviate, m_long}) st_Round(*length);
  if (HasRoomToSplit()) return true;

  // The short length becomes 90 % of half the long one, which leaves a margin for the rounding.
  m_long->SetValue(m_short->GetValue() * 20 / 9);
  st_Round(*m_long);
  return HasRoomToSplit();
}

}  // namespace mhns
