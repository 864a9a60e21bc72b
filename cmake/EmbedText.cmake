# Fixed documents the program carries (the workflow script contracts) live as
# data files beside their subsystem and are compiled in as text: a function
# returning the file's exact contents as a std::string_view.
#   mv_embed_text(<target> <file under the source dir> <namespace> <function>)
# The function must be declared in a header of the target. Editing the file
# reconfigures and rebuilds only the generated source.
function(mv_embed_text target file namespace function)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  file(READ ${source} MV_EMBED_TEXT)
  if(MV_EMBED_TEXT MATCHES "\\)embedded\"")
    message(FATAL_ERROR "${file} contains the raw string delimiter )embedded\"")
  endif()
  set(MV_EMBED_SOURCE ${file})
  set(MV_EMBED_NAMESPACE ${namespace})
  set(MV_EMBED_FUNCTION ${function})
  string(MAKE_C_IDENTIFIER ${file} generated_name)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/embedded/${generated_name}.cpp)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/embedded_text.cpp.in ${generated} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  target_sources(${target} PRIVATE ${generated})
endfunction()
