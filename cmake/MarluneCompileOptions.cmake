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

if(MARLUNE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# A fuzz build carries coverage and the sanitizers on everything it compiles, so the code under test
# guides the fuzzer and any fault in it stops the run. Coroutine frames fail clang 14's function check.
if(MARLUNE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Rebuilds are cheaper through ccache where it is installed; it is never required.
option(MARLUNE_CCACHE "Compile through ccache when it is installed" ON)
if(MARLUNE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(MARLUNE_CCACHE_PROGRAM ccache)
    if(MARLUNE_CCACHE_PROGRAM)
        # ccache caches files built with a precompiled header only when told that the header's
        # macros and time stamps are checked by the compiler itself.
        set(launcher ${CMAKE_COMMAND} -E env
            "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
            ${MARLUNE_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    endif()
endif()

# What ships (targets with MARLUNE_SHIPS set) is linked by ld.bfd for its start-up (below). Everything
# else, the test and benchmark programs above all, each of which pulls in most of the app's static
# libraries, is linked by mold where it is installed: several times faster. mold 1.10 packs relative
# relocations without the glibc version tag that lets the loader read them, so only ld.bfd packs them.
include(CheckLinkerFlag)
find_program(MARLUNE_MOLD_PROGRAM mold)
if(MARLUNE_MOLD_PROGRAM)
    check_linker_flag(CXX -fuse-ld=mold MARLUNE_LINKER_MOLD)
endif()
set(ships "$<BOOL:$<TARGET_PROPERTY:MARLUNE_SHIPS>>")
if(MARLUNE_LINKER_MOLD)
    target_link_options(marlune_options INTERFACE "$<$<NOT:${ships}>:-fuse-ld=mold>")
endif()

# Start-up pays for what the dynamic loader does: -O1 tunes the symbol tables, --as-needed drops
# libraries nothing references, and packed relative relocations (where the linker offers them) make
# the table the loader walks a fraction of its size.
target_link_options(marlune_options INTERFACE -Wl,-O1 -Wl,--as-needed)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" MARLUNE_LINKER_PACKS_RELOCATIONS)
if(MARLUNE_LINKER_PACKS_RELOCATIONS)
    target_link_options(marlune_options INTERFACE "$<${ships}:-Wl,-z,pack-relative-relocs>")
endif()

# Sets <out> to the targets the given folders (below the current source folder) define; a folder
# that is not in the tree yet is skipped.
function(marlune_folder_targets out)
    set(found)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
            list(APPEND found ${targets})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
