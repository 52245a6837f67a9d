# Installation: the tool, the shared libraries, the headers an application
# needs, a CMake package, a pkg-config file, the man page and the bash
# completion; `cpack -G DEB` packs the same files.
include(GNUInstallDirs)

install(TARGETS kxsorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The libraries find each other beside themselves wherever they are put.
set_target_properties(kx_runtime kx_engine_shared kx_package PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS kx_runtime kx_engine_shared kx_package
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Headers keep their folders: an application includes "component/kx_sorvel.h".
set(kx_include ${CMAKE_INSTALL_INCLUDEDIR}/kxsorvel)
foreach(dir component progress design engine platform)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${kx_include}/${dir}
          FILES_MATCHING PATTERN "*.h"
          PATTERN "qt" EXCLUDE               # the Qt backend's own headers need Qt's
          PATTERN "progress_relay.h" EXCLUDE) # inside the engine: storage headers
endforeach()
# The engine's headers take two plain ones from storage: the result codes and
# the table description.
install(FILES ${CMAKE_SOURCE_DIR}/storage/base/codes.h DESTINATION ${kx_include}/storage/base)
install(FILES ${CMAKE_SOURCE_DIR}/storage/core/table_info.h DESTINATION ${kx_include}/storage/core)

set(kx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kxsorvel)
file(RELATIVE_PATH KX_CONFIG_TO_PREFIX /prefix/${kx_cmake_dir} /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kxsorvelConfig.cmake.in
               ${CMAKE_BINARY_DIR}/kxsorvelConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kxsorvelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kxsorvelConfig.cmake ${CMAKE_BINARY_DIR}/kxsorvelConfigVersion.cmake
        DESTINATION ${kx_cmake_dir})
file(RELATIVE_PATH KX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kxsorvel.pc.in ${CMAKE_BINARY_DIR}/kxsorvel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kxsorvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_SOURCE_DIR}/doc/kxsorvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/doc/kxsorvel.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kxsorvel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kxsorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kxSorvel maintainers <kxsorvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Maintains Paradox and dBASE tables: pack, reindex, change level, block size and driver, check")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
include(CPack)
