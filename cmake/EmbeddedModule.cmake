# Shared objects that a program carries inside its own file and loads on first
# use (src/platform/embedded_module.h): the libraries only some runs need are
# linked into a module, not into the program.
#   mv_embedded_module(<name> INTO <target> SOURCES <sources...>
#                      [USES <targets...>] [LIBS <libraries...>])
# The sources are compiled once, position-independent, with the headers and
# definitions of USES and LIBS; the module links only LIBS: calls into USES
# reach the program's own copy through the symbols the program exports
# (ENABLE_EXPORTS, or a dynamic list of our own namespace, on every executable
# that ends up loading the module). The module's bytes are assembled into
# <target> between the symbols
# mv_module_<name>_begin and mv_module_<name>_end. The objects are also
# mv_module_<name>_objects, for a static library of the same code for tests.
function(mv_embedded_module name)
  cmake_parse_arguments(ARG "" "INTO" "SOURCES;USES;LIBS" ${ARGN})
  set(objects mv_module_${name}_objects)
  add_library(${objects} OBJECT ${ARG_SOURCES})
  set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${objects} PRIVATE ${MV_WARNINGS})
  target_link_libraries(${objects} PRIVATE ${ARG_USES} ${ARG_LIBS})
  mv_batched(${objects})

  set(dir ${CMAKE_BINARY_DIR}/modules)
  add_library(mv_module_${name} MODULE $<TARGET_OBJECTS:${objects}>)
  set_target_properties(mv_module_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${dir})
  target_link_libraries(mv_module_${name} PRIVATE ${ARG_LIBS})

  # Assembled by the compiler directly rather than through the compiler cache,
  # which cannot see that the included file changed.
  set(module_file ${dir}/${name}.so)
  set(asm ${dir}/${name}_bytes.S)
  set(object ${dir}/${name}_bytes.o)
  file(WRITE ${asm}.in "\t.section .rodata\n\t.balign 64\n\t.global mv_module_${name}_begin\n"
    "mv_module_${name}_begin:\n\t.incbin \"${module_file}\"\n\t.global mv_module_${name}_end\n"
    "mv_module_${name}_end:\n\t.section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${asm}.in ${asm} COPYONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_C_COMPILER} -c ${asm} -o ${object}
    DEPENDS ${asm} mv_module_${name} ${module_file}
    COMMENT "Carrying the ${name} module" VERBATIM)
  target_sources(${ARG_INTO} PRIVATE ${object})
endfunction()
