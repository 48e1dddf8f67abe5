# Run by `cmake --install`: writes the desktop launcher for the program installed in
# CMAKE_INSTALL_PREFIX, beside the program and into the user's applications menu
# ($XDG_DATA_HOME/applications, by default ~/.local/share/applications).
# BRENVIK_DESKTOP_TEMPLATE names the launcher's template.

# A path as a desktop entry's value: as one quoted argument of Exec, or as a plain string.
function(desktop_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
function(desktop_argument out value)
    foreach(c "\\" "\"" "`" "$")
        string(REPLACE "${c}" "\\${c}" value "${value}")
    endforeach()
    string(REPLACE "%" "%%" value "${value}")
    desktop_string(value "\"${value}\"")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
desktop_argument(BRENVIK_EXEC "${CMAKE_INSTALL_PREFIX}/brenvik")
desktop_string(BRENVIK_TRY_EXEC "${CMAKE_INSTALL_PREFIX}/brenvik")
desktop_string(BRENVIK_DIR "${CMAKE_INSTALL_PREFIX}")
desktop_string(BRENVIK_ICON "${CMAKE_INSTALL_PREFIX}/brenvik.png")
configure_file("${BRENVIK_DESKTOP_TEMPLATE}" "${dir}/brenvik.desktop" @ONLY)
message(STATUS "Installing: ${dir}/brenvik.desktop")

if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
    set(menu "$ENV{XDG_DATA_HOME}/applications")
else()
    set(menu "$ENV{HOME}/.local/share/applications")
endif()
file(MAKE_DIRECTORY "$ENV{DESTDIR}${menu}")
configure_file("${BRENVIK_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${menu}/brenvik.desktop" @ONLY)
message(STATUS "Installing: $ENV{DESTDIR}${menu}/brenvik.desktop")
