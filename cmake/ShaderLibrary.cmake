# A shader library as the renderer loads it: hidden by default, exporting only what its sources
# mark, never linking a renderer symbol, binding its own calls to itself.
function(add_shader_library name generation)
    add_library(${name} SHARED ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include
                                               ${PROJECT_SOURCE_DIR}/include/${generation})
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic-functions)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
endfunction()

# Code written once and compiled per generation: an object library against that generation.
function(add_generation_objects name generation)
    add_library(${name} OBJECT ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include
                                              ${PROJECT_SOURCE_DIR}/include/${generation})
endfunction()
