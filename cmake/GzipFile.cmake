# Compresses one file with gzip, as installed man pages are:
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P GzipFile.cmake
cmake_minimum_required(VERSION 3.25)
file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS "${INPUT}" FORMAT raw COMPRESSION GZip
     COMPRESSION_LEVEL 9)
