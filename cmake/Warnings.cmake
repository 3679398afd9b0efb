# mavon_warnings: an interface target every project target links to get the warning set.
add_library(mavon_warnings INTERFACE)
target_compile_options(mavon_warnings INTERFACE -Wall -Wextra)
if(MAVON_WERROR)
    target_compile_options(mavon_warnings INTERFACE -Werror)
endif()
