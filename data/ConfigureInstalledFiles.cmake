# Run by `cmake --install` (see CMakeLists.txt): writes the entries that name the
# installed programs, for the prefix of this install, into PVL_OUTPUT.

# A folder of the install: relative ones lie under the prefix.
function(pvl_full_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# A program as the first argument of a desktop entry's Exec key, as the program writes
# it: as it stands unless it holds a reserved character, else in double quotes with " `
# $ \ escaped, the whole value's backslashes escaped again and % doubled.
function(pvl_desktop_exec out path)
  if(NOT path MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`=%]")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  set(quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

pvl_full_dir(pvl_bindir "${PVL_BINDIR}")
pvl_full_dir(pvl_libexecdir "${PVL_LIBEXECDIR}")
pvl_desktop_exec(PVL_PROGRAM_EXEC "${pvl_bindir}/pivolan")
# The session bus reads Exec lines with the shell's quoting: in single quotes, a single
# quote inside as '\''.
set(PVL_RUNNER_EXEC "${pvl_libexecdir}/pivolan/pivolan-script-runner")
string(REPLACE "'" "'\\''" PVL_RUNNER_EXEC "${PVL_RUNNER_EXEC}")
set(PVL_RUNNER_EXEC "'${PVL_RUNNER_EXEC}'")

configure_file("${PVL_TEMPLATES}/com.diduzuro.Pivolan.desktop.in" "${PVL_OUTPUT}/com.diduzuro.Pivolan.desktop" @ONLY)
configure_file("${PVL_TEMPLATES}/autostart.desktop.in" "${PVL_OUTPUT}/autostart/com.diduzuro.Pivolan.desktop" @ONLY)
foreach(PVL_SERVICE com.diduzuro.PivolanScriptRunner com.diduzuro.PivolanAppleScriptRunner
        com.diduzuro.PivolanShellScriptRunner)
  configure_file("${PVL_TEMPLATES}/runner.service.in" "${PVL_OUTPUT}/${PVL_SERVICE}.service" @ONLY)
endforeach()
