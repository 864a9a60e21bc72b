# The layers of src/, lowest first: the one place their order is written.
# Folders on one line are peers: they may not include each other. A folder
# includes only its own headers and those of the layers below it (checked by
# cmake/CheckLayers.cmake, the test LayeringRule), and its library links the
# libraries of those layers (mv_subsystem in CMakeLists.txt). A new subsystem
# folder gets a place here; folders listed here that do not exist yet are fine.
#
# agent, turns and projects are peers: turns defines the launcher it runs a
# turn with and the shell wires the agent client in, so turns never includes
# agent.
set(MV_LAYERS
  "base"
  "records"
  "commands"
  "store member platform updater"
  "runtimes"
  "agent turns projects"
  "contracts schedule recording"
  "workflows"
  "app"
)

# Sets <out_rank> to the layer number of <folder> (0 is the lowest), or
# leaves it undefined for a folder with no layer.
function(mv_layer_rank folder out_rank)
  set(rank 0)
  foreach(layer IN LISTS MV_LAYERS)
    string(REPLACE " " ";" peers "${layer}")
    if(folder IN_LIST peers)
      set(${out_rank} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  unset(${out_rank} PARENT_SCOPE)
endfunction()

# Sets <out_folders> to every folder of the layers below <folder>'s, highest
# first.
function(mv_layers_below folder out_folders)
  mv_layer_rank(${folder} own)
  if(NOT DEFINED own)
    message(FATAL_ERROR "src/${folder}/ has no layer: add it to MV_LAYERS in cmake/Layers.cmake")
  endif()
  set(below "")
  set(rank 0)
  foreach(layer IN LISTS MV_LAYERS)
    if(NOT rank LESS own)
      break()
    endif()
    string(REPLACE " " ";" peers "${layer}")
    list(PREPEND below ${peers})
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out_folders} ${below} PARENT_SCOPE)
endfunction()
