#pragma once

// A way for the translator to ask whether to stop, and to say how far it has come.

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <algorithm>
#include <functional>
#include <streambuf>
#include <string>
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

/// A text handed to the STEP parser a stretch at a time, with a poll of the host before each stretch: the parser calls
/// nothing else of ours, and a file of a few megabytes takes it seconds. Once a stop is wanted the text ends there, and
/// the parser fails as on a file cut short.
class PolledText : public std::streambuf {
 public:
  /// @param stretch filled as the text is handed out.
  PolledText(const std::string& text, std::function<bool()> stopWanted, const ProcessMeterStretch& stretch)
      : m_text(text), m_stopWanted(std::move(stopWanted)), m_stretch(stretch) {}

  bool stopped() const { return m_stopped; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_stopped || m_handedOut == m_text.size()) return traits_type::eof();
    m_stretch.Report(m_handedOut, m_text.size());
    if (m_stopWanted && m_stopWanted()) {
      m_stopped = true;
      return traits_type::eof();
    }
    // The parser only reads what it is handed.
    char* stretch = const_cast<char*>(m_text.data()) + m_handedOut;
    const std::size_t length = std::min(kStretch, m_text.size() - m_handedOut);
    m_handedOut += length;
    setg(stretch, stretch, stretch + length);
    return traits_type::to_int_type(*gptr());
  }

 private:
  /// At most a tenth of a second or so of parsing, where the parser is slowest: on a record of many thousand numbers,
  /// each of which takes it longer than the one before.
  static constexpr std::size_t kStretch = 16 * 1024;

  const std::string& m_text;
  std::function<bool()> m_stopWanted;
  ProcessMeterStretch m_stretch;
  std::size_t m_handedOut = 0;
  bool m_stopped = false;
};

}  // namespace brep
