#pragma once

// The command lines of the two programs: "--name value" pairs and bare flags, in any order.

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace reconstruction {

class Arguments {
 public:
  /// @throws std::invalid_argument for a name that is not among `valued` or `flags`, or a value that is missing.
  Arguments(int argc, char** argv, const std::set<std::string>& valued, const std::set<std::string>& flags) {
    for (int i = 1; i < argc; ++i) {
      const std::string name = argv[i];
      if (flags.contains(name)) {
        m_flags.insert(name);
      } else if (valued.contains(name) && i + 1 < argc) {
        m_values[name] = argv[++i];
      } else {
        throw std::invalid_argument(valued.contains(name) ? name + " needs a value" : "unknown argument " + name);
      }
    }
  }

  bool Has(const std::string& flag) const { return m_flags.contains(flag); }

  /// @throws std::invalid_argument when it is missing.
  const std::string& Text(const std::string& name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) throw std::invalid_argument(name + " is missing");
    return found->second;
  }

  /// The whole value as a number; `fallback` when it is left out. @throws std::invalid_argument for anything else.
  double Number(const std::string& name, std::optional<double> fallback = std::nullopt) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) {
      if (fallback) return *fallback;
      throw std::invalid_argument(name + " is missing");
    }
    // Read the same in every locale.
    const std::string& text = found->second;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
      throw std::invalid_argument(name + " takes a number");
    }
    return value;
  }

 private:
  std::map<std::string, std::string> m_values;
  std::set<std::string> m_flags;
};

}  // namespace reconstruction
