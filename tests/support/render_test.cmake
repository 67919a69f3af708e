# add_render_test(NAME FOLDER [FRAME n] [OPTIONS render options...])
# An end-to-end picture test: FOLDER/<folder name>.json is rendered with the render command and
# compared with FOLDER/<folder name>.reference.png through idiff, with the idiff options in
# FOLDER/tolerance (e.g. "-fail 0.004 -failpercent 0.2"). Libraries come from the build tree's lib
# folder. A reference is made by rendering the scene once and checking the picture by eye.
function(add_render_test name folder)
    cmake_parse_arguments(RENDER "" "FRAME" "OPTIONS" ${ARGN})
    get_filename_component(scene_name ${folder} NAME)
    foreach(file ${scene_name}.json ${scene_name}.reference.png tolerance)
        if(NOT EXISTS ${folder}/${file})
            message(FATAL_ERROR "add_render_test(${name}): ${folder} has no ${file}")
        endif()
    endforeach()
    if(NOT RENDER_FRAME)
        set(RENDER_FRAME 1)
    endif()
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/render_and_compare.sh
                     $<TARGET_FILE:render> ${folder} ${RENDER_FRAME} ${RENDER_OPTIONS})
endfunction()
