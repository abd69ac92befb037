#include "codegen/target_names.h"

#include <string>

#include "fileio/wide_text.h"

namespace {

// Where the last component of a path begins.
const char16_t* last_component(const char16_t* path) {
    const char16_t* last = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\') last = p + 1;
    return last;
}

// Whether two paths with the same last component lie in one directory,
// however each spells it (out.o, ./out.o, www/../out.o): the directories'
// identities are compared. Two files that do not exist yet would otherwise
// both be made and put in place under one name, the second over the first.
bool same_directory(const char16_t* x, const char16_t* y) {
    sys::file_identity ids[2] = {};
    const char16_t* paths[2] = {x, y};
    for (int i = 0; i < 2; ++i) {
        // The directory part with its last separator ("./", "/"), or ".".
        const char16_t* end = last_component(paths[i]);
        const std::u16string dir =
            end == paths[i] ? std::u16string(u".") : std::u16string(paths[i], end);
        bool is_dir = false, is_regular = false;
        if (!sys::api().get_path_identity(dir.c_str(), &ids[i], &is_dir, &is_regular) || !is_dir)
            return false;
    }
    return ids[0] == ids[1];
}

} // namespace

const char16_t* target_name(res_builder& b, const output_target& t) {
    if (t.name) return t.name;
    if (!t.extension) return b.out.target;
    char16_t* p = b.out.name_ext;
    for (const char16_t* e = t.extension; (*p++ = *e++) != 0;) {
    }
    return b.pNAME_DST;
}

void remember_output_identity(res_builder& b, sys::handle h) {
    constexpr std::uint32_t room = sizeof b.out.ids / sizeof b.out.ids[0];
    if (b.out.id_count < room && sys::api().get_file_identity(h, &b.out.ids[b.out.id_count]))
        ++b.out.id_count;
}

const char16_t* output_name(res_builder& b, const file_handle& f) {
    for (std::uint32_t i = 0; i < b.out.target_count; ++i)
        if (b.out.targets[i].file == &f) return target_name(b, b.out.targets[i]);
    const char16_t* staging = &f == &b.out.dep_phony ? u"d.tmp" : nullptr;
    for (const staging_file& s : staging_files)
        if (&(b.out.*s.file) == &f) staging = s.suffix;
    output_target named{nullptr, staging, nullptr, false, false, 0};
    return target_name(b, named);
}

// Two targets named alike. Names made from DST.cpp's stem share one
// buffer, so two of those are alike only when their extensions are; of
// any other two, at most one is made there.
bool same_target_name(res_builder& b, const output_target& x, const output_target& y) {
    if (!x.name && !y.name && x.extension && y.extension)
        return same_wide_text(x.extension, y.extension);
    const char16_t* a = target_name(b, x);
    const char16_t* c = target_name(b, y);
    if (same_wide_text(a, c)) return true;
    return same_wide_text(last_component(a), last_component(c)) && same_directory(a, c);
}
