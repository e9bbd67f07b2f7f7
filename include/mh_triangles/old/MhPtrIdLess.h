#pragma once

#include <set>

/// Orders pointers by the `GetId()` of what they point to, null first. Ids count up as elements are created, so
/// anything kept in this order is visited alike on every run.
struct MhPtrIdLess {
  using is_transparent = void;

  template <class T>
  bool operator()(const T* a, const T* b) const {
    if (!a || !b) return b != nullptr;
    return a->GetId() < b->GetId();
  }
};

/// Elements in order of creation; they are not owned.
template <class T>
using MhIdSet = std::set<T*, MhPtrIdLess>;
