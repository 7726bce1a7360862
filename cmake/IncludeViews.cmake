get_filename_component(KELVORA_VIEW_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Headers are included by their path from the project root ("core/io/X.h"),
# but no library sees the whole root: each gets an include folder of its own
# in the build tree that holds a link to its own source folder only, and sees
# the folders of the layers below it through the libraries it links. An
# include that goes the wrong way (core/io reaching into core/locked) then
# fails to compile instead of quietly knotting the layers together.
function(kelvora_include_view out folder)
  set(view ${CMAKE_BINARY_DIR}/include-views/${folder})
  if(NOT IS_SYMLINK ${view}/${folder})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${KELVORA_VIEW_ROOT}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# A program built from source lists rather than libraries (the self-unlocking
# stubs) names the folders it may include.
function(kelvora_see_folders target)
  foreach(folder IN LISTS ARGN)
    kelvora_include_view(view ${folder})
    target_include_directories(${target} PRIVATE ${view})
  endforeach()
endfunction()

