# Every target of the project builds warning-free; warnings are errors.
add_library(nerit_warnings INTERFACE)
target_compile_options(nerit_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wconversion -Wcast-qual
    -Wimplicit-fallthrough -Wformat=2)
