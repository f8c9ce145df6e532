set(CMAKE_C_STANDARD 11)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

add_compile_options(-Wall -Wextra)

# Results are the same on every processor only if no multiply and add are ever fused.
add_compile_options(-ffp-contract=off)

# A thread whose stack runs out meets the guard page below it instead of stepping over it into other
# memory: a large frame touches its pages as it grows.
add_compile_options(-fstack-clash-protection)

if(QZ_SANITIZERS)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=${QZ_SANITIZERS} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QZ_SANITIZERS})
endif()
