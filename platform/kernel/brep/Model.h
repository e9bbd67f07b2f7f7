#pragma once

/// @file
/// The B-rep behind the handles. Bodies own their elements; elements link to each other both ways with plain pointers.
/// Links change only through the functions of Topology.h, which keep both directions in step.

#include <algorithm>
#include <any>
#include <array>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kernel/Handles.h"
#include "kernel/UvCurves.h"
#include "nurbs/Surface.h"
#include "vector/Vec3.h"

struct _YX_MESH;

namespace brep {

struct Attribute;
struct Body;
struct Edge;
struct Face;
struct Loop;
struct Shell;
struct TSur;
struct Use;
struct Volume;

/// An element's place among the members of an attribute.
struct Membership {
  Attribute* attribute;
  std::list<Element*>::iterator position;
};

using Property = std::variant<bool, long>;

struct Element {
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  /// Null for a null or deleted handle.
  static Element* Of(const tbx::TbmObject* object) { return object ? object->m_element : nullptr; }

  const YX_ELEMENT_TYPE type;
  tbx::TbmObjectHeader* const header;
  Body* body = nullptr;
  long index = 0;
  std::vector<Membership> memberships;
  std::map<std::string, Property> properties;

 protected:
  Element(YX_ELEMENT_TYPE elementType, tbx::TbmObjectHeader& newHeader);
  /// Leaves all attributes and marks the handle as deleted.
  ~Element();
};

template <class HandleType, YX_ELEMENT_TYPE Type>
struct Entity : Element {
  using Handle = HandleType;
  static constexpr YX_ELEMENT_TYPE kType = Type;

  Entity() : Element(Type, NewHeader()) {}
  Handle* handle() const { return static_cast<Handle*>(header); }

 private:
  static Handle& NewHeader() {
    // Never destroyed: a handle may be used until the process ends.
    static auto* const headers = new std::deque<Handle>;
    return headers->emplace_back();
  }
};

/// Display attributes by number: layer, visible, selectable, style, and then those of the element's type.
using Display = std::array<long, 6>;
inline constexpr Display kDefaultDisplay = {0, 1, 1, 0, -1, -1};

struct Vertex : Entity<_YX_VERTEX, YX_VERTEX_TYPE> {
  Vec3 point{};
  std::vector<Edge*> edges;  ///< A closed edge once.
  Display display = kDefaultDisplay;
};

struct Curve : Entity<_YX_CURVE, YX_CURVE_TYPE> {
  /// Replaced in place, so that a lent pointer lasts as long as the element.
  _nw_curv geometry = nurbs::Line({}, {});
  bool degenerate = false;
  Edge* edge = nullptr;
  Display display = kDefaultDisplay;
};

struct Edge : Entity<_YX_EDGE, YX_EDGE_TYPE> {
  Curve* curve = nullptr;  ///< Never null.
  Vertex* start = nullptr;
  Vertex* end = nullptr;
  std::vector<Use*> uses;

  const _nw_curv& geometry() const { return curve->geometry; }
  bool degenerate() const { return curve->degenerate; }
  bool isolated() const { return uses.empty(); }
};

struct Use : Entity<_YX_UVC, YX_UVC_TYPE> {
  Edge* edge = nullptr;  ///< Never null.
  long direction = YX_DIR_FORWARD;
  Loop* loop = nullptr;
  std::list<Use*>::iterator position;  ///< In the loop, while there is one.

  std::optional<_nw_curv> uv;  ///< Unless the loop is traced, it is at most what the caller supplied.
  long boundaryFlag = YX_BND_NONE;

  bool reversed() const { return direction == YX_DIR_AGAINST; }
  Vertex* from() const { return reversed() ? edge->end : edge->start; }
  Vertex* to() const { return reversed() ? edge->start : edge->end; }
  Face* face() const;
};

struct Loop : Entity<_YX_LOOP, YX_LOOP_TYPE> {
  Face* face = nullptr;
  std::list<Use*> uses;
  long kind = YX_LOOP_UNKNOWN;
  /// Set while all uses have uv curves that were computed together, to this tolerance.
  std::optional<double> tracedWithin;
};

inline Face* Use::face() const { return loop ? loop->face : nullptr; }

struct Surface : Entity<_YX_SURFACE, YX_SURFACE_TYPE> {
  std::optional<_nf_surf> geometry;  ///< Set as soon as the element is made.
  TSur* tsur = nullptr;
  Display display = kDefaultDisplay;
};

struct TSur : Entity<_YX_TSUR, YX_TSUR_TYPE> {
  Surface* surface = nullptr;  ///< Never null.
  std::vector<Face*> faces;
};

struct FaceUse : Entity<_YX_TFACE, YX_TFACE_TYPE> {
  Face* face = nullptr;    ///< Never null.
  Shell* shell = nullptr;  ///< Never null.
  long direction = YX_DIR_FORWARD;
  std::list<FaceUse*>::iterator position;
};

struct Face : Entity<_YX_FACE, YX_FACE_TYPE> {
  TSur* tsur = nullptr;  ///< Never null.
  std::vector<Loop*> loops;
  std::vector<FaceUse*> shellUses;
  Display display = kDefaultDisplay;
  /// The mesh that `yx_CreateMeshForFace` made last, if any; it does not follow later edits of the face.
  std::shared_ptr<const _YX_MESH> mesh;

  const _nf_surf& geometry() const { return *tsur->surface->geometry; }
  /// Whether its first shell has the material on the side that its normal points to.
  bool insideOut() const { return !shellUses.empty() && shellUses.front()->direction == YX_DIR_AGAINST; }
};

struct Shell : Entity<_YX_SHELL, YX_SHELL_TYPE> {
  Volume* volume = nullptr;  ///< Never null.
  std::list<FaceUse*> faceUses;
};

struct Volume : Entity<_YX_VOLUME, YX_VOLUME_TYPE> {
  std::string name;
  std::vector<Shell*> shells;
  Display display = kDefaultDisplay;
};

struct Attribute : Entity<_YX_ATTR, YX_ATTRIBUTE_TYPE> {
  ~Attribute();

  long attributeType = 0;
  std::string name;
  std::list<Element*> members;
  std::any data;  ///< What the attribute type needs beyond its members.
};

/// Owns the elements of one type, in order of creation, and finds them by index in constant time.
template <class T>
class Table {
 public:
  /// Whether `Add` can be given this index. One below 1 asks for the next.
  bool Accepts(long index) const { return index < 1 || !m_byIndex.contains(index); }

  T& Add(long index) { return Insert(index < 1 ? m_maxIndex + 1 : index); }

  T& Insert(long index) {
    T& element = m_elements.emplace_back();
    element.index = index;
    m_byIndex.emplace(index, std::prev(m_elements.end()));
    m_maxIndex = std::max(m_maxIndex, index);
    return element;
  }

  void Erase(T& element) { m_elements.erase(m_byIndex.extract(element.index).mapped()); }

  T* Find(long index) const {
    const auto found = m_byIndex.find(index);
    return found == m_byIndex.end() ? nullptr : &*found->second;
  }

  /// The largest index ever given out.
  long maxIndex() const { return m_maxIndex; }
  bool empty() const { return m_elements.empty(); }
  std::size_t size() const { return m_elements.size(); }
  T& back() { return m_elements.back(); }
  auto begin() { return m_elements.begin(); }
  auto end() { return m_elements.end(); }

  /// A snapshot, which can be walked while the table changes.
  std::vector<T*> Pointers() {
    std::vector<T*> pointers;
    pointers.reserve(m_elements.size());
    for (T& element : m_elements) pointers.push_back(&element);
    return pointers;
  }

 private:
  std::list<T> m_elements;
  std::unordered_map<long, typename std::list<T>::iterator> m_byIndex;
  long m_maxIndex = 0;
};

struct Body : Entity<_YX_BODY, YX_BODY_TYPE> {
  Body() { body = this; }

  template <class T>
  Table<T>& all() {
    return std::get<Table<T>>(tables);
  }

  /// A new element without links. The table must accept the index.
  template <class T>
  T& Add(long newIndex = -1) {
    T& element = all<T>().Add(newIndex);
    element.body = this;
    return element;
  }

  std::string name;
  std::tuple<Table<Vertex>, Table<Curve>, Table<Edge>, Table<Use>, Table<Loop>, Table<Surface>, Table<TSur>,
             Table<Face>, Table<FaceUse>, Table<Shell>, Table<Volume>, Table<Attribute>>
      tables;
};

struct Model : Entity<_YX_MODEL, YX_MODEL_TYPE> {
  Table<Body> bodies;
  /// The bodies that have been current, the present one last.
  std::vector<Body*> recentBodies;
  long sourceSystem = 0;
  long targetSystem = 0;
  long productId = 0;

  Body* currentBody() const { return recentBodies.empty() ? nullptr : recentBodies.back(); }
  void MakeCurrent(Body& newCurrent);
  /// The current body, made now if there is none.
  Body& BodyForNewElements();
};

Model& TheModel();

/// One of the numbered tolerances.
double ModelTolerance(int number);

}  // namespace brep
