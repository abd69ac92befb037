// Prints every record of the web index, sorted: path, path below web/, size,
// media type, encoding, date and the bytes, so that a test sees what the
// build embedded.
#include "pch.h"

#include <cstdio>
#include <string>

int main() {
    ko_res::sort_all();
    std::printf("%zu files\n", ko_res::web::all_length);
    for (size_t i = 0; i < ko_res::web::all_length; ++i) {
        const ko_resource* r = ko_res::web::all[i];
        std::string bytes;
        for (uint32_t j = 0; j < r->size; ++j) {
            char c = r->data[j];
            if (c == '\n')
                bytes += "\\n";
            else
                bytes += c;
        }
        std::printf("%s %s %u %s %d %s |%s|\n", r->path_a, r->path_top_a, r->size,
                    ko_res_media_type(*r), static_cast<int>(r->encoding), r->date, bytes.c_str());
    }
    return 0;
}
