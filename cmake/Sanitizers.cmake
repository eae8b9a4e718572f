# Applies NERIT_SANITIZE to everything built in this tree, and libFuzzer's instrumentation
# (with ASan and UBSan) in a fuzzing tree.
if(NERIT_SANITIZE)
    add_compile_options(-fsanitize=${NERIT_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${NERIT_SANITIZE})
endif()

if(NERIT_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "Fuzzing needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
