# Shared by the scripts of this folder: finds the project, installs what is missing, configures the build.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  g++ cmake ninja-build ccache mold clang-format
  libeigen3-dev libboost-dev liblapack-dev libblas-dev
  libocct-modeling-algorithms-dev libocct-data-exchange-dev libtbb-dev libopen3d-dev
  libgtest-dev libbenchmark-dev
)
# clang and its libFuzzer, for scripts/fuzz.
fuzz_packages=(clang-19 libclang-rt-19-dev libomp-19-dev)
# clang-tidy, for scripts/tidy: a version that reads all of the C++20 that the tree uses.
tidy_packages=(clang-tidy-19)
# LLVM's OpenMP runtime and its tool for the thread sanitizer, for scripts/test thread.
thread_packages=(libomp-19-dev)

# install_packages NAME...: installs those of the Debian packages that are not there yet.
install_packages() {
  local missing=() sudo=() package
  for package in "$@"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || sudo=(sudo)
  echo "Installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]: sets the machine up and builds. Warnings are errors where CI is set.
build() {
  local preset=$1
  shift
  install_packages "${packages[@]}"
  (
    cd "$root"
    cmake --preset "$preset" --log-level=NOTICE ${CI:+-DMH_WARNINGS_AS_ERRORS=ON} >/dev/null
    cmake --build --preset "$preset" --parallel "$(nproc)" ${1:+--target "$@"}
  )
}
