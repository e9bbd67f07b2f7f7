#pragma once

#include "foundation/TbuException.h"
#include "reverse/ZarTempElementGroup.h"

/// Deletes edges of the current body one by one. A deletion that fails is reported, and the others go on.
class MH_API ZarAutoNewEdgeDeleterPolicyBase {
 public:
  ZarAutoNewEdgeDeleterPolicyBase() = default;
  ZarAutoNewEdgeDeleterPolicyBase(const ZarAutoNewEdgeDeleterPolicyBase&) = delete;
  ZarAutoNewEdgeDeleterPolicyBase& operator=(const ZarAutoNewEdgeDeleterPolicyBase&) = delete;
  virtual ~ZarAutoNewEdgeDeleterPolicyBase();

  /// Whether a candidate is to go.
  virtual bool IsDeleteTarget(_YX_EDGE* edge) const;
  virtual void OnDeleteElement(_YX_EDGE* edge);
};

/// Walks the current isolated edges of a body, in the kernel's order, leaving out remembered ones.
class MH_API UnknownEdgeEnumeratorBase {
 public:
  UnknownEdgeEnumeratorBase() = default;
  UnknownEdgeEnumeratorBase(const UnknownEdgeEnumeratorBase&) = delete;
  UnknownEdgeEnumeratorBase& operator=(const UnknownEdgeEnumeratorBase&) = delete;
  ~UnknownEdgeEnumeratorBase();

  /// @return false, with `edge` null, when no edge is left.
  bool GetNextElement(_YX_EDGE** edge);

 protected:
  /// Takes over the array of current edges, and reads the remembered ones.
  void Initialize(long count, _YX_EDGE** current, const ZarTempEdgeGroup::Ptr& remembered);

 private:
  bool HasNextElement() const { return m_index < m_count; }

  std::int32_t m_index = 0;
  std::int32_t m_count = 0;
  _YX_EDGE** m_current = nullptr;
  std::int32_t m_rememberedCount = 0;
  _YX_EDGE** m_remembered = nullptr;  ///< In ascending order, for a binary search.
};

/// Remembers the isolated edges of the current body when it is made; the candidates are the isolated edges that were
/// not among them. The remembered edges are kept as a group in the model, so that the halves of one that the kernel
/// splits are remembered too.
class MH_API ZarAutoUnknownIsoEdgeDeleterPolicy : public ZarAutoNewEdgeDeleterPolicyBase {
 public:
  /// @throws tbx::TbuException when the isolated edges cannot be listed.
  ZarAutoUnknownIsoEdgeDeleterPolicy();
  ~ZarAutoUnknownIsoEdgeDeleterPolicy() override;

  bool IsDeleteTarget(_YX_EDGE* edge) const override;

  /// The candidates at the time it is made. Without a remembered group it yields nothing.
  class MH_API Enumerator : public UnknownEdgeEnumeratorBase {
   public:
    explicit Enumerator(const ZarTempEdgeGroup::Ptr& remembered);
  };

 protected:
  /// Null once the candidates have been deleted.
  ZarTempEdgeGroup::Ptr m_remembered;
};

/// A scope guard that deletes, when it ends, the candidates of its policy, for instance the wire edges that an
/// operation made and left unused, whichever way the scope is left.
///
///     const ZarAutoNewElementDeleter<ZarAutoUnknownIsoEdgeDeleterPolicy> dropUnusedEdges;
template <class Policy>
class ZarAutoNewElementDeleter : public Policy {
 public:
  ZarAutoNewElementDeleter() = default;
  /// Never throws: a failure is reported, and leaves the candidates that were not deleted yet.
  ~ZarAutoNewElementDeleter() override {
    try {
      DeleteElements();
    } catch (...) {
      tbx::TbuErrorLog::ErrorClear("ZarAutoNewElementDeleter::~ZarAutoNewElementDeleter", 99, "unknown exception",
                                   "reverse/ZarAutoNewElementDeleter", __LINE__);
    }
  }

  bool IsDeleteTarget(_YX_EDGE* edge) const override { return Policy::IsDeleteTarget(edge); }

  /// Deletes the candidates now, and gives up what the policy remembers.
  void DeleteElements() {
    tbx::TbuGuarded("ZarAutoNewElementDeleter::DeleteElements", [&] {
      {
        typename Policy::Enumerator candidates(this->m_remembered);
        _YX_EDGE* edge = nullptr;
        while (candidates.GetNextElement(&edge)) {
          if (IsDeleteTarget(edge)) this->OnDeleteElement(edge);
        }
      }
      this->m_remembered.Reset();
    });
  }
};
