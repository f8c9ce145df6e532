find_package(Fontconfig REQUIRED)
find_package(Freetype REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(TBB REQUIRED)
find_package(TIFF REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(Highway REQUIRED IMPORTED_TARGET libhwy)
# The kernels ship only for the targets that the tests run. No emulator packaged for Debian runs AVX-512,
# so its kernels are built only where the machine that builds and tests the library has it; elsewhere they
# are left out, and a processor with AVX-512 takes the AVX2 kernels.
set(QZ_AVX512 OFF)
if(EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo QZ_CPU_FLAGS REGEX "^flags" LIMIT_COUNT 1)
  if(QZ_CPU_FLAGS MATCHES " avx512f( |$)" AND QZ_CPU_FLAGS MATCHES " avx512bw( |$)" AND
     QZ_CPU_FLAGS MATCHES " avx512dq( |$)" AND QZ_CPU_FLAGS MATCHES " avx512vl( |$)")
    set(QZ_AVX512 ON)
  endif()
endif()
message(STATUS "AVX-512 kernels: ${QZ_AVX512}")
set(QZ_DISABLED_TARGETS "HWY_AVX3_DL")
if(NOT QZ_AVX512)
  set(QZ_DISABLED_TARGETS "(HWY_AVX3|HWY_AVX3_DL)")
endif()
set_property(TARGET PkgConfig::Highway APPEND PROPERTY
  INTERFACE_COMPILE_DEFINITIONS "HWY_DISABLED_TARGETS=${QZ_DISABLED_TARGETS}")

# Debian ships OpenCV's own package file only with all of OpenCV; we need three of its modules.
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc imgcodecs)
  find_library(OpenCV_${module}_LIBRARY opencv_${module} REQUIRED)
  add_library(OpenCV::${module} UNKNOWN IMPORTED)
  set_target_properties(OpenCV::${module} PROPERTIES
    IMPORTED_LOCATION ${OpenCV_${module}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${OpenCV_INCLUDE_DIR})
endforeach()
