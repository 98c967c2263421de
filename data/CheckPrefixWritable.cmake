# Run by `cmake --install` before it copies anything: stops with a clear message when the
# install prefix (below DESTDIR, when that is set) cannot be written.
set(pvl_target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(pvl_probe "${pvl_target}/.pivolan-install-probe")
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${pvl_target}"
  RESULT_VARIABLE pvl_made OUTPUT_QUIET ERROR_QUIET)
if(pvl_made EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${pvl_probe}"
    RESULT_VARIABLE pvl_made OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE "${pvl_probe}")
endif()
if(NOT pvl_made EQUAL 0)
  message(FATAL_ERROR
    "Cannot write to the install prefix ${pvl_target}.\n"
    "Install into a folder you may write, for example\n"
    "  cmake --install build --prefix \"$HOME/.local\"\n"
    "or run the install with the rights for that folder (sudo cmake --install build).")
endif()
