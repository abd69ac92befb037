# Compresses one file with gzip, as installed documentation is:
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P GzipFile.cmake
# gzip -n leaves the file's name and time out of the header, so every build
# writes the same bytes. The output appears whole or not at all.
cmake_minimum_required(VERSION 3.25)
set(partial "${OUTPUT}.partial")
find_program(gzip_program gzip)
if(gzip_program)
  execute_process(COMMAND "${gzip_program}" -n -9 -c "${INPUT}" OUTPUT_FILE "${partial}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "gzip could not compress ${INPUT}: ${result}")
  endif()
else()
  # Where there is no gzip program (Windows), CMake's own compressor makes
  # a valid file, though one that records the time it was made.
  file(ARCHIVE_CREATE OUTPUT "${partial}" PATHS "${INPUT}" FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
endif()
file(RENAME "${partial}" "${OUTPUT}")
