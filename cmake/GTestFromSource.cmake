# GoogleTest built from its sources with this project's compiler (for a cross build, where no
# installed copy fits). find_package(GTest) then finds the targets made here.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${GOLVARA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set(_gtest_config_dir ${CMAKE_BINARY_DIR}/gtest-config)
file(WRITE ${_gtest_config_dir}/GTestConfig.cmake "set(GTest_FOUND TRUE)\n")
set(GTest_DIR ${_gtest_config_dir} CACHE PATH "" FORCE)
# A cross-built test program lists its tests when ctest runs (under the emulator), not while
# it is built: the build needs no wine.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
