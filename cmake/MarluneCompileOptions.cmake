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

# Start-up pays for what the dynamic loader does: -O1 tunes the symbol tables, --as-needed drops
# libraries nothing references, and packed relative relocations (where the linker offers them) make
# the table the loader walks a fraction of its size.
include(CheckLinkerFlag)
target_link_options(marlune_options INTERFACE -Wl,-O1 -Wl,--as-needed)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" MARLUNE_LINKER_PACKS_RELOCATIONS)
if(MARLUNE_LINKER_PACKS_RELOCATIONS)
    target_link_options(marlune_options INTERFACE -Wl,-z,pack-relative-relocs)
endif()
