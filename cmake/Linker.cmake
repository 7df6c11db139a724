# Links with LLVM's linker when it is there (scripts/setup installs it): on the sanitizer build's
# test programs, large with debug information, it takes about a third of the CPU time of the
# default linker and a seventh of its wall time; over some 400 programs that is a tenth of the test
# command's cost. Without it the default linker is used.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld NIVORA_HAVE_LLD)
if(NIVORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
