# One interface target carries the compiler options every target of ours uses.
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion
  $<$<BOOL:${ORVANE_WERROR}>:-Werror>)
