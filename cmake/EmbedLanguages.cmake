# stp_embed_languages(OUTPUT FUNCTION HEADER TAG...): writes a C++ source that defines FUNCTION
# (declared `std::span<const params::LanguageFile> FUNCTION()` in HEADER) returning the files
# languages/TAG.txt, each as it is. An edited file configures the tree again.
function(stp_embed_languages output function header)
  set(rows "")
  foreach(tag IN LISTS ARGN)
    set(file "${PROJECT_SOURCE_DIR}/languages/${tag}.txt")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" content)
    # The comments are for the people who translate; the programs need only the texts.
    string(REGEX REPLACE "(^|\n)#[^\n]*" "" content "${content}")
    string(APPEND rows "    {\"${tag}\", R\"texts(${content})texts\"},\n")
  endforeach()
  set(source "// Written by cmake/EmbedLanguages.cmake from languages/; edit those files instead.\n")
  string(APPEND source "#include \"${header}\"\n\n#include <span>\n\n")
  string(APPEND source "namespace {\nconst params::LanguageFile kFiles[] = {\n${rows}};\n}  // namespace\n\n")
  string(APPEND source "${function}() { return kFiles; }\n")
  file(WRITE "${output}.new" "${source}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()
