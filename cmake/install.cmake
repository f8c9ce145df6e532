# What `cmake --install` puts under its prefix: the library (its run-time modules go beside it, from
# modules/), the public headers, a CMake package (`find_package(qzocore)` gives `qzocore::qzocore`)
# and a pkg-config file.
include(CMakePackageConfigHelpers)

set(QZ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qzocore)

install(TARGETS qzocore EXPORT qzocore-targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/qzocore DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT qzocore-targets NAMESPACE qzocore:: DESTINATION ${QZ_PACKAGE_DIR})
configure_package_config_file(cmake/qzocore-config.cmake.in ${PROJECT_BINARY_DIR}/qzocore-config.cmake
                              INSTALL_DESTINATION ${QZ_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qzocore-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qzocore-config.cmake ${PROJECT_BINARY_DIR}/qzocore-config-version.cmake
        DESTINATION ${QZ_PACKAGE_DIR})

# The pkg-config file finds the prefix from where it lies, so that the copy works under any prefix.
set(QZ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QZ_PKGCONFIG_TO_PREFIX /${QZ_PKGCONFIG_DIR} /)
configure_file(cmake/qzocore.pc.in ${PROJECT_BINARY_DIR}/qzocore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qzocore.pc DESTINATION ${QZ_PKGCONFIG_DIR})
