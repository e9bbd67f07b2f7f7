#include "kernel/core/ExactPredicates.h"

#include <numeric>

namespace delaunay {
namespace {

/// A number held without rounding as a sum of doubles that share no bit, the smallest first.
template <int Capacity>
class ExactSum {
 public:
  void Add(double value) {
    if (value == 0.0) return;
    int kept = 0;
    for (int i = 0; i < m_size; ++i) {
      const double sum = value + m_terms[i];
      const double absorbed = sum - value;
      const double lost = (value - (sum - absorbed)) + (m_terms[i] - absorbed);
      if (lost != 0.0) m_terms[kept++] = lost;
      value = sum;
    }
    if (value != 0.0) m_terms[kept++] = value;
    m_size = kept;
  }

  /// Adds sign * a * b. Takes up to two terms of capacity for each pair of terms.
  template <int A, int B>
  void AddProduct(const ExactSum<A>& a, const ExactSum<B>& b, double sign = 1.0) {
    for (const double x : a.terms()) {
      for (const double y : b.terms()) {
        const double product = x * y;
        Add(sign * std::fma(x, y, -product));
        Add(sign * product);
      }
    }
  }

  std::span<const double> terms() const { return {m_terms, m_terms + m_size}; }
  double Rounded() const { return std::accumulate(m_terms, m_terms + m_size, 0.0); }

 private:
  double m_terms[Capacity];
  int m_size = 0;
};

struct ExactOffset {
  ExactOffset(const Point& from, const Point& to) {
    x.Add(to[0]);
    x.Add(-from[0]);
    y.Add(to[1]);
    y.Add(-from[1]);
  }
  ExactSum<2> x;
  ExactSum<2> y;
};

ExactSum<16> st_Cross(const ExactOffset& u, const ExactOffset& v) {
  ExactSum<16> cross;
  cross.AddProduct(u.x, v.y);
  cross.AddProduct(u.y, v.x, -1.0);
  return cross;
}

ExactSum<16> st_SquaredLength(const ExactOffset& u) {
  ExactSum<16> square;
  square.AddProduct(u.x, u.x);
  square.AddProduct(u.y, u.y);
  return square;
}

}  // namespace

double AccurateDoubleArea(const Point& a, const Point& b, const Point& c) { return st_Cross({c, a}, {c, b}).Rounded(); }

double AccurateInCircle(const Point& a, const Point& b, const Point& c, const Point& d) {
  const ExactOffset u(d, a), v(d, b), w(d, c);
  ExactSum<3 * 2 * 16 * 16> determinant;
  determinant.AddProduct(st_SquaredLength(u), st_Cross(v, w));
  determinant.AddProduct(st_SquaredLength(v), st_Cross(w, u));
  determinant.AddProduct(st_SquaredLength(w), st_Cross(u, v));
  return determinant.Rounded();
}

}  // namespace delaunay
