# Fails when a source file above platform/ includes an operating system's own
# header. Each OS concern has one interface in platform/ with one file per
# system beside it, so a second system is added there and nothing above it
# changes. Tests, benchmarks and fuzz targets may use the system directly.
#   cmake -DSOURCE_DIR=<tree> -P os_headers_stay_in_platform.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(folders app window udp serial tools)

# POSIX and Linux headers, and the Windows ones (their names in any case).
set(os_headers
  unistd.h fcntl.h termios.h termio.h poll.h signal.h netdb.h dirent.h pty.h utmp.h pwd.h grp.h
  dlfcn.h pthread.h sched.h spawn.h syslog.h ifaddrs.h mqueue.h semaphore.h
  windows.h winsock.h winsock2.h ws2tcpip.h mswsock.h winbase.h winioctl.h iphlpapi.h
  setupapi.h shlobj.h afunix.h)
set(os_folders sys netinet arpa net linux asm)

set(hits "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
    ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.c
    ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp)
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      string(TOLOWER "${header}" header)
      string(REGEX REPLACE "/.*$" "" top "${header}")
      if(header IN_LIST os_headers OR (NOT top STREQUAL header AND top IN_LIST os_folders))
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        string(STRIP "${line}" line)
        list(APPEND hits "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(hits)
  foreach(hit IN LISTS hits)
    message(NOTICE "${hit}")
  endforeach()
  list(LENGTH hits count)
  message(FATAL_ERROR "${count} include(s) of system headers above platform/: "
    "put the OS code behind an interface in platform/")
endif()
message(STATUS "no system header above platform/")
