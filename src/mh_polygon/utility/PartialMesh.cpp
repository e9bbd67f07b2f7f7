#include <algorithm>
#include <fstream>
#include <memory>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhText.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

using IndexList = std::vector<unsigned long>;

/// Hands the listed elements to the builder, numbered in list order.
/// @return 0; 3 or 5 for a dead vertex or triangle; 4 or 7 when one is refused; 6 for a corner that is not listed.
long LF_SetMultiTriangleToCreator(tbx::TbmWpMultiTriangleCreator& creator, const tbx::TbmTriangleSet& source,
                                  const IndexList& triangles, const IndexList& vertices) {
  std::vector<std::pair<tbx::TbmIndex, tbx::TbmIndex>> numberOfVertex;
  for (tbx::TbmIndex number = 0; number < std::ssize(vertices); ++number) {
    float point[3];
    if (!source.GetVertexPoint(vertices[number], point)) return 3;
    if (!creator.SetPoint(number, point[0], point[1], point[2])) return 4;
    numberOfVertex.emplace_back(vertices[number], number);
  }
  std::ranges::sort(numberOfVertex);

  for (tbx::TbmIndex number = 0; number < std::ssize(triangles); ++number) {
    tbx::TbmIndex corners[3];
    if (!source.GetVertexFromTriangle(triangles[number], corners)) return 5;
    for (tbx::TbmIndex& corner : corners) {
      const auto found =
          std::ranges::lower_bound(numberOfVertex, corner, {}, [](const auto& pair) { return pair.first; });
      if (found == numberOfVertex.end() || found->first != corner) return 6;
      corner = found->second;
    }
    if (!creator.SetTriangle(number, corners[0], corners[1], corners[2])) return 7;
  }
  return 0;
}

/// The builder keeps its numbers as indices, so the new index of an element is its place in the list.
void st_MapToPlaces(const IndexList& listed, std::map<int, int>& map) {
  for (size_t place = 0; place < listed.size(); ++place) {
    map.insert_or_assign(map.end(), static_cast<int>(listed[place]), static_cast<int>(place));
  }
}

/// Copies all live elements; the maps are filled unless null.
long st_Copy(const tbx::TbmTriangleSet* source, tbx::TbmTriangleSet** result, std::map<int, int>* triangleMap,
             std::map<int, int>* vertexMap) {
  return kLog.Guarded("g_CopyMultiTriangle", kUnexpectedException, [&]() -> long {
    if (!kLog.Assert(source && result)) return 1;
    const IndexList triangles(source->GetBeginTriangle(), source->GetEndTriangle());
    const IndexList vertices(source->GetBeginVertex(), source->GetEndVertex());
    tbx::TbmTriangleSet* built = nullptr;
    if (g_CreatePartialMultiTriangle(source, triangles, vertices, &built) != 0) {
      return kLog.Error("g_CreatePartialMultiTriangle2");
    }
    std::unique_ptr<tbx::TbmTriangleSet> copy(built);
    if (triangleMap) st_MapToPlaces(triangles, *triangleMap);
    if (vertexMap) st_MapToPlaces(vertices, *vertexMap);
    *result = copy.release();
    return 0;
  });
}

/// Adds a vertex at the centroid and the fan round it. The old triangle stays.
long st_SubdivideOneTriangle(tbx::TbmTriangleSet* mesh, int triangle, int* centroid, int* fan) {
  return kLog.Guarded("st_SubdivideOneTriangle", kUnexpectedException, [&]() -> long {
    float centre[3];
    tbx::TbmIndex apex = -1;
    if (!MhwTriangleP(mesh, triangle).GetCenter(centre) || !mesh->AddVertex(centre, &apex))
      return kLog.Error("AddVertex");
    *centroid = static_cast<int>(apex);

    const std::array<int, 3> corners = mesh->Corners(triangle);
    for (int k = 0; k < 3; ++k) {
      const tbx::TbmIndex wedge[3] = {apex, corners[k], corners[(k + 1) % 3]};
      tbx::TbmIndex added = -1;
      if (!mesh->AddTriangle(wedge, &added)) return kLog.Error("AddTriangle");
      fan[k] = static_cast<int>(added);
    }
    return 0;
  });
}

}  // namespace

long g_CreatePartialMultiTriangle(const tbx::TbmTriangleSet* source, const IndexList& triangles,
                                  const IndexList& vertices, tbx::TbmTriangleSet** result) {
  if (!kLog.Assert(source && result)) return 1;
  tbx::TbmWpMultiTriangleCreator creator;
  creator.SetSize(std::ssize(triangles), std::ssize(vertices));
  if (LF_SetMultiTriangleToCreator(creator, *source, triangles, vertices) != 0) {
    return kLog.Error("LF_SetMultiTriangleToCreator");
  }
  auto part = std::make_unique<tbx::TbmTriangleSet>();
  creator.Create(part.get());
  if (part->GetValidVertexCount() != std::ssize(vertices)) return kLog.Error("vertex size error");
  if (part->GetValidTriangleCount() != std::ssize(triangles)) return kLog.Error("triangle size error");
  delete std::exchange(*result, part.release());
  return 0;
}

long g_CreatePartialMultiTriangle2(const tbx::TbmTriangleSet* source, const IndexList& triangles,
                                   const IndexList& vertices, tbx::TbmTriangleSet** result,
                                   std::map<int, int>& triangleMap, std::map<int, int>& vertexMap) {
  if (g_CreatePartialMultiTriangle(source, triangles, vertices, result) != 0) return 1;
  st_MapToPlaces(triangles, triangleMap);
  st_MapToPlaces(vertices, vertexMap);
  return 0;
}

long g_CopyMultiTriangle(const tbx::TbmTriangleSet* source, tbx::TbmTriangleSet** result,
                         std::map<int, int>& triangleMap, std::map<int, int>& vertexMap) {
  return st_Copy(source, result, &triangleMap, &vertexMap);
}

long g_CopyMultiTriangle(const tbx::TbmTriangleSet* source, tbx::TbmTriangleSet** result) {
  return st_Copy(source, result, nullptr, nullptr);
}

long g_SubdivideTriangles(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles, std::vector<int>& centroids,
                          std::map<int, std::vector<int>>& replacements) {
  return kLog.Guarded("g_SubdivideTriangles", kUnexpectedException, [&]() -> long {
    // Checked beforehand: a failure half way would leave new fans lying on top of old triangles.
    const std::set<int> distinct(triangles.begin(), triangles.end());
    const auto isAlive = [&](int triangle) { return MhwTriangleP(mesh, triangle).IsValid(); };
    if (distinct.size() != triangles.size() || !std::ranges::all_of(triangles, isAlive))
      return kLog.Error("invalid input");

    for (const int triangle : triangles) {
      int centroid = -1;
      std::vector<int> fan(3);
      if (st_SubdivideOneTriangle(mesh, triangle, &centroid, fan.data()) != 0) {
        return kLog.Error("st_SubdivideOneTriangle");
      }
      centroids.push_back(centroid);
      replacements.emplace(triangle, std::move(fan));
    }
    for (const int triangle : triangles) {
      if (!mesh->RemoveTriangle(triangle)) return kLog.Error("RemoveTriangle");
    }
    return 0;
  });
}

void g_WriteTriData(const char* path, tbx::TbmTriangleSet* mesh, const std::set<int>& triangles) {
  if (!path || !mesh) return;
  std::vector<int> vertices, edges;
  g_CollectVertexAndEdge(mesh, std::vector(triangles.begin(), triangles.end()), vertices, edges);

  std::ofstream out(path);
  for (const int vertex : vertices) {
    const auto [x, y, z] = mesh->Point(vertex);
    out << Format("v %d  %f, %f, %f\n", vertex, x, y, z);
  }
  for (const int edge : edges) {
    const auto [from, to] = mesh->Ends(edge);
    out << Format("e %d  %d, %d\n", edge, from, to);
  }
  for (const int triangle : triangles) {
    if (!mesh->IsValidTriangle(triangle)) continue;
    const auto [first, second, third] = mesh->SideEdges(triangle);
    out << Format("t %d  %d, %d, %d\n", triangle, first, second, third);
  }
}

}  // namespace mhns
