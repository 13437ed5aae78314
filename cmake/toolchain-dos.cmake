# Cross build of QONDEL.COM for DOS (386 or later, real mode) with the
# build machine's own g++ in 16-bit mode, freestanding, with the runtime in
# platform/platform_dos.cc instead of a C library:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-dos.cmake
#   cmake --build build-dos
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
# There is nothing to link a test program against: check the compiler by
# building a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(QONDEL_DOS_DIR ${CMAKE_CURRENT_LIST_DIR}/../platform/dos)
get_filename_component(QONDEL_DOS_DIR ${QONDEL_DOS_DIR} ABSOLUTE)

# The compiler's own freestanding headers (stddef.h, stdint.h) are wanted;
# the host C library's are not: they do not fit a 16-bit program.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE QONDEL_GCC_INCLUDE
                OUTPUT_STRIP_TRAILING_WHITESPACE)

# -march=i386: the default i686 emits cmov, which DOSBox's 386 lacks.
# No PIE, PIC or CET: a .COM is loaded at a fixed offset and runs in real
# mode.  -fno-tree-loop-distribute-patterns keeps the runtime's own byte
# loops from being turned into calls to themselves.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-pie -fno-pic -fcf-protection=none \
-ffunction-sections -fdata-sections -mpreferred-stack-boundary=2 \
-fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-threadsafe-statics -fno-stack-protector -fno-tree-loop-distribute-patterns \
-nostdinc -nostdinc++ -isystem ${QONDEL_GCC_INCLUDE} -isystem ${QONDEL_DOS_DIR}/include")
# Every build type optimises for size: the file must stay within 6 KiB.
# (Set as cache entries: CMake would append -O3 to a *_INIT value.)
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_DEBUG "-Os -g" CACHE STRING "")

# com.ld lays out the .COM image and fails the link when it is too large,
# has global constructors or leaves no room for the stack.  The ELF file it
# is linked into only carries it to objcopy: it needs no build id, and its
# one segment, code and data together, is writable and executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib -static -no-pie -Wl,--gc-sections -Wl,-T,${QONDEL_DOS_DIR}/com.ld \
-Wl,-Map=qondel.map -Wl,--build-id=none -Wl,--no-warn-rwx-segments")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Marks the build as one for DOS: the root CMakeLists.txt then takes the
# DOS platform layer.
set(QONDEL_DOS_TOOLCHAIN ON)
