#include "foundation/WMatrix4.h"

#include <algorithm>
#include <cmath>

#include "vector/hx.h"

namespace tbx {

void WMatrix4::SetElements(const double* elements) { std::copy_n(elements, 16, m_elements); }

WMatrix4& WMatrix4::operator*=(const WMatrix4& next) {
  double product[16];
  hxMtxPrd(4, 4, 4, m_elements, next.m_elements, product);
  SetElements(product);
  return *this;
}

WMatrix4& WMatrix4::Translate(const Vec3& shift) {
  WMatrix4 translation;
  shift.CopyTo(translation.m_elements + 12);
  return *this *= translation;
}

WMatrix4& WMatrix4::Rotate(int from, int towards, double angle) {
  WMatrix4 rotation;
  rotation.SetElement(from, from, std::cos(angle));
  rotation.SetElement(from, towards, std::sin(angle));
  rotation.SetElement(towards, from, -std::sin(angle));
  rotation.SetElement(towards, towards, std::cos(angle));
  return *this *= rotation;
}

bool WMatrix4::Inverse(WMatrix4& inverse) const { return hxMtxInv(0.0, 4, m_elements, inverse.m_elements) == 0; }

}  // namespace tbx
