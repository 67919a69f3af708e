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

# A helper that several libraries carry (noise, smooth steps, colour-space conversion): one object
# library, independent of the interface generation, compiled once and linked directly into each
# library that carries it, e.g. target_link_libraries(stuffbox PRIVATE smooth_rise). Its folder
# is on the include path of what links it. A helper that reads renderer records is built per
# generation with add_generation_objects instead.
function(add_shared_helper name)
    add_library(${name} OBJECT ${ARGN})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Code in a shader's inner loop (noise, per-sample geometry): compiled at -O3 in every build but a
# debug one. Only the optimisation level changes; floating-point results stay as they are.
function(optimise_hot_code name)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
endfunction()
