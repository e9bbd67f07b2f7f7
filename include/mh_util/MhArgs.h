#pragma once

#include <memory>
#include <string>
#include <utility>

#include "mh_export.h"

namespace mhns {

/// Identifies an argument in the outcome of a check.
class MhArgBase {
 public:
  virtual ~MhArgBase() = default;
};

/// An argument that stands for a variable of the caller, which must outlive it.
template <class T>
class MhArg : public MhArgBase {
 public:
  explicit MhArg(T& variable) : m_variable(variable) {}

  T GetValue() const { return m_variable; }
  void SetValue(T value) { m_variable = value; }

 private:
  T& m_variable;
};

/// The outcome of an argument check: "ValidArg", "InvalidArgSmall" or "InvalidArgClose".
class MH_API MhArgPred {
 public:
  MhArgPred() = default;
  explicit MhArgPred(std::string predicate) : m_predicate(std::move(predicate)) {}
  MhArgPred(const MhArgPred&) = default;
  virtual ~MhArgPred() = 0;

  std::string GetPredicate() const { return m_predicate; }

 private:
  std::string m_predicate;
};

/// An outcome that names no argument.
class MH_API MhArgPred0 : public MhArgPred {
 public:
  explicit MhArgPred0(const std::string& predicate) : MhArgPred(predicate) {}
};

/// An outcome that names the argument at fault.
class MH_API MhArgPred1 : public MhArgPred {
 public:
  MhArgPred1(const std::string& predicate, MhArgBase& arg1) : MhArgPred(predicate), m_arg1(arg1) {}

  MhArgBase& GetArg1() const { return m_arg1; }

 private:
  MhArgBase& m_arg1;
};

/// An outcome that names two arguments which do not go together.
class MH_API MhArgPred2 : public MhArgPred {
 public:
  MhArgPred2(const std::string& predicate, MhArgBase& arg1, MhArgBase& arg2)
      : MhArgPred(predicate), m_arg1(arg1), m_arg2(arg2) {}

  MhArgBase& GetArg1() const { return m_arg1; }
  MhArgBase& GetArg2() const { return m_arg2; }

 private:
  MhArgBase& m_arg1;
  MhArgBase& m_arg2;
};

/// The arguments of one operation. A copy refers to the same arguments and has no outcome until it is checked.
class MH_API MhArgs {
 public:
  MhArgs() = default;
  MhArgs(const MhArgs&) {}
  MhArgs& operator=(const MhArgs&) { return *this; }
  virtual ~MhArgs();

  /// Tests the current values. The set owns the outcome, which lives until the next check.
  virtual MhArgPred* Check() = 0;

 protected:
  /// Makes `outcome` the last outcome and returns it.
  MhArgPred* KeepOutcome(std::unique_ptr<MhArgPred> outcome);

 private:
  std::unique_ptr<MhArgPred> m_lastOutcome;
};

/// The arguments of MhPDQ::Remesh. The six argument objects must outlive the set.
class MH_API MhArgsForRemesh : public MhArgs {
 public:
  MhArgsForRemesh(MhArg<double>& longVal, MhArg<double>& shortVal, MhArg<double>& deviateVal,
                  MhArg<double>& boundaryDeviateVal, MhArg<double>& cosVal, MhArg<int>& iterVal);

  /// Reports the first of: a negative short length or deviation, a long length or iteration count that is not
  /// positive, a cosine up to 0.5 (all "InvalidArgSmall"); a long length up to twice the short ("InvalidArgClose").
  /// A value that is not a number counts as too small.
  MhArgPred* Check() override;

  /// Raises values that are too small and rounds the lengths, in the caller's variables.
  /// @return whether the long length now exceeds twice the short one.
  bool Validate();

  MhArg<double>& GetLongVal() const { return *m_long; }
  MhArg<double>& GetShortVal() const { return *m_short; }
  MhArg<double>& GetDeviateVal() const { return *m_deviate; }
  MhArg<double>& GetBoundaryDeviateVal() const { return *m_boundaryDeviate; }
  MhArg<double>& GetCosVal() const { return *m_cos; }
  MhArg<int>& GetIterVal() const { return *m_iter; }

 private:
  bool HasRoomToSplit() const;

  MhArg<double>* m_long;
  MhArg<double>* m_short;
  MhArg<double>* m_deviate;
  MhArg<double>* m_boundaryDeviate;
  MhArg<double>* m_cos;
  MhArg<int>* m_iter;
};

}  // namespace mhns
