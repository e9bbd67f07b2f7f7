#include <fstream>
#include <string>

#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhImplicitSurface");

constexpr int kMaxProjectionSteps = 100;
/// The difference step of a projection, as a share of the function's value.
constexpr double kDifferenceStepShare = 0.3;
constexpr std::size_t kWeightsPerLine = 4;

double st_Kernel(const Vec3& a, const Vec3& b) {
  const double distance = Distance(a, b);
  return distance * distance * distance;
}

/// The system that makes the function meet the constraints, bordered by the conditions that keep linear functions out
/// of the weights.
std::vector<double> st_InterpolationMatrix(const std::vector<VariationalRBF::Constraint>& constraints) {
  const std::size_t count = constraints.size();
  const std::size_t order = count + 4;
  std::vector<double> matrix(order * order);
  const auto setBoth = [&](std::size_t i, std::size_t j, double value) {
    matrix[i * order + j] = matrix[j * order + i] = value;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& point = constraints[i].first;
    for (std::size_t j = 0; j < i; ++j) setBoth(i, j, st_Kernel(point, constraints[j].first));
    setBoth(i, count, 1);
    for (std::size_t axis = 0; axis < 3; ++axis) setBoth(i, count + 1 + axis, point[axis]);
  }
  return matrix;
}

/// The words of a function's file. Braces and commas are words of their own, which only have to be there.
class st_Words {
 public:
  explicit st_Words(std::istream& in) {
    for (char character; in.get(character);) {
      if (character == ',') m_text += ' ';
      m_text += character;
    }
    m_rest = m_text;
  }

  std::string_view Next() { return mhns::NextWord(m_rest); }
  bool SkipSeparator() { return !Next().empty(); }
  bool Read(auto& number) { return mhns::ParseNumber(Next(), number); }
  bool ReadWithSeparator(double& number) { return Read(number) && SkipSeparator(); }
  bool ReadPoint(Vec3& point) {
    return SkipSeparator() && ReadWithSeparator(point.x) && ReadWithSeparator(point.y) && ReadWithSeparator(point.z);
  }
  /// Whether a blank or a line end follows the last word, which therefore has not lost any digits.
  bool IsLastWordWhole() const { return !m_rest.empty(); }

 private:
  std::string m_text;
  std::string_view m_rest;
};

}  // namespace

MhImplicitSurface::~MhImplicitSurface() = default;

long MhImplicitSurface::grad(double minStep, double step, double x, double y, double z, _fw_vec* gradient) const {
  if (!gradient) return 1;
  if (minStep > std::abs(step)) return 2;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    Vec3 ahead{x, y, z};
    Vec3 behind = ahead;
    ahead[axis] += step;
    behind[axis] -= step;
    const double valueAhead = ValueAt(ahead);
    (*gradient)[axis] = (valueAhead - ValueAt(behind)) / (2 * step);
  }
  return 0;
}

long MhImplicitSurface::project(double zero, double tolerance, _fw_vec point, _fw_vec* projected) const {
  if (!projected) return 1;
  double value = ValueAt(point);
  for (int step = 0; step < kMaxProjectionSteps; ++step) {
    if (std::abs(value) < tolerance) {
      *projected = point;
      return 0;
    }
    Vec3 uphill;
    if (grad(zero, kDifferenceStepShare * std::abs(value), point.x, point.y, point.z, &uphill) != 0) return 1;
    if (hxVecUnt(zero, uphill, uphill) != 0) return 2;

    Vec3 next = point - value * uphill;
    double nextValue = ValueAt(next);
    const bool hasOvershot = nextValue * value < -zero && std::abs(nextValue) + zero > std::abs(value);
    if (hasOvershot) {
      next = point - value * value / (value - nextValue) * uphill;
      nextValue = ValueAt(next);
    }
    point = next;
    value = nextValue;
  }
  *projected = point;
  return -1;
}

double VariationalRBF::eval(double x, double y, double z) const {
  double sum = 0;
  for (const Term& term : m_terms) sum += term.weight * st_Kernel({x, y, z}, term.centre);
  return sum + m_polynomial[0] + x * m_polynomial[1] + y * m_polynomial[2] + z * m_polynomial[3];
}

long VariationalRBF::SetConstraints(const std::vector<Constraint>& constraints) {
  return kLog.Guarded("VariationalRBF::SetConstraints", mhns::kUnexpectedException, [&] {
    *this = {};
    const std::size_t count = constraints.size();
    std::vector<double> values(count + m_polynomial.size());
    for (std::size_t i = 0; i < count; ++i) values[i] = constraints[i].second;
    std::vector<double> solution(values.size());
    if (hxLEqGauss(std::ssize(values), 1, st_InterpolationMatrix(constraints).data(), values.data(), solution.data())) {
      return 1L;
    }

    m_terms.resize(count);
    for (std::size_t i = 0; i < count; ++i) m_terms[i] = {constraints[i].first, solution[i]};
    for (std::size_t i = 0; i < m_polynomial.size(); ++i) m_polynomial[i] = solution[count + i];
    m_isSolved = true;
    return 0L;
  });
}

void VariationalRBF::SaveToFile(const char* path) const {
  std::ofstream ofs(path);
  MH_VERIFY(ofs.is_open());

  ofs << mhns::Format("VariationalRBF 1\n%d\n%zu\n", m_isSolved, m_terms.size());
  for (const auto& [centre, weight] : m_terms) {
    ofs << mhns::Format("{ %.16e, %.16e, %.16e }\n", centre.x, centre.y, centre.z);
  }
  ofs << "{\n";
  for (std::size_t i = 0; i < m_terms.size(); ++i) {
    ofs << (i % kWeightsPerLine == 0 ? "    " : " ") << mhns::Format("%.16e,", m_terms[i].weight);
    if ((i + 1) % kWeightsPerLine == 0 || i + 1 == m_terms.size()) ofs << '\n';
  }
  ofs << "}\n";
  for (const double coefficient : m_polynomial) ofs << mhns::Format("%.16e ", coefficient);
  ofs << '\n';
  ofs.close();
  MH_VERIFY(ofs.good());
}

void VariationalRBF::LoadFromFile(const char* path) {
  // A failed verification quotes its condition, so these three names are part of the messages.
  std::ifstream ifs(path);
  MH_VERIFY(ifs.is_open());
  st_Words words(ifs);
  const std::string_view strValue = words.Next();
  MH_VERIFY(strValue == "VariationalRBF");
  int iValue = 0;
  words.Read(iValue);
  MH_VERIFY(iValue == 1);

  int solved = 0;
  std::size_t count = 0;
  MH_VERIFY(words.Read(solved) && words.Read(count));
  VariationalRBF loaded;
  loaded.m_isSolved = solved != 0;
  // Growing with what is really there, the list cannot be blown up by a false count.
  while (loaded.m_terms.size() < count) MH_VERIFY(words.ReadPoint(loaded.m_terms.emplace_back().centre));
  MH_VERIFY(words.SkipSeparator());
  for (Term& term : loaded.m_terms) MH_VERIFY(words.ReadWithSeparator(term.weight));
  MH_VERIFY(words.SkipSeparator());
  for (double& coefficient : loaded.m_polynomial) MH_VERIFY(words.Read(coefficient));
  MH_VERIFY(words.IsLastWordWhole());
  *this = std::move(loaded);
}
