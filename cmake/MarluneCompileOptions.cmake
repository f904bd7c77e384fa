# One INTERFACE target carries our warnings and defines; every target of ours links it.
add_library(marlune_options INTERFACE)
add_library(Marlune::Options ALIAS marlune_options)
target_compile_options(marlune_options INTERFACE -Wall -Wextra)
target_compile_definitions(marlune_options INTERFACE
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER)

if(MARLUNE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# A fuzz build carries coverage and the sanitizers on everything it compiles, so the code under test
# guides the fuzzer and any fault in it stops the run. Coroutine frames fail clang 14's function check.
if(MARLUNE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
