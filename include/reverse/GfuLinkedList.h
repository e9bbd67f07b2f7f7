#pragma once

// An intrusive, circular, doubly linked list. The owner of a list holds its head (`ListMember`), each element one link
// (`LinkMember`) per kind of list that it can join, so an element belongs to several lists at once and joining or
// leaving allocates nothing. An instance is named by a traits class:
//
//     struct Traits {
//       using Owner = ...; using Element = ...;
//       static ListMember<Owner, Element>& Head(Owner& owner);
//       static LinkMember<Owner, Element>& Link(Element& element);
//       static void PreInsert(Owner* owner, Element* element);   // throws to refuse
//       static void PostAttach(Owner* owner, Element* element);
//     };
//
// The named operations let only the foundation's exceptions out (`tbx::TbuGuarded`); the accessors let a failed
// verification pass as it is.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "foundation/TbuException.h"
#include "reverse/GfuGlobalFuncs.h"

namespace mhns {

template <class Owner, class Element>
struct ListMember {
  std::uint64_t count = 0;
  Element* first = nullptr;
};

template <class Owner, class Element>
struct LinkMember {
  Owner* m_pzList = nullptr;
  Element* previous = nullptr;
  Element* next = nullptr;
};

template <class Traits>
class GfuLinkedList {
 public:
  using Owner = typename Traits::Owner;
  using Element = typename Traits::Element;

  // ---- Accessors ----

  static std::uint64_t Count(const Owner* owner) {
    gfu::Verify(owner != nullptr, "Verification failed: !pzOwner != nullptr");
    return Traits::Head(*const_cast<Owner*>(owner)).count;
  }
  static Element* First(const Owner* owner) {
    gfu::Verify(owner != nullptr, "Verification failed: !pzOwner != nullptr");
    return Traits::Head(*const_cast<Owner*>(owner)).first;
  }
  /// Around the circle: after the last comes the first. Null for an element in no list.
  static Element* Next(const Element* element) {
    gfu::Verify(element != nullptr, "Verification failed: !pzOwner != nullptr");
    return Traits::Link(*const_cast<Element*>(element)).next;
  }
  static Element* Previous(const Element* element) {
    gfu::Verify(element != nullptr, "Verification failed: !pzOwner != nullptr");
    return Traits::Link(*const_cast<Element*>(element)).previous;
  }
  /// The owner of the list that holds the element, or null.
  static Owner* GetLinkList(const Element* element) {
    gfu::Verify(element != nullptr, "Verification failed: !pzOwner != nullptr");
    return Traits::Link(*const_cast<Element*>(element)).m_pzList;
  }

  // ---- Editing ----

  /// Links `element` before `position`, or at the end when that is null, after the instance's check; then runs its
  /// action.
  static void Insert(Owner* owner, Element* position, Element* element) {
    tbx::TbuGuarded("GfuLinkedList::Insert", [&] {
      gfu::Verify(owner != nullptr, "Verification failed: !pzList != nullptr");
      gfu::Verify(element != nullptr, "Verification failed: !pzLinkToInsert != nullptr");
      gfu::Verify(GetLinkList(element) == nullptr, "Verification failed: !GetLinkList(pzLinkToInsert) == nullptr");
      gfu::Verify(position == nullptr || GetLinkList(position) == owner,
                  "Verification failed: !pzPos == nullptr || GetLinkList(pzPos) == pzList");
      Traits::PreInsert(owner, element);
      Link(owner, position, element);
      Traits::PostAttach(owner, element);
    });
  }

  /// Unlinks `element` from the list of `owner`. @return whether the list is empty afterwards.
  static bool Erase(Owner* owner, Element* element) {
    return tbx::TbuGuarded("GfuLinkedList::Erase", [&] {
      gfu::Verify(owner != nullptr, "Verification failed: !pzList != nullptr");
      gfu::Verify(element != nullptr && GetLinkList(element) == owner,
                  "Verification failed: !GetLinkList(pzLink) == pzList");
      Unlink(owner, element);
      return Traits::Head(*owner).first == nullptr;
    });
  }

  /// Unlinks `element` from whatever list of this instance holds it. @return false when it is in none, else as `Erase`.
  static bool EraseFromList(Element* element) {
    return tbx::TbuGuarded("GfuLinkedList::EraseFromList", [&] {
      if (element == nullptr) return false;
      Owner* owner = GetLinkList(element);
      if (owner == nullptr) return false;
      return Erase(owner, element);
    });
  }

  /// Moves an element of the list before `position` (to the end for null). Runs neither check nor action.
  static void Move(Owner* owner, Element* position, Element* element) {
    tbx::TbuGuarded("GfuLinkedList::Move", [&] {
      gfu::Verify(owner != nullptr, "Verification failed: !pzList != nullptr");
      gfu::Verify(element != nullptr && GetLinkList(element) == owner,
                  "Verification failed: !GetLinkList(pzLinkToMove) == pzList");
      gfu::Verify(position == nullptr || GetLinkList(position) == owner,
                  "Verification failed: !pzPos == nullptr || GetLinkList(pzPos) == pzList");
      if (position == element) return;
      Unlink(owner, element);
      Link(owner, position, element);
    });
  }

  /// Unlinks every element, the last first. Deletes none.
  static void Clear(Owner* owner) {
    tbx::TbuGuarded("GfuLinkedList::Clear", [&] {
      gfu::Verify(owner != nullptr, "Verification failed: !pzList != nullptr");
      auto& head = Traits::Head(*owner);
      while (head.first != nullptr) Erase(owner, Traits::Link(*head.first).previous);
      if (!gfu::Check(head.count == 0)) head.count = 0;
    });
  }

  // ---- Walking ----

  /// Walks from the first element along next until it is back at the first. The list must not change meanwhile,
  /// except that the current element may leave it after the step to it.
  class Iterator {
   public:
    Iterator(const Owner* owner, Element* current) : m_owner(owner), m_first(nullptr), m_current(current) {
      gfu::Check(owner != nullptr && (current == nullptr || GetLinkList(current) == owner));
      if (current != nullptr) m_first = current;
    }
    Element* operator*() const {
      gfu::Verify(!IsEnd(), "Verification failed: !!IsEnd()");
      return m_current;
    }
    Iterator& operator++() {
      gfu::Verify(!IsEnd(), "Verification failed: !!IsEnd()");
      gfu::Check(GetLinkList(m_current) == m_owner);
      Element* next = Traits::Link(*m_current).next;
      m_current = (next == m_first || next == nullptr) ? nullptr : next;
      return *this;
    }
    bool IsEnd() const { return m_current == nullptr; }
    bool operator==(std::default_sentinel_t) const { return IsEnd(); }

   private:
    const Owner* m_owner;
    Element* m_first;
    Element* m_current;
  };
  struct Range {
    const Owner* owner;
    Iterator begin() const { return Iterator(owner, First(owner)); }
    std::default_sentinel_t end() const { return {}; }
  };
  static Range Elements(const Owner* owner) {
    gfu::Verify(owner != nullptr, "Verification failed: !pzOwner != nullptr");
    return Range{owner};
  }
  /// The elements in list order.
  static std::vector<Element*> ToVector(const Owner* owner) {
    std::vector<Element*> elements;
    elements.reserve(static_cast<std::size_t>(Count(owner)));
    for (Element* element : Elements(owner)) elements.push_back(element);
    return elements;
  }

 private:
  static void Link(Owner* owner, Element* position, Element* element) {
    auto& head = Traits::Head(*owner);
    auto& link = Traits::Link(*element);
    gfu::Verify(link.m_pzList == nullptr, "Verification failed: !pzInsLinkMem->m_pzList == nullptr");
    if (head.first == nullptr) {
      gfu::Verify(position == nullptr, "Verification failed: !pzPos == nullptr");
      if (!gfu::Check(head.count == 0)) head.count = 0;
      link = {owner, element, element};
      head.first = element;
      head.count = 1;
      return;
    }
    Element* after = position != nullptr ? position : head.first;
    Element* before = Traits::Link(*after).previous;
    link = {owner, before, after};
    Traits::Link(*before).next = element;
    Traits::Link(*after).previous = element;
    ++head.count;
    if (position != nullptr && position == head.first) head.first = element;
  }

  static void Unlink(Owner* owner, Element* element) {
    auto& head = Traits::Head(*owner);
    auto& link = Traits::Link(*element);
    if (link.next == element) {
      head.first = nullptr;
    } else {
      Traits::Link(*link.previous).next = link.next;
      Traits::Link(*link.next).previous = link.previous;
      if (head.first == element) head.first = link.next;
    }
    if (head.count > 0) --head.count;
    link = {};
  }
};

}  // namespace mhns
