#pragma once

// What every read of a STEP text shares: the parse polled, the healing kept to its own steps, and the names of the
// items read.

#include <IFSelect_WorkLibrary.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS_Shape.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <fstream>
#include <functional>
#include <istream>
#include <optional>
#include <sstream>
#include <string>

#include "kernel/brep/PolledProgress.h"

namespace brep {

/// While it lives, the translator's healing takes none of its steps from a settings file that the environment may
/// name: it is asked for a sequence of steps of our own name, which no such file holds, so it falls back on the
/// tools that it is given in code. Made once a reader exists, which is what brings the setting into being.
class OwnHealingSteps {
 public:
  OwnHealingSteps() { Interface_Static::SetCVal(kSequence, kOwnSequence); }
  ~OwnHealingSteps() { Interface_Static::SetCVal(kSequence, m_saved.c_str()); }
  OwnHealingSteps(const OwnHealingSteps&) = delete;
  OwnHealingSteps& operator=(const OwnHealingSteps&) = delete;

  static constexpr const char* kSequence = "read.step.sequence";
  static constexpr const char* kOwnSequence = "MhModelFileReading";

 private:
  const std::string m_saved = Interface_Static::CVal(kSequence);
};

/// The model that the parser makes of a STEP text for `session`, or null where the text does not parse or a stop is
/// wanted, which `stopped` tells. The parser is handed the text in stretches with a poll before each, and the host is
/// asked once more when it has made its model of the records, which on a large text takes it seconds after the last
/// stretch; only then can the session be given the model, which it checks for as long again (`TakeModel`).
inline Handle(Interface_InterfaceModel)
    ParsedModel(const Handle(XSControl_WorkSession) & session, const std::string& name, const std::string& text,
                const std::function<bool()>& stopWanted, const ProcessMeterStretch& stretch, bool& stopped) {
  Handle(Interface_InterfaceModel) model;
  PolledText polled(text, stopWanted, stretch);
  std::istream stream(&polled);
  bool parsed = false;
  try {
    parsed = session->WorkLibrary()->ReadStream(name.c_str(), stream, model, session->Protocol()) == 0;
  } catch (const Standard_Failure&) {
    // A text cut short by a stop may leave the parser failing otherwise than by its status.
    parsed = false;
  }
  stopped = polled.stopped() || (stopWanted && stopWanted());
  return parsed && !stopped ? model : Handle(Interface_InterfaceModel)();
}

/// Gives the session a model that the parser made, ready for a transfer, as the session's own read of a file does.
inline void TakeModel(const Handle(XSControl_WorkSession) & session, const Handle(Interface_InterfaceModel) & model,
                      const std::string& name) {
  session->SetModel(model);
  session->SetLoadedFile(name.c_str());
  session->InitTransferReader(4);
}

/// Hands `take` each item of the file that `reader` transferred which carries a name, with its name and the shape
/// made of it, null where the item became none.
template <class Take>
void ForEachNamedItem(const STEPControl_Reader& reader, Take take) {
  const Handle(Transfer_TransientProcess) process = reader.WS()->TransferReader()->TransientProcess();
  const Handle(StepData_StepModel) model = reader.StepModel();
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const auto item = Handle(StepRepr_RepresentationItem)::DownCast(model->Value(i));
    if (item.IsNull() || item->Name().IsNull() || item->Name()->Length() == 0) continue;
    take(item, std::string(item->Name()->ToCString()), TransferBRep::ShapeResult(process, item));
  }
}

/// The whole text of the file, or none where it cannot be opened.
inline std::optional<std::string> TextOfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

}  // namespace brep
