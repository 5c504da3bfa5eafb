# Makes one man page from a program's --help and --version with help2man, as the program
# answers installed: a link to it in a folder laid out as the install lays it out, with the
# file that tells it so, and a home written as the user writes it. The page then shows the
# default profile as ~/.config/quillmark/quillmark.ini, never a folder of the build machine.
# cmake -DPROGRAM= -DSUMMARY= -DPAGE= -DMARKER= -DHELP2MAN= -DGZIP= -P man-page.cmake
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(stage ${PAGE} DIRECTORY)
set(stage ${stage}/man-stage-${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/bin)
# A hard link, not a symbolic one: the program finds its folder from its real path.
file(CREATE_LINK ${PROGRAM} ${stage}/bin/${name} COPY_ON_ERROR)
file(WRITE ${stage}/bin/${MARKER} "")
set(ENV{HOME} "~")
unset(ENV{XDG_CONFIG_HOME})
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --name=${SUMMARY} --output=${PAGE} ${stage}/bin/${name}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GZIP} -9nf ${PAGE} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
