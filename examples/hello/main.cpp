// main.cpp: prints a file of the embedded directory www (index.html unless a
// path below www is given): its path, media type, size and date, then its bytes.
#include "pch.h"

#include <cstdio>

int main(int argc, char** argv) {
    ko_res::sort_all(); // once, before the first lookup
    const char* path = argc > 1 ? argv[1] : "index.html";
    const ko_resource* r = ko_res_find_top(ko_res::www::all, ko_res::www::all_length, path);
    if (!r) {
        std::fprintf(stderr, "%s is not embedded\n", path);
        return 1;
    }
    std::printf("%s: %s, %u bytes, Last-Modified: %s\n", r->path_a, ko_res_media_type(*r),
                static_cast<unsigned>(r->size), r->date);
    std::fwrite(r->data, 1, r->size, stdout);
    return 0;
}
