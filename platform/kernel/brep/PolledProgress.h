#pragma once

// A way for the translator to ask whether to stop, and to say how far it has come.

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <functional>
#include <utility>

#include "kernel/ProcessMeter.h"

namespace brep {

/// Asks `stopWanted` whenever the translator asks whether to go on, which it does between the shapes that it
/// transfers and heals; once it has said so, the translator hears it at every question after. How far the translator
/// has come goes to `stretch`.
class PolledProgress : public Message_ProgressIndicator {
 public:
  explicit PolledProgress(std::function<bool()> stopWanted, const ProcessMeterStretch& stretch = {})
      : m_stopWanted(std::move(stopWanted)), m_stretch(stretch) {}

  bool stopped() const { return m_stopped; }

  Standard_Boolean UserBreak() override {
    m_stopped = m_stopped || (m_stopWanted && m_stopWanted());
    return m_stopped;
  }

 protected:
  void Show(const Message_ProgressScope&, const Standard_Boolean) override { m_stretch.Report(GetPosition()); }

 private:
  std::function<bool()> m_stopWanted;
  ProcessMeterStretch m_stretch;
  bool m_stopped = false;
};

}  // namespace brep
