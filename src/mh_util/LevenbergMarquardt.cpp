#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "mh_util/Lapack.h"
#include "mh_util/MhLevenbergMarquardt.h"

namespace {

/// A good step lowers the damping by at most this factor.
constexpr double kLeastDampingFactor = 0.3333333334;
/// Each rejected step in a row raises the damping by twice the factor of the one before.
constexpr std::int32_t kFirstGrowth = 2;
constexpr std::int32_t kLastGrowth = 1 << 30;

double st_SumOfSquares(const std::vector<double>& values) {
  return std::inner_product(values.begin(), values.end(), values.begin(), 0.0);
}

/// NaN counts as the largest, so that a broken model is not taken for a converged one.
double st_LargestMagnitude(const std::vector<double>& values) {
  double largest = 0.0;
  for (const double value : values) {
    if (std::isnan(value)) return value;
    largest = std::max(largest, std::abs(value));
  }
  return largest;
}

struct st_Model {
  lm_function function;
  lm_jacobian jacobian;
  const double* target;
  int parameterCount;
  int measurementCount;
  void* userData;
};

class st_Minimiser {
 public:
  st_Minimiser(const st_Model& model, const lm_options& options, const double* start)
      : m_model(model),
        m_options(options),
        m_parameters(start, start + model.parameterCount),
        m_trialParameters(model.parameterCount),
        m_step(model.parameterCount),
        m_gradient(model.parameterCount),
        m_diagonal(model.parameterCount),
        m_residuals(model.measurementCount),
        m_trialResiduals(model.measurementCount),
        m_jacobian(m_residuals.size() * m_parameters.size()),
        m_normalMatrix(m_parameters.size() * m_parameters.size()) {}

  const std::vector<double>& parameters() const { return m_parameters; }

  lm_info Run() {
    m_info.initial_error = m_info.final_error = CalcError(m_parameters, m_residuals);

    std::optional<lm_stop_reason> reason;
    while (!reason && m_info.iterations < m_options.max_iterations) {
      reason = Linearise();
      if (reason) break;
      if (m_info.iterations == 0) {
        m_damping = m_options.mu_scale * std::max(std::numeric_limits<double>::min(), std::ranges::max(m_diagonal));
      }
      reason = TakeStep();
      ++m_info.iterations;
    }
    m_info.stop_reason = m_info.iterations >= m_options.max_iterations ? LM_ITERATION_LIMIT : *reason;
    return m_info;
  }

 private:
  double CalcError(std::vector<double>& parameters, std::vector<double>& residuals) const {
    m_model.function(parameters.data(), residuals.data(), m_model.parameterCount, m_model.measurementCount,
                     m_model.userData);
    for (std::size_t i = 0; i < residuals.size(); ++i) {
      residuals[i] = m_model.target != nullptr ? m_model.target[i] - residuals[i] : -residuals[i];
    }
    return st_SumOfSquares(residuals);
  }

  /// Forms the normal equations at the current parameters, unless these are good enough.
  std::optional<lm_stop_reason> Linearise() {
    if (m_info.final_error <= m_options.error_tolerance) return LM_SMALL_ERROR;

    const int m = m_model.parameterCount;
    const int n = m_model.measurementCount;
    m_model.jacobian(m_parameters.data(), m_jacobian.data(), m, n, m_model.userData);

    // Read as column-major, the Jacobian is its own transpose.
    constexpr double kOne = 1.0;
    constexpr double kZero = 0.0;
    dgemm_("N", "T", &m, &m, &n, &kOne, m_jacobian.data(), &m, m_jacobian.data(), &m, &kZero, m_normalMatrix.data(), &m,
           1, 1);
    for (int j = 0; j < m; ++j) m_diagonal[j] = DiagonalEntry(j);

    std::ranges::fill(m_gradient, 0.0);
    for (std::size_t i = 0; i < m_residuals.size(); ++i) {
      for (int j = 0; j < m; ++j) m_gradient[j] += m_residuals[i] * m_jacobian[i * m + j];
    }
    m_info.gradient_norm = st_LargestMagnitude(m_gradient);
    if (!(m_info.gradient_norm <= m_options.gradient_tolerance)) return std::nullopt;
    m_info.last_step = 0.0;
    return LM_SMALL_GRADIENT;
  }

  /// Raises the damping until a step lowers the error, and takes that step.
  std::optional<lm_stop_reason> TakeStep() {
    const double negligibleStep = m_options.step_tolerance * m_options.step_tolerance * st_SumOfSquares(m_parameters);
    for (std::int32_t growth = kFirstGrowth;; growth *= 2) {
      for (int j = 0; j < m_model.parameterCount; ++j) DiagonalEntry(j) = m_diagonal[j] + m_damping;
      if (lm_solve_symmetric(m_normalMatrix.data(), m_gradient.data(), m_step.data(), m_model.parameterCount) == 0) {
        m_info.last_step = st_SumOfSquares(m_step);
        if (m_info.last_step <= negligibleStep) return LM_SMALL_STEP;
        if (AcceptStepIfBetter()) return std::nullopt;
      }
      m_damping *= growth;
      if (growth == kLastGrowth) return LM_DAMPING_OVERFLOW;
    }
  }

  bool AcceptStepIfBetter() {
    double predictedGain = 0.0;
    for (std::size_t j = 0; j < m_step.size(); ++j) {
      m_trialParameters[j] = m_parameters[j] + m_step[j];
      predictedGain += m_step[j] * (m_damping * m_step[j] + m_gradient[j]);
    }
    const double trialError = CalcError(m_trialParameters, m_trialResiduals);
    const double gain = m_info.final_error - trialError;
    if (!(predictedGain > 0.0 && gain > 0.0)) return false;

    const double quality = 2.0 * gain / predictedGain - 1.0;
    m_damping *= std::max(1.0 - quality * quality * quality, kLeastDampingFactor);
    m_parameters.swap(m_trialParameters);
    m_residuals.swap(m_trialResiduals);
    m_info.final_error = trialError;
    return true;
  }

  double& DiagonalEntry(std::size_t j) { return m_normalMatrix[j * (m_parameters.size() + 1)]; }

  st_Model m_model;
  lm_options m_options;
  lm_info m_info{.last_step = std::numeric_limits<double>::max()};
  double m_damping = 0.0;

  std::vector<double> m_parameters;
  std::vector<double> m_trialParameters;
  std::vector<double> m_step;
  std::vector<double> m_gradient;
  std::vector<double> m_diagonal;  ///< Of the normal matrix without damping.
  std::vector<double> m_residuals;
  std::vector<double> m_trialResiduals;
  std::vector<double> m_jacobian;
  std::vector<double> m_normalMatrix;
};

}  // namespace

int lm_optimize(lm_function function, lm_jacobian jacobian, double* parameters, const double* target, int m, int n,
                const lm_options* options, lm_info* info, void* userData) {
  if (m < 1 || n < m || function == nullptr || jacobian == nullptr || parameters == nullptr || options == nullptr) {
    return -1;
  }

  std::optional<st_Minimiser> minimiser;
  try {
    minimiser.emplace(st_Model{function, jacobian, target, m, n, userData}, *options, parameters);
  } catch (const std::bad_alloc&) {
    return -1;
  }

  const lm_info outcome = minimiser->Run();
  std::ranges::copy(minimiser->parameters(), parameters);
  if (info != nullptr) *info = outcome;
  return outcome.iterations;
}

int lm_solve_symmetric(const double* a, const double* b, double* x, int m) {
  constexpr int kOutOfMemory = 1;
  constexpr int kBadFactorisation = 2;
  constexpr int kSingular = 3;
  constexpr int kBadSolve = 4;
  if (a == nullptr) return 0;
  if (m < 1) return kBadFactorisation;
  if (b == nullptr || x == nullptr) return kBadSolve;

  try {
    std::vector<double> factors(a, a + static_cast<std::size_t>(m) * m);
    std::vector<int> pivots(m);
    int info = 0;

    constexpr int kAskForSize = -1;
    double bestWorkSize = 0.0;
    dsytrf_("L", &m, factors.data(), &m, pivots.data(), &bestWorkSize, &kAskForSize, &info, 1);
    const int workSize = std::max(static_cast<int>(bestWorkSize) / m, 1) * m;
    std::vector<double> work(workSize);
    dsytrf_("L", &m, factors.data(), &m, pivots.data(), work.data(), &workSize, &info, 1);
    if (info != 0) return info < 0 ? kBadFactorisation : kSingular;

    constexpr int kOneRightSide = 1;
    if (x != b) std::copy_n(b, m, x);
    dsytrs_("L", &m, &kOneRightSide, factors.data(), &m, pivots.data(), x, &m, &info, 1);
    return info < 0 ? kBadSolve : 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}
