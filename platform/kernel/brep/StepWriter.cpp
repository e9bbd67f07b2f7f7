#include "kernel/brep/StepWriter.h"

#include <HeaderSection_FileName.hxx>
#include <Interface_Check.hxx>
#include <Interface_Static.hxx>
#include <STEPConstruct.hxx>
#include <STEPControl_Writer.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepData_WriterLib.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepShape_GeometricCurveSet.hxx>
#include <StepShape_GeometricSetSelect.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS_Compound.hxx>
#include <Transfer_FinderProcess.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>

#include "kernel/brep/Calls.h"
#include "kernel/brep/ModelFileBounds.h"
#include "kernel/brep/Outline.h"
#include "kernel/brep/PolledProgress.h"
#include "kernel/brep/ShapeBuilder.h"
#include "kernel/brep/Topology.h"

namespace brep {
namespace {

/// While it lives, a compound is written as one part, and not as an assembly with a part for every wire edge.
class st_NoAssemblies {
 public:
  st_NoAssemblies() { Interface_Static::SetIVal(kSetting, 0); }
  ~st_NoAssemblies() { Interface_Static::SetIVal(kSetting, m_saved); }

 private:
  static constexpr const char* kSetting = "write.step.assembly";
  const int m_saved = Interface_Static::IVal(kSetting);
};

/// The shares of the time of a write that a face's conversion and its transfer take, about those on a scanned part of
/// ten thousand faces; the text of the file takes the rest.
constexpr double kConversionShare = 0.55, kTransferShare = 0.25;
/// The share of the text's time that the sending of the records takes, before their lines are joined.
constexpr double kSentShare = 0.9;

class st_Writer {
 public:
  /// @param faceCount of all shells, over which `stretch` is filled.
  /// @param readable whether a shape that the reader of model files refuses throws `Unreadable`
  st_Writer(const std::function<bool()>& stopWanted, const ProcessMeterStretch& stretch, std::size_t faceCount,
            bool readable)
      : m_stopWanted(stopWanted),
        m_stretch(stretch),
        m_faceCount(faceCount),
        m_readable(readable),
        m_shapes(stopWanted) {}

  /// The faces are converted one by one first, each once, so that a long shell can be stopped between them.
  void AddShell(const std::vector<Face*>& faces) {
    for (Face* face : faces) {
      if (m_stopWanted && m_stopWanted()) throw Stopped();
      m_stretch.Report(Done(0));
      m_shapes.ShapeOf(*face);
      Done(kConversionShare);
    }
    const TopoDS_Shape shell = m_shapes.ShellOf(faces);
    RefuseUnreadable(shell);
    const double before = Done(0), after = Done(kTransferShare * static_cast<double>(faces.size()));
    Transfer(shell, m_stopWanted, m_stretch.Stage(before, after));
  }

  /// Wire edges become bare curves, and lone vertices points, which can be told apart only by their order.
  template <class T>
  void AddLoose(const std::vector<T*>& elements) {
    if (elements.empty()) return;
    const BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (T* element : elements) builder.Add(compound, m_looseShapes.ShapeOf(*element));
    RefuseUnreadable(compound);

    const int countBefore = m_writer.Model()->NbEntities();
    Transfer(compound);
    auto next = elements.begin();
    for (int number = countBefore + 1; number <= m_writer.Model()->NbEntities(); ++number) {
      const auto set = Handle(StepShape_GeometricCurveSet)::DownCast(m_writer.Model()->Value(number));
      for (int i = 1; set && i <= set->NbElements() && next != elements.end(); ++i) {
        Name(Handle(StepRepr_RepresentationItem)::DownCast(set->ElementsValue(i).Value()), **next++);
      }
    }
  }

  /// The translator sends a model and prints its lines without a question to us, which on a body of ten thousand faces
  /// takes seconds; both are done here a record and a line at a time, in the translator's order, with a poll before
  /// each.
  std::string Text() {
    const Handle(Transfer_FinderProcess) finder = m_writer.WS()->TransferWriter()->FinderProcess();
    for (const auto& [element, shape] : m_shapes.converted()) Name(STEPConstruct::FindEntity(finder, shape), *element);

    FixTimeStamp();
    NumberProducts();
    const ProcessMeterStretch text = m_stretch.Stage(Done(0), 1);
    StepData_StepWriter printer(m_writer.Model());
    std::string lines = Send(printer, text.Stage(0, kSentShare));
    const ProcessMeterStretch joined = text.Stage(kSentShare, 1);
    for (int line = 1; line <= printer.NbLines(); ++line) {
      Poll(joined, line - 1, printer.NbLines());
      lines += printer.Line(line)->ToCString();
      lines += '\n';
    }
    return lines;
  }

 private:
  void RefuseUnreadable(const TopoDS_Shape& shape) const {
    if (m_readable && IsBeyondModelFile(shape)) throw Unreadable();
  }

  /// Sends the header, then each record of the model, as the translator's sending of the whole model does. A model
  /// with messages of its own, which the translator puts before the records and which only a model read from a file
  /// holds, is sent whole. @return the line that opens the file, which a sending of the header alone leaves out; none
  /// where the model was sent whole.
  std::string Send(StepData_StepWriter& printer, const ProcessMeterStretch& stretch) {
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(m_writer.WS()->Protocol());
    const Handle(StepData_StepModel) model = m_writer.Model();
    const Handle(Interface_Check)& messages = model->GlobalCheck();
    if (messages->HasFailed() || messages->HasWarnings()) {
      printer.SendModel(protocol);
      return {};
    }
    printer.SendModel(protocol, Standard_True);
    printer.SendData();
    const StepData_WriterLib library(protocol);
    for (int number = 1; number <= model->NbEntities(); ++number) {
      Poll(stretch, number - 1, model->NbEntities());
      printer.SendEntity(number, library);
    }
    printer.EndSec();
    printer.EndFile();
    return "ISO-10303-21;\n";
  }

  /// Stops where the host asks, and tells how far a step of the text has come.
  void Poll(const ProcessMeterStretch& stretch, int done, int total) const {
    if (m_stopWanted && m_stopWanted()) throw Stopped();
    stretch.Report(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
  }

  /// @param stopWanted asked whenever the translator asks whether to go on, as it does between the faces of a shell:
  ///   the transfer of a shell of ten thousand faces takes seconds. The graph of the model that the translator can
  ///   make after a transfer, for selections of its own, is not made: it takes as long again, and the file does not
  ///   depend on it.
  void Transfer(const TopoDS_Shape& shape, const std::function<bool()>& stopWanted = {},
                const ProcessMeterStretch& stretch = {}) {
    const Handle(PolledProgress) progress = new PolledProgress(stopWanted, stretch);
    const IFSelect_ReturnStatus status = m_writer.Transfer(shape, STEPControl_AsIs, Standard_False, progress->Start());
    if (progress->stopped()) throw Stopped();
    if (status != IFSelect_RetDone) throw nurbs::Error(nurbs::kUnexpected, "a shape has no form in STEP");
  }

  /// The header would carry the clock's time, so that one body written twice would give two files; it carries the
  /// start of the epoch instead, and the file depends on the body alone.
  void FixTimeStamp() {
    const auto fileName =
        Handle(HeaderSection_FileName)::DownCast(m_writer.Model()->HeaderEntity(STANDARD_TYPE(HeaderSection_FileName)));
    if (fileName) fileName->SetTimeStamp(new TCollection_HAsciiString(kTimeStamp));
  }

  static constexpr const char* kTimeStamp = "1970-01-01T00:00:00";

  /// The translator numbers the products it makes in the whole process, so that a second write of one body would name
  /// its product otherwise; they are numbered within the file instead, as the first write in a process numbers them.
  void NumberProducts() {
    int ordinal = 0;
    for (int number = 1; number <= m_writer.Model()->NbEntities(); ++number) {
      const auto product = Handle(StepBasic_Product)::DownCast(m_writer.Model()->Value(number));
      if (!product) continue;
      ++ordinal;
      product->SetId(Renumbered(product->Id(), ordinal));
      product->SetName(Renumbered(product->Name(), ordinal));
    }
  }

  /// The text with the number at its end, if it has one after a space, replaced by the given one.
  static Handle(TCollection_HAsciiString) Renumbered(const Handle(TCollection_HAsciiString) & text, int ordinal) {
    if (!text) return text;
    const std::string old = text->ToCString();
    const std::size_t digits = old.find_last_not_of("0123456789");
    if (digits == std::string::npos || digits + 1 == old.size() || old[digits] != ' ') return text;
    return new TCollection_HAsciiString((old.substr(0, digits + 1) + std::to_string(ordinal)).c_str());
  }

  static void Name(const Handle(StepRepr_RepresentationItem) & item, const Element& element) {
    if (item) item->SetName(new TCollection_HAsciiString(FileNameOf(element).c_str()));
  }

  /// Adds `work`, in faces, to what is done, and tells the share of the work before the text that that is.
  double Done(double work) {
    m_done += work;
    const double whole = (kConversionShare + kTransferShare) * static_cast<double>(m_faceCount);
    return whole > 0 ? (kConversionShare + kTransferShare) * m_done / whole : 0;
  }

  const std::function<bool()>& m_stopWanted;
  ProcessMeterStretch m_stretch;
  std::size_t m_faceCount;
  bool m_readable;
  double m_done = 0;
  OcctSilenced m_silence;
  STEPControl_Writer m_writer;
  st_NoAssemblies m_noAssemblies;  ///< After the writer, which brings the setting into being.
  ShapeBuilder m_shapes;
  ShapeBuilder m_looseShapes;
};

}  // namespace

bool CanBeWritten(const Face& face) {
  return kOk == Attempt([&] {
           Trace(face);
           return kOk;
         });
}

std::string FileNameOf(const Element& element) {
  const auto name = [&](char letter) {
    return letter + std::to_string(element.body->index) + '.' + std::to_string(element.index);
  };
  switch (element.type) {
    case YX_FACE_TYPE: return name('F');
    case YX_EDGE_TYPE: return name('E');
    case YX_VERTEX_TYPE: return name('V');
    default: return {};
  }
}

std::string StepTextOf(const StepContent& content, const std::function<bool()>& stopWanted,
                       const ProcessMeterStretch& stretch) {
  return WithOcct([&] {
    st_Writer writer(stopWanted, stretch, content.faces.size(), content.readable);
    for (const std::vector<Face*>& shell : ConnectedGroups(content.faces)) writer.AddShell(shell);
    writer.AddLoose(content.wireEdges);
    writer.AddLoose(content.wireVertices);
    std::string text = writer.Text();
    stretch.Report(1.0);
    return text;
  });
}

}  // namespace brep
