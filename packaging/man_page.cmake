# Writes a man page for PROGRAM from its own --help and --version (help2man, HELP2MAN) to OUTPUT,
# compressed as Debian keeps man pages. NAME is the page's one-line summary. For each word of
# COMMANDS (a ;-list) the help of "PROGRAM WORD --help" becomes a part of the page's COMMANDS
# section, so a program with subcommands documents each of them.
set(include "${OUTPUT}.h2m")
set(include_option "")
set(text "")
if(COMMANDS)
  set(include_option "--include=${include}")
  string(APPEND text "[COMMANDS]\n")
  foreach(command IN LISTS COMMANDS)
    execute_process(COMMAND "${PROGRAM}" ${command} --help
                    OUTPUT_VARIABLE help RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
    endif()
    # Plain text in roff: backslashes escaped, a line that starts with a dot or quote kept as text.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS \"${command}\"\n.nf\n${help}\n.fi\n")
  endforeach()
endif()
if(COMMANDS)
  file(WRITE "${include}" "${text}")
endif()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
get_filename_component(page "${OUTPUT}" NAME_WLE)
set(plain "${folder}/${page}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr "--name=${NAME}" ${include_option}
          "--output=${plain}" "${PROGRAM}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man could not write the man page of ${PROGRAM}")
endif()
# -n: no name or time stamp inside, so the same sources give the same package.
execute_process(COMMAND gzip -n -9 -f "${plain}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
file(RENAME "${plain}.gz" "${OUTPUT}")
file(REMOVE "${include}")
