#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "foundation/TbuAutoPtr.h"
#include "foundation/TbuRefCountPtr.h"
#include "foundation/TbuTemporaryDirectory.h"
#include "foundation/WMatrix4.h"
#include "support/Environment.h"
#include "support/Near.h"

namespace {

using mhtest::IsNear;

TEST(WMatrix4, TransformsActInTheOrderOfTheCalls) {
  constexpr double kQuarter = std::numbers::pi / 2;
  WMatrix4 matrix;
  matrix.RotateX(kQuarter).Translate(WVector3(1e7, 0, 0)).RotateZ(kQuarter);
  EXPECT_TRUE(IsNear(WCoord3(1, 2, 3) * matrix, {3, 1e7 + 1, 2}, 1e-8));
  EXPECT_TRUE(IsNear(WVector3(1, 2, 3) * matrix, {3, 1, 2}));
  EXPECT_TRUE(IsNear(WVector3(0, 0, 1) * WMatrix4().RotateY(kQuarter), {1, 0, 0}));

  WMatrix4 inverse;
  ASSERT_TRUE(matrix.Inverse(inverse));
  EXPECT_TRUE(IsNear(WCoord3(4, 5, 6) * (matrix * inverse), {4, 5, 6}, 1e-8));

  WMatrix4 flattening;
  flattening.SetElement(2, 2, 0);
  EXPECT_FALSE((matrix * flattening).Inverse(inverse));
}

struct Counted : tbx::TbuRefCountPointeeInterface {
  explicit Counted(int& alive) : m_alive(++alive) {}
  ~Counted() override { --m_alive; }
  int& m_alive;
};

TEST(Holders, ACountedObjectGoesWithItsLastReference) {
  int alive = 0;
  auto first = tbx::TbuMakeRefCounted<Counted>(alive);
  tbx::TbuRefCountPtr<Counted> fromPlainPointer(first.Get());
  first = fromPlainPointer;
  first = tbx::TbuMakeRefCounted<Counted>(alive);
  EXPECT_EQ(alive, 2);
  fromPlainPointer = std::move(first);
  EXPECT_EQ(alive, 1);
  fromPlainPointer.Reset();
  EXPECT_EQ(alive, 0);
}

TEST(Holders, AnOwnerFinalisesEachObjectOnceUnlessItGivesItUp) {
  struct CountRelease {
    void operator()(int* releases) const { ++*releases; }
  };
  int replaced = 0, detached = 0, moved = 0;
  {
    tbx::TbuAutoFreePtr<int, CountRelease> owner(&replaced);
    *owner.Out() = &detached;
    owner.Detach();
    owner.Reset(&moved);
    const auto heir = std::move(owner);
  }
  EXPECT_EQ(std::tuple(replaced, detached, moved), std::tuple(1, 0, 1));
}

std::vector<tbx::TbuErrorLog::Record> s_chain;

TEST(TbuErrorLog, TracesAForeignExceptionOnItsWayUp) {
  tbx::TbuErrorLog::SetHandler([](const auto& chain) { s_chain = chain; });
  try {
    tbx::TbuGuarded("Outer", [] { tbx::TbuGuarded("Inner", [] { throw std::runtime_error("cause"); }); });
  } catch (const tbx::TbuRuntimeError&) {
    tbx::TbuErrorLog::ClearCurrentException("Entry");
  }
  tbx::TbuErrorLog::SetHandler(nullptr);

  ASSERT_EQ(s_chain.size(), 2u);
  EXPECT_EQ(s_chain[0].function, "Outer");
  EXPECT_EQ(s_chain[1].message, "cause");
}

TEST(TbuTemporaryDirectory, LiesWhereTheVariableSaysAndGoesWithItsContent) {
  const mhtest::ScratchFolder parent;
  setenv("MH_TEST_TEMP_DIR", parent.path().c_str(), 1);
  {
    tbx::TbuTemporaryDirectory directory("MH_TEST_TEMP_DIR");
    ASSERT_TRUE(directory.Open());
    EXPECT_EQ(directory.GetDirectoryPath().GetDirectory(), parent / "");
    EXPECT_TRUE(std::ofstream((directory.GetDirectoryPath() / "file").str()));
  }
  EXPECT_TRUE(std::filesystem::is_empty(parent.path()));

  setenv("MH_TEST_TEMP_DIR", (parent / "missing").c_str(), 1);
  EXPECT_FALSE(tbx::TbuTemporaryDirectory("MH_TEST_TEMP_DIR").Open());
}

}  // namespace
