#pragma once

// What every read of a STEP text shares: the healing kept to its own steps, and the names of the items read.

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
#include <optional>
#include <sstream>
#include <string>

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
