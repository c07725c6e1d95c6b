# One interface target carries the language level, warnings and sanitizer flags; every target links it.
add_library(golvara_common INTERFACE)
target_compile_features(golvara_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(golvara_common INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor
  # GCC 12 reports std::string concatenation at -O2 as overlapping memcpy (GCC bug 105329).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(GOLVARA_SANITIZE)
  target_compile_options(golvara_common INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(golvara_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
