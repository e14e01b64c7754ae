# The program is built hardened as the distribution builds its own: the stack protector (strong),
# _FORTIFY_SOURCE on optimised builds, a position-independent executable, full RELRO with
# immediate binding, and the control-flow protection where the compiler has it. A packager's own
# flags win: whatever CMAKE_CXX_FLAGS or CMAKE_EXE_LINKER_FLAGS already say about one of these
# (as the Debian package's flags from dpkg-buildflags do) is left as given, and that item is not
# added again; the build type None (Debian's) leaves all of it to the packager. The sanitizer and
# fuzz builds are left alone (their own instrumentation). AEROCALC_HARDENING=OFF builds without
# any of it. The WebAssembly build has none of these to take (no native stack or ELF program:
# its memory safety is the module's own).
option(AEROCALC_HARDENING "Build hardened: stack protector, _FORTIFY_SOURCE, PIE, full RELRO, CET" ON)

if(AEROCALC_HARDENING AND NOT AEROCALC_SANITIZE AND NOT AEROCALC_FUZZ AND NOT EMSCRIPTEN
   AND NOT CMAKE_BUILD_TYPE STREQUAL "None")
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" aerocalc_build_type)
  set(aerocalc_given_compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${aerocalc_build_type}}")
  set(aerocalc_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${aerocalc_build_type}}")

  if(NOT aerocalc_given_compile MATCHES "-f(no-)?stack-protector")
    check_cxx_compiler_flag(-fstack-protector-strong AEROCALC_HAS_STACK_PROTECTOR_STRONG)
    if(AEROCALC_HAS_STACK_PROTECTOR_STRONG)
      target_compile_options(aerocalc_options INTERFACE -fstack-protector-strong)
    endif()
  endif()

  # Level 3 where the C library and the compiler have it (glibc 2.34 with GCC 12 or clang 16 on),
  # else 2; only where the code is optimised, since the checks need the optimiser. A compiler
  # that defines it itself has its definition replaced, not repeated.
  if(NOT aerocalc_given_compile MATCHES "_FORTIFY_SOURCE")
    check_cxx_source_compiles("#include <features.h>
#if !__GLIBC_PREREQ(2, 34) || !(defined(__clang__) ? __clang_major__ >= 16 : __GNUC__ >= 12)
#error no level 3
#endif
int main() { return 0; }" AEROCALC_HAS_FORTIFY_3)
    if(AEROCALC_HAS_FORTIFY_3)
      set(aerocalc_fortify 3)
    else()
      set(aerocalc_fortify 2)
    endif()
    target_compile_options(aerocalc_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${aerocalc_fortify}>)
  endif()

  if(NOT aerocalc_given_compile MATCHES "-f(no-)?cf-protection")
    check_cxx_compiler_flag(-fcf-protection AEROCALC_HAS_CF_PROTECTION)
    if(AEROCALC_HAS_CF_PROTECTION)
      target_compile_options(aerocalc_options INTERFACE -fcf-protection)
    endif()
  endif()

  # A static program (the cross builds) is no position-independent executable and binds nothing
  # at run time.
  if(NOT aerocalc_given_link MATCHES "(^| )-static( |$)")
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    if(NOT aerocalc_given_link MATCHES "-z,?relro")
      target_link_options(aerocalc_options INTERFACE LINKER:-z,relro)
    endif()
    if(NOT aerocalc_given_link MATCHES "-z,?now")
      target_link_options(aerocalc_options INTERFACE LINKER:-z,now)
    endif()
  endif()
endif()
