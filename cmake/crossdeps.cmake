# What a cross build for Windows takes from the build machine.  It finds no
# libraries of the build machine (they are Linux libraries); it takes
# sources and headers only:
#   GoogleTest  built from Debian's source package (googletest, /usr/src/googletest);
#   CLI11       header-only: its headers alone, copied so that no other
#               header of the build machine comes into the Windows build.

if(KELVANE_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(KELVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree for cross builds")
  if(NOT EXISTS ${KELVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's source is not in ${KELVANE_GOOGLETEST_SOURCE} (Debian: googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KELVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # The names find_package(GTest) gives in a native build (newer GoogleTest
  # defines them itself).
  foreach(t gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
endif()

if(NOT CLI11_DIR)
  find_path(KELVANE_HOST_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH)
  if(NOT KELVANE_HOST_CLI11_INCLUDE)
    message(FATAL_ERROR "CLI11's headers are not installed (Debian: libcli11-dev)")
  endif()
  set(cli11 ${CMAKE_BINARY_DIR}/cross/cli11)
  file(COPY ${KELVANE_HOST_CLI11_INCLUDE}/CLI DESTINATION ${cli11}/include)
  file(WRITE ${cli11}/CLI11Config.cmake
       "if(NOT TARGET CLI11::CLI11)\n"
       "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
       "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${cli11}/include\")\n"
       "endif()\n")
  set(CLI11_DIR ${cli11} CACHE PATH "CLI11's package folder" FORCE)
endif()
