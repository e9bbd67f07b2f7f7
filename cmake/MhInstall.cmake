# Installs the library and its headers as the package Mh, with the target Mh::mh.

include(CMakePackageConfigHelpers)
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/Mh)

install(TARGETS mh EXPORT MhTargets)
install(DIRECTORY include/ platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mh)
install(EXPORT MhTargets NAMESPACE Mh:: FILE MhConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(MhConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MhConfigVersion.cmake DESTINATION ${package_folder})
