#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/Environment.h"
#include "support/Mesh.h"

namespace mhtest {

/// Runs `edit` on a copy of `shape` once to count its polls, then again cancelled at its first, a middle and its last
/// poll. Each cancelled run must report failure and leave a solid that `isClose` accepts, with the slots of a finished
/// run: those of the deviations of triangles and of edges, which stay for later edits to go on from.
template <class Edit, class IsClose>
void ExpectCancelledAtEachPollKeepsTheSolid(const Shape& shape, Edit edit, IsClose isClose) {
  std::size_t keptSlots = 0;
  const std::vector<long> polls = PollsToCancelAt([&] {
    Mesh mesh(shape);
    edit(mesh);
    keptSlots = mesh.set.GetWorkDataCount();
  });
  ASSERT_EQ(polls.size(), 3u);
  ASSERT_EQ(keptSlots, 2u);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    Mesh mesh(shape);
    const Host host(poll);
    EXPECT_FALSE(edit(mesh));
    EXPECT_SOLID(mesh.shape());
    isClose(mesh.shape());
    EXPECT_EQ(mesh.set.GetWorkDataCount(), keptSlots);
  }
}

}  // namespace mhtest
