# Runs GENERATOR [KIND] WORK and fails unless WORK shows the same pixels as EXPECTED (a picture)
# or, with TEXT set, holds the same bytes.
execute_process(COMMAND ${GENERATOR} ${KIND} ${WORK} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed (${made})")
endif()
if(TEXT)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${WORK}
                    RESULT_VARIABLE same)
    set(log "the files differ")
else()
    execute_process(COMMAND idiff -fail 0 ${EXPECTED} ${WORK} RESULT_VARIABLE same
                    OUTPUT_VARIABLE log)
endif()
if(NOT same EQUAL 0)
    message(FATAL_ERROR "${EXPECTED} is not what ${GENERATOR} makes:\n${log}")
endif()
