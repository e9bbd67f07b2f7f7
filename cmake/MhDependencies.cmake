# A room names what it uses of these under LIBRARIES:
#   Eigen3::Eigen   Boost::headers   LAPACK::LAPACK   mh_opencascade
# OpenMP is on everywhere.

find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(LAPACK REQUIRED)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(Boost 1.74 REQUIRED)
find_package(OpenCASCADE REQUIRED)

# Eigen would block its products by the number of threads, and so round differently from one run to the next.
set_property(TARGET Eigen3::Eigen APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS EIGEN_DONT_PARALLELIZE)

add_library(mh_opencascade INTERFACE)
target_include_directories(mh_opencascade SYSTEM INTERFACE ${OpenCASCADE_INCLUDE_DIR})
foreach(toolkit TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim TKBO TKBool TKFeat TKFillet
                TKOffset TKShHealing TKXSBase TKSTEPBase TKSTEPAttr TKSTEP)
  # By file rather than by imported target, which would drag in the libraries of its viewer.
  find_library(MH_OPENCASCADE_${toolkit} ${toolkit} HINTS ${OpenCASCADE_LIBRARY_DIR} REQUIRED)
  target_link_libraries(mh_opencascade INTERFACE ${MH_OPENCASCADE_${toolkit}})
endforeach()
