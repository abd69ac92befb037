// Links against a generated pair and proves, record by record, that it holds
// what the files on disk hold. Run in the directory the tool ran in, with
// manifest.txt listing one expected record a line:
//   <content type index> <root offset> <path as recorded, UTF-8>
// or a path whose records are passed over, found or not:
//   ? <path as recorded, UTF-8>
// A path in double quotes holds C escapes (\\, \", \n, \r): a name with a
// line break is written that way.
// indexes.inc names the generated indexes (the root `all` first).
// Built with -DCHECK_BIG_ENDIAN for output made with -b, and with -DCHECK_KIT
// against vorlen's kit, whose lookups are then proven on every index.
#include "pch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// Defined in the generated source. The kit declares it; a project with
// declarations of its own may not.
namespace ko_res {
void sort_all();
}

struct index_ref {
    const ko_resource* const* all;
    size_t length;
    const char* name;
};
#include "indexes.inc"

namespace {

int errors = 0;

void fail(const std::string& path, const std::string& what) {
    if (++errors <= 50) std::printf("%s: %s\n", path.c_str(), what.c_str());
}

std::string latin1_to_utf8(const char* s) {
    std::string out;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string http_date(time_t t) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

struct expected {
    int content_type;
    unsigned root_offset;
    int count = 0; // manifest lines naming the path: a file given twice is embedded twice
    int seen = 0;
    bool proven = true; // false: the records of the path are not compared
};

std::string unquoted(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 2 < text.size()) {
            c = text[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        out += c;
    }
    return out;
}

void check_record(const ko_resource* r, std::map<std::string, expected>& manifest) {
    std::string path = r->path_a ? latin1_to_utf8(r->path_a) : "(null path)";
    auto it = manifest.find(path);
    if (it == manifest.end()) return fail(path, "not in the manifest");
    ++it->second.seen;
    if (!it->second.proven) return;
    if (r->path_root_a[0] != '/') fail(path, "path_root_a does not begin with /");
    if (r->path_a != r->path_root_a + 1) fail(path, "path_a is not path_root_a + 1");
    if (r->path_top_a != r->path_a + it->second.root_offset) fail(path, "wrong root offset");
    size_t name_at = 0;
    for (size_t i = 0; r->path_a[i]; ++i)
        if (r->path_a[i] == '/' || r->path_a[i] == '\\') name_at = i + 1;
    if (r->file_a != r->path_a + name_at) fail(path, "file name pointer");
    for (size_t i = 0;; ++i) {
        unsigned char c = static_cast<unsigned char>(r->file_a[i]);
        if (static_cast<unsigned>(r->name[i]) != c) {
            fail(path, "wide name differs from the file name");
            break;
        }
        if (c == 0) break;
    }
    if (r->content_type != it->second.content_type) fail(path, "content type");

    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path, "cannot open the file to compare");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (r->size != bytes.size())
        return fail(path, "size " + std::to_string(r->size) + " instead of " +
                              std::to_string(bytes.size()));
    size_t words = (bytes.size() + 7) / 8;
    std::string data(words * 8, '\0');
    std::memcpy(&data[0], r->data, words * 8);
#ifdef CHECK_BIG_ENDIAN
    // Values written big-endian: each word holds the bytes in reverse here.
    for (size_t w = 0; w < words; ++w)
        std::reverse(data.begin() + w * 8, data.begin() + w * 8 + 8);
#endif
    if (data.compare(0, bytes.size(), bytes) != 0) fail(path, "bytes differ");
    for (size_t i = bytes.size(); i < data.size(); ++i)
        if (data[i] != 0) fail(path, "padding is not zero");

    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    int enc = TXT_ENCODING_ANSI;
    unsigned bom = 0;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        enc = TXT_ENCODING_UTF8, bom = 3;
    else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        enc = TXT_ENCODING_UTF16LE, bom = 2;
    else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        enc = TXT_ENCODING_UTF16BE, bom = 2;
    if (r->encoding != enc) fail(path, "encoding");
    if (r->text != r->data + bom) fail(path, "text pointer");
    if (r->text_size != n - bom) fail(path, "text size");
    if (r->text_units != (n - bom) / 2) fail(path, "text units");

    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(path, "cannot stat");
    std::string date = http_date(st.st_mtime);
    std::string lower = date;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (date != r->date) fail(path, std::string("date ") + r->date + " instead of " + date);
    if (lower != r->date_lower) fail(path, "lower-case date");
}

} // namespace

int main() {
    std::map<std::string, expected> manifest;
    std::ifstream list("manifest.txt");
    std::string line;
    size_t lines = 0;
    while (std::getline(list, line)) {
        if (line.empty()) continue;
        if (line.size() > 2 && line[0] == '?' && line[1] == ' ') {
            manifest[unquoted(line.substr(2))].proven = false;
            continue;
        }
        std::istringstream ls(line);
        expected e;
        ls >> e.content_type >> e.root_offset;
        std::string path;
        ls.get();
        std::getline(ls, path);
        path = unquoted(path);
        e.count = manifest[path].count + 1;
        manifest[path] = e;
        ++lines;
    }
    ko_res::sort_all();
    size_t records = 0;
    for (const index_ref& ix : indexes) {
        for (size_t i = 0; i < ix.length; ++i) {
            const ko_resource* r = ix.all[i];
            if (!r) {
                fail(ix.name, "null entry inside the index length");
                continue;
            }
            if (i > 0 && ix.all[i - 1] && std::strcmp(ix.all[i - 1]->path_a, r->path_a) > 0)
                fail(ix.name, "index not sorted by path");
            check_record(r, manifest);
            if (!r->path_a) continue;
            auto it = manifest.find(latin1_to_utf8(r->path_a));
            if (it == manifest.end() || it->second.proven) ++records;
        }
    }
#ifdef CHECK_KIT
    // The kit's lookups find every record of every sorted index by its path,
    // and by its path below the top-level directory, and nothing else.
    for (const index_ref& ix : indexes) {
        for (size_t i = 0; i < ix.length; ++i) {
            const ko_resource* r = ix.all[i];
            if (!r) continue;
            const ko_resource* found = ko_res_find(ix.all, ix.length, r->path_a);
            if (!found || std::strcmp(found->path_a, r->path_a) != 0)
                fail(r->path_a, std::string("ko_res_find misses it in ") + ix.name);
            found = ko_res_find_top(ix.all, ix.length, r->path_top_a);
            if (!found || std::strcmp(found->path_top_a, r->path_top_a) != 0)
                fail(r->path_a, std::string("ko_res_find_top misses it in ") + ix.name);
        }
        if (ko_res_find(ix.all, ix.length, "\x01 not embedded") ||
            ko_res_find_top(ix.all, ix.length, "\x7F not embedded"))
            fail(ix.name, "a lookup finds a path that is not embedded");
    }
#endif
    for (const auto& [path, e] : manifest)
        if (e.proven && e.seen != e.count)
            fail(path, "found " + std::to_string(e.seen) + " times in the indexes, not " +
                           std::to_string(e.count));
    if (records != lines)
        fail("(all)",
             std::to_string(records) + " records for " + std::to_string(lines) + " manifest lines");
    if (errors) {
        std::printf("%d errors\n", errors);
        return 1;
    }
    std::printf("checked %zu records\n", records);
    return 0;
}
