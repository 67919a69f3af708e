# Fails when two of the project's headers share a file name, since then which one a source gets
# depends on the order of its include folders. The two interface generations are the exception:
# include/older/ and include/newer/ name the same headers on purpose, and a target sees only one.
# Run as: cmake -DROOT=<source folder> -P unique_header_names.cmake
file(GLOB_RECURSE headers RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.hpp)
set(clashes "")
foreach(header ${headers})
    if(header MATCHES "^(build[^/]*|out|\\.git)/" OR header MATCHES "^include/(older|newer)/")
        continue()
    endif()
    get_filename_component(name ${header} NAME)
    string(MAKE_C_IDENTIFIER ${name} key)
    if(DEFINED first_${key})
        list(APPEND clashes "${name}: ${first_${key}} and ${header}")
    else()
        set(first_${key} ${header})
    endif()
endforeach()
if(clashes)
    list(JOIN clashes "\n  " listed)
    message(FATAL_ERROR "Header names used twice:\n  ${listed}")
endif()
