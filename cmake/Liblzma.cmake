# The target liblzma::liblzma: the LZMA2 codec of solid packages.
#
# Native builds use Debian's liblzma-dev. Windows builds compile the same version from Debian's
# xz-utils source package with the mingw-w64 compiler (scripts/liblzma-mingw) when the tree is
# configured.
if(TARGET liblzma::liblzma)
  return()
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(STP_LIBLZMA_MINGW_DIR ${CMAKE_BINARY_DIR}/liblzma-mingw CACHE PATH
      "Where scripts/liblzma-mingw puts liblzma for Windows")
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/liblzma-mingw ${STP_LIBLZMA_MINGW_DIR}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scripts/liblzma-mingw failed (${rc}); run scripts/deps first")
  endif()
  set(LIBLZMA_INCLUDE_DIR ${STP_LIBLZMA_MINGW_DIR}/include)
  set(LIBLZMA_LIBRARY ${STP_LIBLZMA_MINGW_DIR}/lib/liblzma.a)
  # A static liblzma: its header must not declare the functions as imported from a DLL.
  set(LIBLZMA_DEFINITIONS LZMA_API_STATIC)
else()
  find_path(LIBLZMA_INCLUDE_DIR lzma.h REQUIRED)
  find_library(LIBLZMA_LIBRARY NAMES lzma REQUIRED)
  set(LIBLZMA_DEFINITIONS "")
endif()

add_library(liblzma::liblzma UNKNOWN IMPORTED)
set_target_properties(liblzma::liblzma PROPERTIES
  IMPORTED_LOCATION ${LIBLZMA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIBLZMA_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS "${LIBLZMA_DEFINITIONS}")
