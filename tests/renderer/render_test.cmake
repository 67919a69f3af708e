# add_render_test(NAME SCENE REFERENCE [FRAME n] [TOLERANCE t] [OPTIONS render options...])
# A test that renders SCENE with the render command and compares the picture with REFERENCE
# (idiff, largest channel difference TOLERANCE, default 0.004). Libraries come from the build
# tree's lib folder.
function(add_render_test name scene reference)
    cmake_parse_arguments(RENDER "" "FRAME;TOLERANCE" "OPTIONS" ${ARGN})
    if(NOT RENDER_FRAME)
        set(RENDER_FRAME 1)
    endif()
    if(NOT DEFINED RENDER_TOLERANCE)
        set(RENDER_TOLERANCE 0.004)
    endif()
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/renderer/render_and_compare.sh
                     $<TARGET_FILE:render> ${scene} ${reference} ${RENDER_FRAME}
                     ${RENDER_TOLERANCE} ${RENDER_OPTIONS})
endfunction()
