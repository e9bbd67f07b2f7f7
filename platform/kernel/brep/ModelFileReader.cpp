// Reading model files back: the STEP part through Open CASCADE, the records that follow it by hand.

#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <IFSelect_WorkLibrary.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeAlgo.hxx>
#include <ShapeAlgo_AlgoContainer.hxx>
#include <ShapeAlgo_ToolContainer.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeFix_Wire.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Curve.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepToGeom.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <numbers>
#include <span>
#include <utility>

#include "foundation/TbuParallelFor.h"
#include "kernel/Attributes.h"
#include "kernel/ModelFile.h"
#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/ModelFileBounds.h"
#include "kernel/brep/PolledProgress.h"
#include "kernel/brep/ShapeBuilder.h"
#include "kernel/brep/StepReading.h"
#include "nurbs/OcctConversion.h"

using namespace brep;

namespace {

constexpr double kPi = std::numbers::pi;

/// Thrown for a file that cannot stand for a body; no body is left behind.
struct st_Damaged {
  long code;
};

// ---- The records ----

/// One record of the comments that carry what STEP has no place for, split into words; quoted words are decoded.
struct st_Record {
  std::vector<std::string> words;
};

int st_HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

/// The words of a record's text; a quoted word loses its quotes and its escapes.
std::vector<std::string> st_WordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') {
      ++at;
      continue;
    }
    std::string word;
    if (text[at] == '\'') {
      const std::size_t close = text.find('\'', at + 1);
      if (close == text.npos) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
      for (std::size_t i = at + 1; i < close; ++i) {
        if (text[i] != '%') {
          word += text[i];
          continue;
        }
        const int high = i + 2 < close ? st_HexValue(text[i + 1]) : -1;
        const int low = i + 2 < close ? st_HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
        word += static_cast<char>(high * 16 + low);
        i += 2;
      }
      at = close + 1;
    } else {
      const std::size_t end = text.find_first_of(" \t\r\n", at);
      word = text.substr(at, end == text.npos ? text.npos : end - at);
      at = end == text.npos ? text.size() : end;
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<st_Record> st_RecordsOf(const std::string& text) {
  constexpr std::string_view kOpen = "/* MH ";
  constexpr std::string_view kClose = "*/";
  std::vector<st_Record> records;
  for (std::size_t at = text.find(kOpen); at != text.npos; at = text.find(kOpen, at)) {
    const std::size_t end = text.find(kClose, at + kOpen.size());
    if (end == text.npos) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    records.push_back({st_WordsOf(std::string_view(text).substr(at + kOpen.size(), end - at - kOpen.size()))});
    if (records.back().words.empty()) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    at = end + kClose.size();
  }
  return records;
}

// The classes of the characters of an exchange text, fixed where those of the C library follow the locale that the
// host has set: a Latin one takes the byte 0xC9 for a letter and a Turkish one raises "i" to another letter than "I",
// and what the looks before the parser find must not hang on that. The spaces are those of the C locale.
bool st_IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool st_IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool st_IsDigit(char c) { return c >= '0' && c <= '9'; }
char st_Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// Where the spaces and comments of an exchange text that begin at `from` end; a comment left open runs to the end.
std::size_t st_PastBlanks(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    if (st_IsSpace(text[from])) {
      ++from;
    } else if (text.compare(from, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", from + 2);
      from = end == text.npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return from;
}

/// Whether the exchange text keeps to the forms that the STEP reader reads without leaving a null that it then
/// follows: every keyword stands before the bracket of an entity or of a typed parameter, or, outside all brackets,
/// before the semicolon of a section word; brackets pair up within each statement and the file ends after one; every
/// text, binary value, enumeration and comment closes; no number has two points and no instance name more than 31 bits;
/// no list among the parameters of the data is empty; and every byte outside texts and comments is printable. A bare
/// word among the parameters, as in "(2,V,(0.,1.))", leaves an entity null, and a number with two points its point; an
/// empty list, as in "EDGE_LOOP('',())", is left null, and the reader's own check of the loop asks it for its first
/// edge. The schema gives nearly every list of geometry and topology one member at least; the header's lists are read
/// apart and may be empty, and so may those of the presentation (styles, layers, the presentation of a part without
/// colours), which other writers leave empty and which the translation of shapes does not follow.
bool st_ParametersReadable(std::string_view text) {
  const auto isLetter = [](char c) { return st_IsLetter(c) || c == '_'; };
  const auto isDigit = st_IsDigit;
  const auto skipDigits = [&](std::size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
  };
  // The first character after the spaces and comments that begin at `from`.
  const auto nextVisible = [&](std::size_t from) {
    from = st_PastBlanks(text, from);
    return from < text.size() ? text[from] : ';';
  };
  long depth = 0;
  bool inData = false;
  // Whether the bracket at hand opens the parameters of an entity, where "()" is allowed, rather than a list.
  bool afterKeyword = false;
  // Whether the statement at hand names an entity of the presentation.
  bool presentation = false;
  const auto isPresentation = [](std::string_view word) {
    return std::ranges::any_of(
        std::array<std::string_view, 5>{"PRESENTATION", "STYLE", "LAYER", "DRAUGHTING", "INVISIBILITY"},
        [&](std::string_view part) { return word.find(part) != word.npos; });
  };
  // Whether a statement has begun and not yet ended; the parser fails in a file that ends inside one.
  bool statementOpen = false;
  // Whether a statement can begin at `at`: with a keyword outside the data, and within it with the name of an instance
  // and "=", or with the word that ends the section. After a statement of another beginning the parser's recovery
  // may find a name in what was a text, and a name found twice sends its resolution of references to read work
  // arrays that it never wrote, and so to run without end.
  const auto beginsStatement = [&](std::size_t at) {
    if (!inData) return isLetter(text[at]);
    if (text.compare(at, 6, "ENDSEC") == 0) return nextVisible(at + 6) == ';';
    const std::size_t name = skipDigits(at + 1);
    return text[at] == '#' && name > at + 1 && nextVisible(name) == '=';
  };
  // The brackets open, each the parameters of an entity or of a typed value ('p'), a list ('l') or the entities of an
  // instance of several ('c'), and where the last token leaves the parameters: after a value a comma or the closing
  // bracket follows, after a comma a value, and the entities of an instance follow each other. Where the parser meets
  // anything else its recovery reads the rest of the statement as it will, and may find names where this check saw
  // none.
  std::string brackets;
  bool valueEnded = false, afterComma = false, afterOpen = false, afterEquals = false;
  const auto endValue = [&] { valueEnded = !brackets.empty() && brackets.back() != 'c'; };
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const bool opensParameters = std::exchange(afterKeyword, false);
    const bool opensComment = c == '/' && at + 1 < text.size() && text[at + 1] == '*';
    if (!st_IsSpace(c) && !opensComment) {
      if (!statementOpen && !beginsStatement(at)) return false;
      statementOpen = c != ';';
      if (std::exchange(valueEnded, false) && c != ',' && c != ')') return false;
      if (std::exchange(afterComma, false) && (c == ',' || c == ')')) return false;
      if (std::exchange(afterOpen, false) && c == ',') return false;
      if (!brackets.empty() && brackets.back() == 'c' && !isLetter(c) && c != ')' && !opensParameters) return false;
      const bool opensInstance = std::exchange(afterEquals, false);
      if (c == '(') brackets += opensParameters ? 'p' : opensInstance && depth == 0 ? 'c' : 'l';
    }
    if (c == '\'') {
      // A quote in a text is written twice; a text left open hides the rest of the file from this check.
      const std::size_t start = at;
      for (++at; at < text.size(); ++at) {
        if (text[at] != c) continue;
        if (at + 1 < text.size() && text[at + 1] == c) {
          ++at;
        } else {
          break;
        }
      }
      if (at == text.size()) return false;
      // The parser ends a text at a doubled quote that blanks and a comma or a closing bracket follow, as in
      // 'x'', y', and reads the rest as parameters; a name and "=" among them it takes for a second instance of
      // the name. It reports such a text as a fault of syntax in any case, so refusing it here loses no file.
      for (std::size_t quote = text.find("''", start + 1); quote < at; quote = text.find("''", quote + 2)) {
        const std::size_t after = text.find_first_not_of(" \t\r\n", quote + 2);
        if (after < at && (text[after] == ',' || text[after] == ')')) return false;
      }
      // Nor does it end a text at a quote that a tab or a comment parts from the comma after it: the text runs on to
      // a later quote, into the statement that follows, which is lost without a word.
      const std::size_t comma = st_PastBlanks(text, at + 1);
      if (comma < text.size() && text[comma] == ',' &&
          text.substr(at + 1, comma - at - 1).find_first_not_of(" \r\n") != text.npos) {
        return false;
      }
      ++at;
      endValue();
    } else if (c == '"') {
      // A binary value holds hexadecimal digits only.
      for (++at; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); ++at) {
      }
      if (at == text.size() || text[at] != '"') return false;
      ++at;
      endValue();
    } else if (opensComment) {
      const std::size_t end = text.find("*/", at + 2);
      if (end == text.npos) return false;
      at = end + 2;
    } else if (c == '.' && at + 1 < text.size() && isLetter(text[at + 1])) {
      // An enumeration is a word between two points; one left open would hide from this check what the parser
      // reads up to the next point, brackets and semicolons among it.
      for (++at; at < text.size() && (isLetter(text[at]) || isDigit(text[at])); ++at) {
      }
      if (at == text.size() || text[at] != '.') return false;
      ++at;
      endValue();
    } else if (c == '#') {
      // The parser keeps an instance's name in 32 bits and wraps a larger one round to another name, even that of the
      // instance that holds it.
      const std::size_t end = skipDigits(at + 1);
      long long name = 0;
      const auto [last, error] = std::from_chars(text.data() + at + 1, text.data() + end, name);
      if (end > at + 1 && (error != std::errc() || name > std::numeric_limits<std::int32_t>::max())) return false;
      at = end;
      endValue();
    } else if (isDigit(c)) {
      at = skipDigits(at);
      if (at < text.size() && text[at] == '.') at = skipDigits(at + 1);
      if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        at = skipDigits(at);
      }
      // A second point, as in "5.20.", leaves the value unread and the entity that holds it without it.
      if (at < text.size() && text[at] == '.') return false;
      endValue();
    } else if (isLetter(c)) {
      const std::size_t start = at;
      while (at < text.size() && (isLetter(text[at]) || isDigit(text[at]) || text[at] == '-')) ++at;
      const std::string_view word = text.substr(start, at - start);
      if (depth == 0 && (word == "DATA" || word == "ENDSEC")) inData = word == "DATA";
      presentation |= isPresentation(word);
      at = st_PastBlanks(text, at);
      const char next = at < text.size() ? text[at] : ';';
      if (next != '(' && (next != ';' || depth != 0)) return false;
      afterKeyword = true;
    } else {
      if (c == '(' && inData && !opensParameters && !presentation && nextVisible(at + 1) == ')') return false;
      if (c == '(') ++depth;
      // A bracket closed that was never opened, or a statement that ends inside brackets, leaves the parser with a
      // record that it adds to the model as a null entity.
      if (c == ')' && --depth < 0) return false;
      if (c == ')') {
        brackets.pop_back();
        endValue();
      }
      if (c == '$' || c == '*') endValue();
      if (!st_IsSpace(c)) {
        afterComma = c == ',';
        afterOpen = c == '(';
        afterEquals = c == '=';
      }
      // A statement ends where its outermost bracket closes.
      if (c == ')' && depth == 0 && nextVisible(at + 1) != ';') return false;
      if (c == ';' && depth != 0) return false;
      // Outside texts and comments the exchange text is printable ASCII; the parser skips another byte and goes on
      // with a statement cut in two.
      if ((c < ' ' || c > '~') && !st_IsSpace(c)) return false;
      if (c == ';') presentation = false;
      ++at;
    }
  }
  return !statementOpen;
}

/// The instances of an exchange text in the order of the text: each one's name, whether its value begins with the
/// keyword of an oriented edge, in any case, and the stretch of `references` that holds the instances it names; and
/// the instances by their names.
struct st_Instances {
  struct Instance {
    long id;
    bool orientedEdge;
    std::size_t firstReference, endReference;
  };
  std::vector<Instance> all;
  std::vector<long> references;
  /// The names with the place of their instance in `all`, in the order of the names.
  std::vector<std::pair<long, std::size_t>> byName;

  /// The instance of this name, or none.
  const Instance* Named(long id) const {
    const auto found = std::ranges::lower_bound(byName, id, {}, &std::pair<long, std::size_t>::first);
    return found != byName.end() && found->first == id ? &all[found->second] : nullptr;
  }
};

/// The instances of an exchange text that `st_ParametersReadable` passed, found as the STEP reader finds them: a name
/// followed by "=" begins a statement, wherever spaces, line breaks or comments stand around them. Nothing when a
/// name is given twice: the reader would resolve a reference to either instance, or to neither. Nothing either for a
/// name followed by "=" inside a statement, as in "#2 = #1 = ...": the reader takes it for the start of an instance
/// of its own, so that a name given once here may be given twice there.
std::optional<st_Instances> st_InstancesOf(std::string_view text) {
  constexpr std::string_view kOrientedEdge = "ORIENTED_EDGE";
  const auto isWordCharacter = [](char c) { return st_IsLetter(c) || st_IsDigit(c) || c == '_'; };
  st_Instances instances;
  // An instance's references follow each other, since one begins only where the statement before has ended.
  st_Instances::Instance* current = nullptr;
  bool statementStart = true;
  for (std::size_t at = st_PastBlanks(text, 0); at < text.size(); at = st_PastBlanks(text, at)) {
    const char c = text[at];
    const bool startsStatement = std::exchange(statementStart, false);
    if (c == '\'' || c == '"') {
      // A quote within a text is written twice, which reads as a text that ends and another that begins.
      const std::size_t close = text.find(c, at + 1);
      at = close == text.npos ? text.size() : close + 1;
      continue;
    }
    if (c == ';') {
      current = nullptr;
      statementStart = true;
      ++at;
      continue;
    }
    if (c != '#' || at + 1 == text.size() || !st_IsDigit(text[at + 1])) {
      ++at;
      continue;
    }
    long id = 0;
    const auto [end, error] = std::from_chars(text.data() + at + 1, text.data() + text.size(), id);
    at = static_cast<std::size_t>(end - text.data());
    if (error != std::errc()) continue;
    const std::size_t equals = st_PastBlanks(text, at);
    const bool named = equals < text.size() && text[equals] == '=';
    if (named && !startsStatement) return std::nullopt;
    if (!named) {
      if (current) {
        instances.references.push_back(id);
        current->endReference = instances.references.size();
      }
      continue;
    }
    const std::size_t word = st_PastBlanks(text, equals + 1);
    for (at = word; at < text.size() && isWordCharacter(text[at]); ++at) {
    }
    const bool orientedEdge = std::ranges::equal(text.substr(word, at - word), kOrientedEdge,
                                                 [](char a, char b) { return st_Capital(a) == b; });
    current = &instances.all.emplace_back(
        st_Instances::Instance{id, orientedEdge, instances.references.size(), instances.references.size()});
  }
  instances.byName.reserve(instances.all.size());
  for (std::size_t i = 0; i < instances.all.size(); ++i) instances.byName.emplace_back(instances.all[i].id, i);
  std::ranges::sort(instances.byName);
  const auto twice = std::ranges::adjacent_find(instances.byName, {}, &std::pair<long, std::size_t>::first);
  if (twice != instances.byName.end()) return std::nullopt;
  return instances;
}

/// Whether the instances of an exchange text that `st_ParametersReadable` passed can be handed to the STEP reader:
/// each is named once, and none leads the reader into itself without end, as one that names itself does, or an
/// oriented edge that stands, through the edges it orients, on itself (the reader asks such a chain for its ends
/// while it loads the file). A sound file orients edges of curves only, so every reference of an oriented edge to
/// another one is taken as a step of a chain.
bool st_InstancesSound(std::string_view text) {
  const std::optional<st_Instances> instances = st_InstancesOf(text);
  if (!instances) return false;
  const auto referencesOf = [&](const st_Instances::Instance& instance) {
    return std::span(instances->references)
        .subspan(instance.firstReference, instance.endReference - instance.firstReference);
  };
  for (const st_Instances::Instance& instance : instances->all) {
    if (std::ranges::find(referencesOf(instance), instance.id) != referencesOf(instance).end()) return false;
  }
  // Depth-first with a stack of its own, since a hostile chain may be as long as the file; the chain under way is
  // marked 1, finished instances 2. Whether a chain closes does not hang on where the walks start.
  std::vector<unsigned char> state(instances->all.size(), 0);
  const auto placeOf = [&](const st_Instances::Instance& instance) {
    return static_cast<std::size_t>(&instance - instances->all.data());
  };
  for (const st_Instances::Instance& root : instances->all) {
    if (!root.orientedEdge || state[placeOf(root)] != 0) continue;
    std::vector<std::pair<const st_Instances::Instance*, std::size_t>> stack = {{&root, 0}};
    state[placeOf(root)] = 1;
    while (!stack.empty()) {
      auto& [instance, next] = stack.back();
      const std::span<const long> names = referencesOf(*instance);
      if (next == names.size()) {
        state[placeOf(*instance)] = 2;
        stack.pop_back();
        continue;
      }
      const st_Instances::Instance* to = instances->Named(names[next++]);
      if (!to || !to->orientedEdge) continue;
      unsigned char& mark = state[placeOf(*to)];
      if (mark == 1) return false;
      if (mark == 0) {
        mark = 1;
        stack.emplace_back(to, 0);
      }
    }
  }
  return true;
}

long st_NumberOf(const std::string& word) {
  long number = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size()) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
  return number;
}

/// The element index in a name of the form "F1.7", or nothing for another name.
std::optional<long> st_IndexInName(const std::string& name, char letter) {
  const std::size_t dot = name.find('.');
  if (name.size() < 4 || name[0] != letter || dot == name.npos) return std::nullopt;
  long bodyIndex = 0, index = 0;
  const char* const last = name.data() + name.size();
  const auto first = std::from_chars(name.data() + 1, name.data() + dot, bodyIndex);
  const auto second = std::from_chars(name.data() + dot + 1, last, index);
  if (first.ec != std::errc() || first.ptr != name.data() + dot || second.ec != std::errc() || second.ptr != last) {
    return std::nullopt;
  }
  return index;
}

// ---- Geometry ----

Vec3 st_Vec(const gp_Dir& direction) { return {direction.X(), direction.Y(), direction.Z()}; }

/// The bounds of a face in the parameters of its surface, and whether an edge of it is a seam, with a curve on
/// either side of the surface's closure.
struct st_UvBox {
  double u0, u1, v0, v1;
  bool seam;
};

st_UvBox st_BoxOf(const TopoDS_Face& face) {
  st_UvBox box{};
  BRepTools::UVBounds(face, box.u0, box.u1, box.v0, box.v1);
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More() && !box.seam; edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    box.seam = !BRep_Tool::Degenerated(edge) && BRep_Tool::IsClosed(edge, face);
  }
  return box;
}

/// The frame of a surface of revolution with a right-handed y, and whether its angle runs the other way round.
std::pair<nurbs::Analytic, bool> st_RevolvedFrame(const gp_Ax3& position, nurbs::SurfaceType type) {
  nurbs::Analytic shape;
  shape.type = type;
  shape.origin = nurbs::FromOcct(position.Location());
  shape.x = st_Vec(position.XDirection());
  shape.axis = st_Vec(position.Direction());
  shape.y = Cross(shape.axis, shape.x);
  return {shape, !position.Direct()};
}

/// The angles that a face spans round the axis of its surface, measured the way of the frame. A face that closes
/// round the axis spans one turn, but its bounds may run past it: the curves on its surface that bound it, fitted as
/// they are, may end a little beyond the turn, and its seam need not follow a meridian, so that where the seam leans,
/// the curve on one side of it lies further round than the other's start. A face with a seam covers one turn at every
/// height however far its seam leans; without one, a span further past a turn than fitting explains is refused.
nurbs::Interval st_Angles(const st_UvBox& box, bool turned) {
  constexpr double kSeamDrift = 1e-3;  // radians past a full turn
  double u0 = box.u0, u1 = box.u1;
  if (u1 - u0 > 2 * kPi && (box.seam || u1 - u0 <= 2 * kPi + kSeamDrift)) u1 = u0 + 2 * kPi;
  return turned ? nurbs::Interval{-u1, -u0} : nurbs::Interval{u0, u1};
}

/// The heights above its apex along its axis that a face on a cone of this half angle spans. A face that reaches the
/// apex may end a rounding error beyond it, on the other nappe, where the healing gave it an edge at the apex whose
/// curve on the cone was found from a point far from the origin; an end that near the apex is the apex.
nurbs::Interval st_OneNappe(nurbs::Interval heights, double halfAngle) {
  const double nearApex = kKernelTolerances[YX_TOL_POINT] * std::cos(halfAngle);
  if (heights.first * heights.last >= 0) return heights;
  double& nearer = std::abs(heights.first) <= std::abs(heights.last) ? heights.first : heights.last;
  if (std::abs(nearer) <= nearApex) nearer = 0;
  return heights;
}

/// The plane, cylinder, cone or sphere that an elementary surface of Open CASCADE is, over the face's bounds.
std::optional<nurbs::Analytic> st_AnalyticOf(const Handle(Geom_Surface) & surface, const st_UvBox& box,
                                             const Vec3& faceNormal) {
  if (const auto plane = Handle(Geom_Plane)::DownCast(surface)) {
    const gp_Ax3 position = plane->Position();
    nurbs::Analytic shape;
    shape.type = nurbs::kPlane;
    shape.origin = nurbs::FromOcct(position.Location());
    shape.x = st_Vec(position.XDirection());
    shape.y = st_Vec(position.YDirection());
    shape.axis = Dot(faceNormal, Cross(shape.x, shape.y)) >= 0 ? Cross(shape.x, shape.y) : -Cross(shape.x, shape.y);
    shape.around = {box.u0, box.u1};
    shape.along = {box.v0, box.v1};
    return shape;
  }
  if (const auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface)) {
    auto [shape, turned] = st_RevolvedFrame(cylinder->Position(), nurbs::kCylinder);
    shape.size = cylinder->Radius();
    shape.around = st_Angles(box, turned);
    shape.along = {box.v0, box.v1};
    return shape;
  }
  if (const auto cone = Handle(Geom_ConicalSurface)::DownCast(surface)) {
    auto [shape, turned] = st_RevolvedFrame(cone->Position(), nurbs::kCone);
    const double halfAngle = cone->SemiAngle();
    shape.origin = nurbs::FromOcct(cone->Apex());
    shape.size = std::abs(halfAngle);
    // The distance from the apex along the axis, for the distance along a generatrix.
    const auto axial = [&](double v) { return v * std::cos(halfAngle) + cone->RefRadius() / std::tan(halfAngle); };
    shape.around = st_Angles(box, turned);
    shape.along = st_OneNappe({axial(box.v0), axial(box.v1)}, halfAngle);
    // A cone of the file holds both nappes, and a face may run across the apex from one to the other, as one does
    // whose edge strays from it far enough that the healing lays the edge's curve on it anew beyond the apex; the
    // kernel's cone holds one, so such a face keeps its surface as a spline over its bounds.
    if (shape.along.first * shape.along.last < 0) return std::nullopt;
    return shape;
  }
  if (const auto sphere = Handle(Geom_SphericalSurface)::DownCast(surface)) {
    auto [shape, turned] = st_RevolvedFrame(sphere->Position(), nurbs::kSphere);
    shape.size = sphere->Radius();
    shape.around = st_Angles(box, turned);
    shape.along = {std::max(0.0, kPi / 2 - box.v1), std::min(kPi, kPi / 2 - box.v0)};
    return shape;
  }
  return std::nullopt;
}

/// The surface of a face as the kernel keeps it, over [0, 1] x [0, 1], with its normal that of the face.
_nf_surf st_SurfaceOf(const TopoDS_Face& face) {
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
  if (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
    surface = trimmed->BasisSurface();
  }
  const st_UvBox box = st_BoxOf(face);
  const bool reversed = face.Orientation() == TopAbs_REVERSED;

  gp_Pnt middle;
  gp_Vec du, dv;
  surface->D1((box.u0 + box.u1) / 2, (box.v0 + box.v1) / 2, middle, du, dv);
  const Vec3 faceNormal = nurbs::FromOcct(du.Crossed(dv).XYZ()) * (reversed ? -1.0 : 1.0);

  if (const std::optional<nurbs::Analytic> shape = st_AnalyticOf(surface, box, faceNormal)) {
    bool outward = true;
    if (shape->type != nurbs::kPlane) {
      const Vec3 fromAxis = nurbs::FromOcct(middle) - shape->origin;
      const Vec3 radial =
          shape->type == nurbs::kSphere ? fromAxis : fromAxis - Dot(fromAxis, shape->axis) * shape->axis;
      outward = Dot(radial, faceNormal) >= 0;
    }
    return nurbs::ToSurface(*shape, outward);
  }

  double u0 = box.u0, u1 = box.u1, v0 = box.v0, v1 = box.v1;
  // A spline keeps its own parameters, so that the surface comes back as it was written.
  if (!Handle(Geom_BSplineSurface)::DownCast(surface).IsNull()) surface->Bounds(u0, u1, v0, v1);
  const _nf_surf converted = nurbs::Rescaled(nurbs::FromOcct(surface, {u0, u1}, {v0, v1}));
  return reversed ? nurbs::Reversed(converted, nurbs::kU) : converted;
}

_nw_curv st_CurveOf(const Handle(Geom_Curve) & curve, double first, double last) {
  if (curve.IsNull()) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
  return nurbs::Rescaled(nurbs::FromOcct(curve, {first, last}));
}

// ---- The body ----

/// Shapes are the same whatever their orientation.
struct st_ShapeHash {
  std::size_t operator()(const TopoDS_Shape& shape) const {
    return std::hash<const void*>()(shape.TShape().get()) ^ std::hash<int>()(shape.Location().HashCode(1 << 30));
  }
};
struct st_SameShape {
  bool operator()(const TopoDS_Shape& a, const TopoDS_Shape& b) const { return a.IsSame(b); }
};

// ---- The healing ----

// The translator heals each shape it reads, and that healing is tuned here. Its settings and its tools are process-wide
// in Open CASCADE, so `st_BoundedHealing` puts them in place for the transfer of one file and restores them after it;
// two files read at once on two threads would see each other's, and the header asks for one at a time.

/// The translator's shape processing, which looks at each shape before the healing does and refuses one that the
/// healing cannot be let loose on: geometry beyond the size box, or a face that winds round its surface too often. A
/// refused shape is handed back unhealed, and the reader refuses the file after the transfer.
class st_GuardedProcessing : public XSAlgo_AlgoContainer {
 public:
  bool refused() const { return m_refused; }

  /// The translator replaces a curve of an edge on a face that strays from the edge by projecting the edge's own
  /// curve, which takes minutes over a curve that reaches far beyond the body; such an edge is refused instead.
  Standard_Boolean CheckPCurve(const TopoDS_Edge& edge, const TopoDS_Face& face, const Standard_Real precision,
                               const Standard_Boolean isSeam) const override {
    if (m_refused || EdgeBeyondSizeBox(edge)) {
      m_refused = true;
      return Standard_False;
    }
    return XSAlgo_AlgoContainer::CheckPCurve(edge, face, precision, isSeam);
  }

  TopoDS_Shape ProcessShape(const TopoDS_Shape& shape, const Standard_Real precision, const Standard_Real maxTolerance,
                            const Standard_CString resources, const Standard_CString sequence,
                            Handle(Standard_Transient) & info, const Message_ProgressRange& progress,
                            const Standard_Boolean nonManifold) const override {
    m_refused = m_refused || IsBeyondModelFile(shape);
    if (m_refused) return shape;
    return XSAlgo_AlgoContainer::ProcessShape(shape, precision, maxTolerance, resources, sequence, info, progress,
                                              nonManifold);
  }

 private:
  mutable bool m_refused = false;
};

/// The healing's tools, with the one fix turned off that joins vertices far apart. Where two edges of a loop that do
/// not follow each other meet within the tolerance of a vertex, the healing joins their vertices half-way and drops
/// the edges between; the translator widens the tolerance of a vertex to reach the end of its edge's curve, so a
/// neighbour whose curve starts at the far end of a short edge has that edge dropped and its ends joined, however long
/// it is. The reader keeps the edges that the file gives.
class st_HealingTools : public ShapeAlgo_ToolContainer {
 public:
  Handle(ShapeFix_Shape) FixShape() const override {
    const Handle(ShapeFix_Shape) fix = ShapeAlgo_ToolContainer::FixShape();
    fix->FixFaceTool()->FixWireTool()->FixNonAdjacentIntersectingEdgesMode() = 0;
    return fix;
  }
};

/// While it lives, the transfer heals with `st_GuardedProcessing` and `st_HealingTools`, and closes gaps only within
/// the model's gap tolerance, or within the file's own uncertainty where that is wider, rather than within the
/// millimetre that the translator allows by default: with a millimetre, an edge of a few tenths whose ends have wide
/// tolerances is taken as small and its ends joined, and a face's loop then runs back on itself.
///
/// The translator takes its healing steps from a settings file where the environment names one, and then builds its
/// own tools, with the join of far vertices on again. The healing is therefore kept to its own steps, so that it always
/// falls back on the tools above, whatever the environment.
/// Whatever is swapped in is swapped back on every way out, an exception in the middle of the swap included.
class st_BoundedHealing {
 public:
  st_BoundedHealing() {
    try {
      Interface_Static::SetRVal(kMaxTolerance, ModelTolerance(YX_MODEL_TOL_GAP));
      XSAlgo::SetAlgoContainer(m_processing);
      ShapeAlgo::AlgoContainer()->SetToolContainer(new st_HealingTools);
    } catch (...) {
      Restore();
      throw;
    }
  }
  ~st_BoundedHealing() { Restore(); }
  st_BoundedHealing(const st_BoundedHealing&) = delete;
  st_BoundedHealing& operator=(const st_BoundedHealing&) = delete;

  /// Whether a shape of the file was refused; the transfer's result is then no body.
  bool refused() const { return m_processing->refused(); }

 private:
  static constexpr const char* kMaxTolerance = "read.maxprecision.val";

  void Restore() const {
    ShapeAlgo::AlgoContainer()->SetToolContainer(m_savedTools);
    XSAlgo::SetAlgoContainer(m_savedProcessing);
    Interface_Static::SetRVal(kMaxTolerance, m_savedMaxTolerance);
  }

  const OwnHealingSteps m_steps;
  const double m_savedMaxTolerance = Interface_Static::RVal(kMaxTolerance);
  const Handle(XSAlgo_AlgoContainer) m_savedProcessing = XSAlgo::AlgoContainer();
  const Handle(ShapeAlgo_ToolContainer) m_savedTools = ShapeAlgo::AlgoContainer()->ToolContainer();
  const Handle(st_GuardedProcessing) m_processing = new st_GuardedProcessing;
};

/// A read moves the meter from 0 to 100 %, as a host of a job of several steps draws it over the step's stretch of its
/// bar: the text handed to the parser, the parser's model of it made, the shapes transferred and healed, and the
/// faces taken over, in about the shares of their time on a scanned part of a thousand faces.
constexpr ProcessMeterStretch kRead = ProcessMeterStretch::OfPass();
constexpr double kLexedEnd = 0.4, kParsedEnd = 0.5, kTransferredEnd = 0.95;

class st_Loader {
 public:
  explicit st_Loader(Body& body) : m_body(body) {}

  void Load(const std::string& path, const std::string& text) {
    // The three looks at the text before the parser is let at it read the text alone, so they run side by side; what
    // they find is taken in the order in which they ran one after another, a damaged record first.
    std::vector<st_Record> records;
    bool readable = false, sound = false;
    std::array<std::exception_ptr, 3> failures;
    tbx::ParallelFor(
        3,
        [&](std::size_t look) {
          try {
            if (look == 0) records = st_RecordsOf(text);
            if (look == 1) readable = st_ParametersReadable(text);
            if (look == 2) sound = st_InstancesSound(text);
          } catch (...) {
            failures[look] = std::current_exception();
          }
        },
        1);
    if (failures[0]) std::rethrow_exception(failures[0]);
    if (failures[1]) std::rethrow_exception(failures[1]);
    if (!readable) throw st_Damaged{YX_MODEL_FILE_UNREADABLE};
    if (failures[2]) std::rethrow_exception(failures[2]);
    if (!sound) throw st_Damaged{YX_MODEL_FILE_UNREADABLE};
    ReadStep(path, text);
    for (const st_Record& record : records) {
      if (record.words[0] == "WIRE") AddWire(record);
    }
    AddLooseShapes();
    for (const st_Record& record : records) {
      const std::string& kind = record.words[0];
      if (kind == "GROUP") {
        AddGroup(record);
      } else if (kind == "PROPERTY") {
        AddProperty(record);
      } else if (kind != "WIRE") {
        throw st_Damaged{YX_MODEL_FILE_DAMAGED};
      }
    }
    kRead.Report(1.0);
  }

 private:
  void ReadStep(const std::string& path, const std::string& text) {
    Parse(path, text);
    kRead.Report(kParsedEnd);
    if (StopWanted()) throw nurbs::Stopped();
    // An entity that refers to one of the wrong kind is left with a null field, which the transfer would follow.
    if (!m_reader.WS()->ModelCheckList().IsEmpty(true)) throw st_Damaged{YX_MODEL_FILE_UNREADABLE};
    if (!PcurvesOnCurves()) throw st_Damaged{YX_MODEL_FILE_UNREADABLE};
    {
      const st_BoundedHealing healing;
      const Handle(PolledProgress) progress = new PolledProgress(StopWanted, kRead.Stage(kParsedEnd, kTransferredEnd));
      m_reader.TransferRoots(progress->Start());
      if (progress->stopped()) throw nurbs::Stopped();
      if (healing.refused()) throw st_Damaged{YX_MODEL_FILE_UNREADABLE};
    }
    m_shape = m_reader.OneShape();
    CollectNames();
    if (m_shape.IsNull()) return;
    FollowReplacedVertices();

    TopTools_IndexedMapOfShape faces;
    const ProcessMeterStretch building = kRead.Stage(kTransferredEnd, 1);
    TopTools_IndexedMapOfShape allFaces;
    TopExp::MapShapes(m_shape, TopAbs_FACE, allFaces);
    for (TopExp_Explorer shells(m_shape, TopAbs_SHELL); shells.More(); shells.Next()) {
      Shell& shell = NewShell();
      for (TopExp_Explorer found(shells.Current(), TopAbs_FACE); found.More(); found.Next()) {
        if (faces.Contains(found.Current())) continue;
        building.Report(static_cast<std::size_t>(faces.Size()), static_cast<std::size_t>(allFaces.Size()));
        faces.Add(found.Current());
        AddToShell(FaceOf(TopoDS::Face(found.Current())), shell, YX_DIR_FORWARD);
      }
    }
    for (TopExp_Explorer found(m_shape, TopAbs_FACE); found.More(); found.Next()) {
      if (faces.Contains(found.Current())) continue;
      faces.Add(found.Current());
      FaceOf(TopoDS::Face(found.Current()));
    }
  }

  /// Parses the file and hands it to the reader's session. A file that does not parse is refused before the session
  /// checks its entities: a reference to an instance that the file lacks, as a line cut in two leaves, may be
  /// resolved to another instance, even the one that holds it, and the check would follow an oriented edge that
  /// orients itself without end.
  void Parse(const std::string& path, const std::string& text) {
    const Handle(XSControl_WorkSession) session = m_reader.WS();
    bool stopped = false;
    const Handle(Interface_InterfaceModel) model =
        ParsedModel(session, path, text, StopWanted, kRead.Stage(0, kLexedEnd), stopped);
    if (stopped) throw nurbs::Stopped();
    if (model.IsNull() || model->GlobalCheck()->HasFailed()) throw st_Damaged{YX_MODEL_FILE_UNREADABLE};
    TakeModel(session, model, path);
  }

  /// Whether the representation of every curve on a surface holds a curve first. Its items may be of any kind, so
  /// the check of the file lets a point pass there, and the transfer takes the point for a curve.
  bool PcurvesOnCurves() const {
    const Handle(StepData_StepModel) model = m_reader.StepModel();
    for (int i = 1; i <= model->NbEntities(); ++i) {
      const auto pcurve = Handle(StepGeom_Pcurve)::DownCast(model->Value(i));
      if (pcurve.IsNull()) continue;
      const Handle(StepRepr_DefinitionalRepresentation) curve = pcurve->ReferenceToCurve();
      if (curve.IsNull() || curve->NbItems() < 1) return false;
      const Handle(StepRepr_RepresentationItem) first = curve->ItemsValue(1);
      if (first.IsNull() || !first->IsKind(STANDARD_TYPE(StepGeom_Curve))) return false;
    }
    return true;
  }

  /// The names that the items of the file carry, by the shapes made of them, and the named points of the wire frame.
  void CollectNames() {
    ForEachNamedItem(m_reader, [&](const Handle(StepRepr_RepresentationItem) & item, const std::string& name,
                                   const TopoDS_Shape& shape) {
      if (!shape.IsNull()) {
        m_nameOfShape.emplace(shape, name);
        m_shapeOfName.emplace(name, shape);
        if (shape.ShapeType() == TopAbs_VERTEX) m_namedVertices.push_back(name);
      } else if (const auto point = Handle(StepGeom_CartesianPoint)::DownCast(item)) {
        m_loosePoints.emplace_back(
            name, Vec3{point->CoordinatesValue(1), point->NbCoordinates() > 1 ? point->CoordinatesValue(2) : 0.0,
                       point->NbCoordinates() > 2 ? point->CoordinatesValue(3) : 0.0});
      } else if (const auto curve = Handle(StepGeom_Curve)::DownCast(item)) {
        m_looseCurves.emplace(name, curve);
      }
    });
  }

  /// Gives the names of vertices that the transfer merged or replaced to the vertices that took their place. Two
  /// points of the file at one place may become one vertex, and the healing keeps no record of a vertex that it copies
  /// or merges into another; the vertex of the body that stands where the named one stood, within the tolerances of
  /// both, takes its name, since no two vertices of a sound body lie within each other's tolerance. A vertex that
  /// has a name of its own keeps it and is reached by the other name as well. The healing replaces vertices of faces
  /// only, so one of a face takes the place: the ends of an edge of the wire frame, which may lie at the very point of
  /// a face's vertex, are not the body's vertices, since the record of the edge names them. A vertex that the healing
  /// cut out of every face, as the tip of a spur where a loop runs out along one edge and back along another, has no
  /// vertex standing for it and keeps its name.
  void FollowReplacedVertices() {
    TopTools_IndexedMapOfShape vertices, ofFaces;
    TopExp::MapShapes(m_shape, TopAbs_VERTEX, vertices);
    for (TopExp_Explorer faces(m_shape, TopAbs_FACE); faces.More(); faces.Next()) {
      TopExp::MapShapes(faces.Current(), TopAbs_VERTEX, ofFaces);
    }
    for (const std::string& name : m_namedVertices) {
      const TopoDS_Vertex named = TopoDS::Vertex(m_shapeOfName.at(name));
      TopoDS_Shape standing = named;
      if (!vertices.Contains(named)) {
        standing.Nullify();
        const gp_Pnt point = BRep_Tool::Pnt(named);
        double nearest = 0;
        for (int i = 1; i <= ofFaces.Extent(); ++i) {
          const TopoDS_Vertex& vertex = TopoDS::Vertex(ofFaces(i));
          const double distance = BRep_Tool::Pnt(vertex).Distance(point);
          if (distance > BRep_Tool::Tolerance(named) + BRep_Tool::Tolerance(vertex)) continue;
          if (standing.IsNull() || distance < nearest) {
            standing = vertex;
            nearest = distance;
          }
        }
        if (standing.IsNull()) continue;
        m_shapeOfName[name] = standing;
      }
      const auto [known, added] = m_nameOfShape.emplace(standing, name);
      if (!added && known->second != name) m_aliases.emplace_back(name, standing);
    }
  }

  /// The index that the file gives the element of a shape, or -1 for the next; the name is remembered for records.
  template <class T>
  long IndexFor(const TopoDS_Shape& shape, char letter, std::string* name) {
    const auto known = m_nameOfShape.find(shape);
    if (known == m_nameOfShape.end()) return -1;
    const std::optional<long> index = st_IndexInName(known->second, letter);
    if (!index) return -1;
    *name = known->second;
    return m_body.all<T>().Accepts(*index) ? *index : -1;
  }

  void Remember(const std::string& name, Element& element) {
    if (!name.empty()) m_byName.emplace(name, &element);
  }

  Vertex& VertexOf(const TopoDS_Vertex& shape) {
    if (const auto known = m_vertices.find(shape.TShape().get()); known != m_vertices.end()) return *known->second;
    std::string name;
    Vertex& vertex = AddVertex(m_body, nurbs::FromOcct(BRep_Tool::Pnt(shape)), IndexFor<Vertex>(shape, 'V', &name));
    Remember(name, vertex);
    m_vertices.emplace(shape.TShape().get(), &vertex);
    return vertex;
  }

  Edge& EdgeOf(const TopoDS_Edge& shape) {
    if (const auto known = m_edges.find(shape.TShape().get()); known != m_edges.end()) return *known->second;
    const TopoDS_Edge forward = TopoDS::Edge(shape.Oriented(TopAbs_FORWARD));
    double first = 0, last = 1;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(forward, first, last);
    // Some writers give an edge only its curves on the faces.
    if (curve.IsNull() && BRepLib::BuildCurves3d(forward)) curve = BRep_Tool::Curve(forward, first, last);
    std::string name;
    Edge& edge = AddEdge(AddCurve(m_body, st_CurveOf(curve, first, last)), IndexFor<Edge>(shape, 'E', &name));
    Remember(name, edge);
    TopoDS_Vertex start, end;
    TopExp::Vertices(forward, start, end);
    SetEnds(edge, start.IsNull() ? nullptr : &VertexOf(start), end.IsNull() ? nullptr : &VertexOf(end));
    m_edges.emplace(shape.TShape().get(), &edge);
    return edge;
  }

  Shell& NewShell() {
    if (!m_volume) m_volume = &m_body.Add<Volume>();
    Shell& shell = m_body.Add<Shell>();
    shell.volume = m_volume;
    m_volume->shells.push_back(&shell);
    return shell;
  }

  Face& FaceOf(const TopoDS_Face& shape) {
    TSur& tsur = AddTSur(AddSurface(m_body, st_SurfaceOf(shape)));
    std::string name;
    Face& face = brep::AddFace(m_body, tsur, IndexFor<Face>(shape, 'F', &name));
    Remember(name, face);

    const TopoDS_Wire outer = BRepTools::OuterWire(shape);
    std::vector<TopoDS_Wire> wires;
    if (!outer.IsNull()) wires.push_back(outer);
    for (TopExp_Explorer found(shape, TopAbs_WIRE); found.More(); found.Next()) {
      if (!found.Current().IsSame(outer)) wires.push_back(TopoDS::Wire(found.Current()));
    }
    for (const TopoDS_Wire& wire : wires) {
      Loop& loop = brep::AddLoop(face);
      loop.kind = face.loops.size() == 1 ? YX_LOOP_OUTER : YX_LOOP_INNER;
      // The walk follows the edges from end to start and stops where none follows, so an edge that a loop holds out
      // of place, as faces stitched wrongly leave one, would be lost from its face, and the edges it shares with the
      // face across no longer shared; such an edge comes last, as it stands in the file.
      TopTools_IndexedMapOfShape walked;
      const auto add = [&](const TopoDS_Edge& edge) {
        walked.Add(edge);
        if (BRep_Tool::Degenerated(edge)) return;
        const long direction = edge.Orientation() == TopAbs_REVERSED ? YX_DIR_AGAINST : YX_DIR_FORWARD;
        Append(loop, AddUse(EdgeOf(edge), direction));
      };
      for (BRepTools_WireExplorer walk(wire, shape); walk.More(); walk.Next()) add(walk.Current());
      for (TopoDS_Iterator each(wire); each.More(); each.Next()) {
        if (each.Value().ShapeType() == TopAbs_EDGE && !walked.Contains(each.Value())) add(TopoDS::Edge(each.Value()));
      }
    }
    return face;
  }

  /// An edge of the wire frame, with the ends that its record names.
  void AddWire(const st_Record& record) {
    if (record.words.size() != 4) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    const std::string& name = record.words[1];
    const std::optional<long> index = st_IndexInName(name, 'E');
    // A name already taken, by an edge of a face or by another record, would give one edge twice.
    if (!index || m_byName.contains(name)) throw st_Damaged{YX_MODEL_FILE_DAMAGED};

    std::optional<_nw_curv> geometry;
    if (const auto shape = m_shapeOfName.find(name);
        shape != m_shapeOfName.end() && shape->second.ShapeType() == TopAbs_EDGE) {
      double first = 0, last = 1;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(shape->second), first, last);
      geometry = st_CurveOf(curve, first, last);
      m_edgesOfWires.Add(shape->second);
    } else if (const auto found = m_looseCurves.find(name); found != m_looseCurves.end()) {
      const Handle(Geom_Curve) curve = StepToGeom::MakeCurve(found->second);
      if (curve.IsNull()) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
      geometry = st_CurveOf(curve, curve->FirstParameter(), curve->LastParameter());
    } else {
      throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    }
    Edge& edge = AddEdge(AddCurve(m_body, std::move(*geometry)), m_body.all<Edge>().Accepts(*index) ? *index : -1);
    m_byName.emplace(name, &edge);
    m_wireEnds.emplace_back(&edge, record.words[2], record.words[3]);
  }

  /// Lone vertices, and the edges and vertices of a wire frame that no record names, as in a file of another writer.
  void AddLooseShapes() {
    for (const auto& [name, point] : m_loosePoints) {
      const std::optional<long> index = st_IndexInName(name, 'V');
      if (!index || m_byName.contains(name)) continue;
      Vertex& vertex = AddVertex(m_body, point, m_body.all<Vertex>().Accepts(*index) ? *index : -1);
      m_byName.emplace(name, &vertex);
    }
    if (!m_shape.IsNull()) {
      for (TopExp_Explorer found(m_shape, TopAbs_EDGE, TopAbs_FACE); found.More(); found.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(found.Current());
        if (!m_edgesOfWires.Contains(edge) && !BRep_Tool::Degenerated(edge)) EdgeOf(edge);
      }
      for (TopExp_Explorer found(m_shape, TopAbs_VERTEX, TopAbs_EDGE); found.More(); found.Next()) {
        VertexOf(TopoDS::Vertex(found.Current()));
      }
    }
    for (const auto& [name, shape] : m_aliases) m_byName.emplace(name, &VertexOf(TopoDS::Vertex(shape)));
    for (const auto& [edge, start, end] : m_wireEnds) SetEnds(*edge, EndNamed(start), EndNamed(end));
  }

  /// The end of a wire edge that its record names. A vertex of the file that the healing dropped from the body, with
  /// no vertex standing in its place, is the end where the file puts it.
  Vertex* EndNamed(const std::string& name) {
    if (name == "-") return nullptr;
    if (Dropped(name) && m_shapeOfName.at(name).ShapeType() == TopAbs_VERTEX) {
      return &VertexOf(TopoDS::Vertex(m_shapeOfName.at(name)));
    }
    Element* element = ElementNamed(name);
    if (element->type != YX_VERTEX_TYPE) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    return static_cast<Vertex*>(element);
  }

  Element* ElementNamed(const std::string& name) {
    const auto found = m_byName.find(name);
    if (found == m_byName.end()) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    return found->second;
  }

  void AddGroup(const st_Record& record) {
    if (record.words.size() < 2) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    Attribute& group = AddAttribute(m_body, YX_ATTR_BODY_GROUP);
    group.name = record.words[1];
    for (std::size_t i = 2; i < record.words.size(); ++i) {
      if (!Dropped(record.words[i])) Attach(*ElementNamed(record.words[i]), group);
    }
  }

  /// Whether the file holds the element of this name but the transfer did not bring it into the body, as the healing
  /// drops an edge that a loop runs out along and back: the records that name it go without it.
  bool Dropped(const std::string& name) const { return !m_byName.contains(name) && m_shapeOfName.contains(name); }

  void AddProperty(const st_Record& record) {
    if (record.words.size() != 5) throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    const long value = st_NumberOf(record.words[4]);
    if (record.words[3] != "INT" && (record.words[3] != "BOOL" || (value != 0 && value != 1))) {
      throw st_Damaged{YX_MODEL_FILE_DAMAGED};
    }
    if (Dropped(record.words[1])) return;
    Element& element = *ElementNamed(record.words[1]);
    if (record.words[3] == "BOOL") {
      element.properties[record.words[2]] = value == 1;
    } else {
      element.properties[record.words[2]] = value;
    }
  }

  Body& m_body;
  STEPControl_Reader m_reader;
  TopoDS_Shape m_shape;
  std::unordered_map<TopoDS_Shape, std::string, st_ShapeHash, st_SameShape> m_nameOfShape;
  std::unordered_map<std::string, TopoDS_Shape> m_shapeOfName;
  /// The names of the vertices in the order of the file, and names that lead to a vertex named otherwise.
  std::vector<std::string> m_namedVertices;
  std::vector<std::pair<std::string, TopoDS_Shape>> m_aliases;
  std::vector<std::pair<std::string, Vec3>> m_loosePoints;
  std::map<std::string, Handle(StepGeom_Curve)> m_looseCurves;
  std::unordered_map<const void*, Vertex*> m_vertices;
  std::unordered_map<const void*, Edge*> m_edges;
  TopTools_IndexedMapOfShape m_edgesOfWires;
  std::unordered_map<std::string, Element*> m_byName;
  std::vector<std::tuple<Edge*, std::string, std::string>> m_wireEnds;
  Volume* m_volume = nullptr;
};

}  // namespace

long yx_ReadEntitiesFromWNF(const char* path, _YX_BODY** body) {
  if (!path || !body) return kBadArgument;
  const std::optional<std::string> text = TextOfFile(path);
  if (!text) return YX_MODEL_FILE_UNREADABLE;
  Body& loaded = TheModel().bodies.Add(-1);
  long result = kOk;
  try {
    // The parser reports a file that breaks off, as a cancel leaves it, on the console, which is the host's.
    const OcctSilenced silence;
    WithOcct([&] {
      st_Loader(loaded).Load(path, *text);
      return 0;
    });
    if (loaded.all<Face>().empty() && loaded.all<Edge>().empty() && loaded.all<Vertex>().empty()) {
      result = YX_MODEL_FILE_UNREADABLE;
    }
  } catch (const st_Damaged& damage) {
    result = damage.code;
  } catch (const nurbs::Stopped&) {
    result = YX_MODEL_FILE_CANCELLED;
  } catch (const nurbs::Error&) {
    result = kBadGeometry;
  }
  if (result != kOk) {
    Delete(loaded);
    return result;
  }
  return Give(body, &loaded);
}
