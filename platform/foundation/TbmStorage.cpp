#include "foundation/TbmStorage.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tbx::detail {

void NodeLists::Append(int list, int node) {
  Head& head = heads[list];
  if (head.size++ == 0) {
    head.first = node;
    links[node] = {kNone, node};
    return;
  }
  const int last = std::exchange(links[head.first].previous, node);
  links[last].next = node;
  links[node] = {kNone, last};
}

void NodeLists::Remove(int list, int node) {
  Head& head = heads[list];
  const Link link = links[node];
  links[link.next == kNone ? head.first : link.next].previous = link.previous;
  (node == head.first ? head.first : links[link.previous].next) = link.next;
  --head.size;
}

void NodeLists::Exchange(int listA, int nodeA, int listB, int nodeB) {
  const auto replace = [this](Head& head, int old, Link link, int node) {
    links[node] = link;
    (old == head.first ? head.first : links[link.previous].next) = node;
    links[link.next == kNone ? head.first : link.next].previous = node;
  };
  const Link linkA = links[nodeA];
  const Link linkB = links[nodeB];
  replace(heads[listA], nodeA, linkA, nodeB);
  replace(heads[listB], nodeB, linkB, nodeA);
}

WorkDataSlot::WorkDataSlot(unsigned long id, int kind, std::string name, std::size_t valueSize)
    : m_id(id), m_kind(kind), m_valueSize(valueSize), m_name(std::move(name)) {}

WorkDataSlot::WorkDataSlot(const WorkDataSlot& other)
    : WorkDataSlot(other.m_id, other.m_kind, other.m_name, other.m_valueSize) {
  m_pages.resize(other.m_pages.size());
  for (std::size_t page = 0; page < m_pages.size(); ++page) {
    if (other.m_pages[page]) std::copy_n(other.m_pages[page], PageSize(), CreatePageOf(page * kPageLength));
  }
}

void WorkDataSlot::Cover(std::size_t limit) {
  m_pages.resize(std::max(m_pages.size(), (limit + kPageLength - 1) / kPageLength));
}

void WorkDataSlot::ReleasePageOf(std::size_t index) { delete[] std::exchange(m_pages[index / kPageLength], nullptr); }

void WorkDataSlot::Clear() {
  for (const std::byte* page : m_pages) delete[] page;
  m_pages.clear();
}

std::byte* WorkDataSlot::CreatePageOf(std::size_t index) {
  auto page = std::make_unique_for_overwrite<std::byte[]>(PageSize());
  std::fill_n(page.get(), kPageLength, std::byte{0});

  // Threads that write different elements may both find the page missing; the first one's page counts.
  std::byte* existing = nullptr;
  const bool first = std::atomic_ref(m_pages[index / kPageLength]).compare_exchange_strong(existing, page.get());
  return first ? page.release() : existing;
}

void WorkDataSlot::Swap(WorkDataSlot& other) noexcept {
  std::swap(m_id, other.m_id);
  std::swap(m_kind, other.m_kind);
  std::swap(m_valueSize, other.m_valueSize);
  m_pages.swap(other.m_pages);
  m_name.swap(other.m_name);
}

}  // namespace tbx::detail
