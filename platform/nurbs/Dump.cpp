// The text form of curves (".nbc"), surfaces (".nbf") and volumes (".nbv"):
//
//   nurbs-curve 1                      or nurbs-surface, nurbs-volume; then the version
//   type 0
//   basis <order> <count> <knots>      one line for each direction
//   <x> <y> <z> <w>                    one line for each homogeneous control point, in the order of storage

#include <charconv>
#include <fstream>
#include <string>

#include "nurbs/CallSupport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"

using namespace nurbs;

namespace {

constexpr int kVersion = 1;

/// Appends the shortest text from which the number is read back exactly.
void st_Append(std::string& text, double value, char separator) {
  char digits[32];
  text.append(digits, std::to_chars(digits, std::end(digits), value).ptr);
  text += separator;
}

void st_Write(const char* path, const std::string& kind, int type, std::initializer_list<const Basis*> bases,
              std::span<const Weighted> points) {
  std::string text = kind + ' ' + std::to_string(kVersion) + "\ntype " + std::to_string(type) + '\n';
  for (const Basis* basis : bases) {
    text += "basis " + std::to_string(basis->order()) + ' ' + std::to_string(basis->count()) + ' ';
    for (const double knot : basis->knots()) st_Append(text, knot, ' ');
    text.back() = '\n';
  }
  for (const Weighted& point : points) {
    for (const double value : {point.x, point.y, point.z}) st_Append(text, value, ' ');
    st_Append(text, point.w, '\n');
  }
  std::ofstream file(&Given(path), std::ios::binary);
  file << text;
  file.close();
  Require(!file.fail(), "the file cannot be written", kFileError);
}

class st_Reader {
 public:
  explicit st_Reader(const char* path) : m_file(path, std::ios::binary) {}

  void Expect(const char* keyword) { Require(NextWord() == keyword, "the file is of another kind", kFileError); }

  template <class Number>
  Number Next() {
    const std::string word = NextWord();
    Number value = {};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    Require(error == std::errc() && end == word.data() + word.size(), "a number is malformed", kFileError);
    return value;
  }

 private:
  std::string NextWord() {
    std::string word;
    Require(static_cast<bool>(m_file >> word), "the file is missing or cut short", kFileError);
    return word;
  }

  std::ifstream m_file;
};

}  // namespace

long nwDbgNbs(const char* path, const _nw_curv* curve) {
  return Call([&] {
    const Curve& given = Given(curve);
    st_Write(path, "nurbs-curve", given.type(), {&given.basis()}, given.controlPoints());
  });
}

long nfDbgNbf(const char* path, const _nf_surf* surface) {
  return Call([&] {
    const Surface& given = Given(surface);
    st_Write(path, "nurbs-surface", given.type(), {&given.basis(kU), &given.basis(kV)}, given.controlPoints());
  });
}

long nvDbgNbv(const char* path, const _nv_volume* volume) {
  return Call([&] {
    const Volume& given = Given(volume);
    st_Write(path, "nurbs-volume", 0, {&given.basis(0), &given.basis(1), &given.basis(2)}, given.controlPoints());
  });
}

long nwRedNbs(const char* path, _nw_curv** curve) {
  return Call([&] {
    st_Reader reader(&Given(path));
    reader.Expect("nurbs-curve");
    Require(reader.Next<int>() == kVersion, "the version is not known", kFileError);
    reader.Expect("type");
    const int type = reader.Next<int>();
    reader.Expect("basis");
    const int order = reader.Next<int>(), count = reader.Next<int>();

    // The arrays grow with what is really there, whatever the counts claim.
    std::vector<double> knots;
    while (std::ssize(knots) < static_cast<long>(count) + order) knots.push_back(reader.Next<double>());
    std::vector<Weighted> points;
    while (std::ssize(points) < count) {
      points.push_back({reader.Next<double>(), reader.Next<double>(), reader.Next<double>(), reader.Next<double>()});
    }
    HandOut(Curve(Basis(order, std::move(knots)), std::move(points), type), curve);
  });
}
