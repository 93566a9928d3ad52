# One interface target carries the warning flags (warnings are errors) and, when asked for,
# the sanitizers; every target of ours links it.
add_library(hg_warnings INTERFACE)
if(MSVC)
  target_compile_options(hg_warnings INTERFACE /W4 /WX /utf-8)
else()
  target_compile_options(hg_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports overlapping copies inside std::string's operator+ that cannot happen
    # (GCC bug 105329) once it inlines deeply, as -O3 does; the warning is off for that release.
    target_compile_options(hg_warnings INTERFACE -Wno-restrict)
  endif()
endif()
if(HANAGUMO_SANITIZE)
  target_compile_options(hg_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(hg_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(HANAGUMO_FUZZ)
  target_compile_options(hg_warnings INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(hg_warnings INTERFACE -fsanitize=address,undefined)
endif()
