# Install rules: the public header, the shared library, a pkg-config file and a CMake package so
# that find_package(quarn) then quarn::quarn works.
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/include/quarn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS quarn EXPORT quarnTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(quarn_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quarn)
install(EXPORT quarnTargets NAMESPACE quarn:: DESTINATION ${quarn_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quarnConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quarnConfig.cmake INSTALL_DESTINATION ${quarn_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quarnConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quarnConfig.cmake ${PROJECT_BINARY_DIR}/quarnConfigVersion.cmake
        DESTINATION ${quarn_cmake_dir})

# The prefix is found from the .pc file's own place, so an install to any --prefix works.
file(RELATIVE_PATH quarn_pc_to_prefix /quarn-root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /quarn-root)
set(QUARN_PC_PREFIX "\${pcfiledir}/${quarn_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn.pc.in ${PROJECT_BINARY_DIR}/quarn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
