#pragma once

// The parameter records of checks and repairs. MhPDQ tells them apart by their dynamic type and copies their values.

#include "mh_export.h"

class MH_API MhThreshold {
 public:
  MhThreshold() = default;
  MhThreshold(const MhThreshold&) = default;
  MhThreshold& operator=(const MhThreshold&) = default;
  virtual ~MhThreshold() = 0;
};

class MH_API MhThresholdDouble : public MhThreshold {
 public:
  explicit MhThresholdDouble(double value) : value(value) {}

  double value;
};

class MH_API MhThreshold2Double : public MhThresholdDouble {
 public:
  MhThreshold2Double(double value, double second) : MhThresholdDouble(value), second(second) {}

  double second;
};

class MH_API MhThresholdDoubleWithVector : public MhThresholdDouble {
 public:
  MhThresholdDoubleWithVector(double value, const double* xyz)
      : MhThresholdDouble(value), vector{xyz[0], xyz[1], xyz[2]} {}

  double vector[3];
};

class MH_API MhThresholdDoubleWithBool : public MhThreshold {
 public:
  MhThresholdDoubleWithBool(double value, bool flag) : value(value), flag(flag) {}

  double value;
  bool flag;
};

class MH_API MhThreshold2DoubleWithBoolInt : public MhThreshold {
 public:
  MhThreshold2DoubleWithBoolInt(double first, double second, bool flag, int code)
      : first(first), second(second), flag(flag), code(code) {}

  double first;
  double second;
  bool flag;
  int code;
};

class MH_API MhThresholdDoubleWithDoubleBool : public MhThreshold {
 public:
  MhThresholdDoubleWithDoubleBool(double first, double second, bool flag) : first(first), second(second), flag(flag) {}

  double first;
  double second;
  bool flag;
};

class MH_API MhThreshold2DoubleWithDoubleBoolInt : public MhThreshold {
 public:
  MhThreshold2DoubleWithDoubleBoolInt(double first, double second, double third, bool flag, int code)
      : first(first), second(second), third(third), flag(flag), code(code) {}

  double first;
  double second;
  double third;
  bool flag;
  int code;
};
