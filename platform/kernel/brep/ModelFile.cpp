#include "kernel/ModelFile.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "kernel/brep/Calls.h"
#include "kernel/brep/ModelFileBounds.h"
#include "kernel/brep/Outline.h"
#include "kernel/brep/StepWriter.h"

using namespace brep;

static_assert(YX_MODEL_FILE_NOTHING_TO_WRITE == kBadArgument && YX_MODEL_FILE_NO_FORM == kBadGeometry &&
              YX_MODEL_FILE_NOT_MADE == kFailed);

namespace {

/// The path that `yx_wrtall` writes to.
std::optional<std::string> st_openPath;

template <class T>
std::vector<T*> st_OfType(const OrderedSet<Element>& elements) {
  std::vector<T*> found;
  for (Element* element : elements.list()) {
    if (element->type == T::kType) found.push_back(static_cast<T*>(element));
  }
  return found;
}

/// What becomes of a face that cannot be written.
enum class st_Unwritable {
  kLeftOut,    ///< A dump writes the rest, and the face's edges as wire edges.
  kFailWrite,  ///< A result is written whole or not at all.
};

/// What is written of the elements. @return 0, `YX_MODEL_FILE_CANCELLED` when the host asks the write to stop, which
/// it may between two faces, or `YX_MODEL_FILE_NO_FORM` for a face that cannot be written where none may be left out.
/// Where none may, the file also has to read back.
/// @param stretch filled as the faces are looked at.
long st_ContentOf(const OrderedSet<Element>& elements, st_Unwritable unwritable, StepContent& content,
                  const ProcessMeterStretch& stretch) {
  content = {st_OfType<Face>(elements), st_OfType<Edge>(elements), st_OfType<Vertex>(elements),
             unwritable == st_Unwritable::kFailWrite};
  std::vector<Face*> writable;
  for (std::size_t k = 0; k < content.faces.size(); ++k) {
    Face* const face = content.faces[k];
    stretch.Report(k, content.faces.size());
    if (StopWanted()) return YX_MODEL_FILE_CANCELLED;
    // A dump must show a model in any state, so a face whose loops cannot be placed on its surface leaves just its
    // edges.
    if (CanBeWritten(*face)) {
      writable.push_back(face);
    } else if (unwritable == st_Unwritable::kFailWrite) {
      return YX_MODEL_FILE_NO_FORM;
    }
  }
  content.faces = std::move(writable);
  OrderedSet<Element> inFaces;
  for (Face* face : content.faces) inFaces.AddAll(WithAllBelow(*face));
  std::erase_if(content.wireEdges, [&](const Edge* edge) { return edge->degenerate() || inFaces.Contains(edge); });
  std::erase_if(content.wireVertices, [&](const Vertex* vertex) { return inFaces.Contains(vertex); });
  return kOk;
}

/// No name can end its quotes or the comment round it.
std::string st_Quoted(const std::string& text) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  constexpr std::string_view kReserved = "'%*/";
  std::string quoted = "'";
  for (const char character : text) {
    const auto code = static_cast<unsigned char>(character);
    if (code >= ' ' && code <= '~' && kReserved.find(character) == kReserved.npos) {
      quoted += character;
    } else {
      quoted += {'%', kHexDigits[code / 16], kHexDigits[code % 16]};
    }
  }
  return quoted + "'";
}

std::string st_RecordsOf(const OrderedSet<Element>& elements, const StepContent& content) {
  std::string records;
  const auto add = [&](const std::string& record) { records += "/* MH " + record + " */\n"; };
  for (const Attribute* group : st_OfType<Attribute>(elements)) {
    if (group->attributeType != YX_ATTR_BODY_GROUP) continue;
    std::string record = "GROUP " + st_Quoted(group->name);
    for (const Element* member : group->members) {
      if (const std::string name = FileNameOf(*member); !name.empty()) record += ' ' + name;
    }
    add(record);
  }
  for (const Element* element : elements.list()) {
    const std::string name = FileNameOf(*element);
    if (name.empty()) continue;
    for (const auto& [key, value] : element->properties) {
      const long number = std::visit([](auto stored) { return static_cast<long>(stored); }, value);
      add("PROPERTY " + name + ' ' + st_Quoted(key) + (std::holds_alternative<bool>(value) ? " BOOL " : " INT ") +
          std::to_string(number));
    }
  }
  const auto endName = [](const Vertex* vertex) { return vertex ? FileNameOf(*vertex) : "-"; };
  for (const Edge* edge : content.wireEdges) {
    add("WIRE " + FileNameOf(*edge) + ' ' + endName(edge->start) + ' ' + endName(edge->end));
  }
  return records;
}

/// Writes the text under a name of its own first, so that a failure leaves no partial file. @return whether it was
/// written; if not, errno tells why.
bool st_Save(const std::string& text, const std::string& path) {
  const std::string partial = path + ".part";
  std::ofstream file(partial, std::ios::binary);
  // What holds that name where it cannot be opened, a folder say, is not ours to remove.
  if (!file.is_open()) return false;
  file << text;
  file.close();
  if (file && std::rename(partial.c_str(), path.c_str()) == 0) return true;
  const int cause = errno;
  std::remove(partial.c_str());
  errno = cause;
  return false;
}

/// A write moves the meter from 0 to 100 %, as a host of a job of several steps draws it over the step's stretch of
/// its bar: the faces looked at, converted and transferred, and the text made, in about the shares of their time on a
/// scanned part of ten thousand faces.
constexpr ProcessMeterStretch kWriteStretch = ProcessMeterStretch::OfPass();
constexpr double kLookedAtShare = 0.15, kTextEnd = 0.97;

long st_Write(const OrderedSet<Element>& elements, const std::string& path, st_Unwritable unwritable) {
  StepContent content;
  if (const long result = st_ContentOf(elements, unwritable, content, kWriteStretch.Stage(0, kLookedAtShare)))
    return result;
  if (content.faces.empty() && content.wireEdges.empty() && content.wireVertices.empty()) return kBadArgument;
  return Attempt([&] {
    std::string text;
    try {
      text = StepTextOf(content, StopWanted, kWriteStretch.Stage(kLookedAtShare, kTextEnd));
    } catch (const Stopped&) {
      return YX_MODEL_FILE_CANCELLED;
    } catch (const Unreadable&) {
      return YX_MODEL_FILE_UNREADABLE_BODY;
    }
    const std::size_t endOfData = text.rfind("ENDSEC;");
    // The translator ends every text with its data section; without one, the elements got no form in STEP.
    if (endOfData == text.npos) return kBadGeometry;
    text.insert(endOfData, st_RecordsOf(elements, content));
    if (!st_Save(text, path)) return kFailed;
    kWriteStretch.Report(1.0);
    return kOk;
  });
}

OrderedSet<Element> st_Selected(long count, HandleArray elements) {
  OrderedSet<Element> selected;
  for (long i = 0; i < count; ++i) {
    if (Element* element = As<Element>(elements.data[i])) selected.AddAll(WithAllBelow(*element));
  }
  return selected;
}

}  // namespace

long yx_WriteEntitiesToWNF(long count, HandleArray elements, const char* path) {
  if (!elements.data || !path) return kBadArgument;
  return st_Write(st_Selected(count, elements), path, st_Unwritable::kLeftOut);
}

long yx_WriteWholeEntitiesToWNF(long count, HandleArray elements, const char* path) {
  if (!elements.data || !path) return kBadArgument;
  return st_Write(st_Selected(count, elements), path, st_Unwritable::kFailWrite);
}

bool yx_IsBodyBeyondModelFileReach(_YX_BODY* body) {
  Body* const checked = As<Body>(body);
  return checked && ReachesBeyondSizeBox(*checked);
}

long yx_stflwt(const char* path, long, long, long, long, long, long) {
  if (!path || st_openPath) return kBadArgument;
  st_openPath = path;
  return kOk;
}

long yx_wrtall() {
  _YX_MODEL* model = TheModel().handle();
  return st_openPath ? yx_WriteEntitiesToWNF(1, &model, st_openPath->c_str()) : kBadArgument;
}

long yx_CloseLegacyFileToWrite() {
  st_openPath.reset();
  return kOk;
}
