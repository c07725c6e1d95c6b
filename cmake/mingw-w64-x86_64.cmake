# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread) and
# runs what it built under wine.
#   GOLVARA_QT_PREFIX       a Qt built for MinGW (scripts/build-windows.sh makes one); Debian's
#                           own Qt provides the host tools (moc, rcc, uic)
#   GOLVARA_SHARED_RUNTIME  link the GCC runtime as DLLs, as that Qt does; otherwise every
#                           program is linked statically and needs only system DLLs
#   GOLVARA_SHEETS_PREFIX   the workbook's libraries built for MinGW
#                           (scripts/build-sheets-windows.sh), found through pkg-config
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${GOLVARA_QT_PREFIX} ${GOLVARA_SHEETS_PREFIX})
if(GOLVARA_SHEETS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${GOLVARA_SHEETS_PREFIX}/lib/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GOLVARA_QT_PREFIX GOLVARA_SHARED_RUNTIME
     GOLVARA_SHEETS_PREFIX)
if(GOLVARA_QT_PREFIX)
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
if(NOT GOLVARA_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
find_program(GOLVARA_WINE NAMES wine wine64)
if(GOLVARA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GOLVARA_WINE})
endif()
