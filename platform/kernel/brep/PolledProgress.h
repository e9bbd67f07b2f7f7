#pragma once

// A way for the translator to ask whether to stop.

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <functional>
#include <utility>

namespace brep {

/// Asks `stopWanted` whenever the translator asks whether to go on, which it does between the shapes that it
/// transfers and heals; once it has said so, the translator hears it at every question after.
class PolledProgress : public Message_ProgressIndicator {
 public:
  explicit PolledProgress(std::function<bool()> stopWanted) : m_stopWanted(std::move(stopWanted)) {}

  bool stopped() const { return m_stopped; }

  Standard_Boolean UserBreak() override {
    m_stopped = m_stopped || (m_stopWanted && m_stopWanted());
    return m_stopped;
  }

 protected:
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

 private:
  std::function<bool()> m_stopWanted;
  bool m_stopped = false;
};

}  // namespace brep
