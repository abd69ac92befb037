// detect_content_type and find_extension on arbitrary names: the result
// against a linear search of the extension table, the name lowered in place
// for 'A' to 'Z' only, and the binary search against the same linear one.
#include "codegen/content_type.h"
#include "common.h"

namespace {

using codegen::content_type_count;
using codegen::extension_count;
using codegen::extension_list;
using codegen::extension_types;

// Types no extension maps to: never a result.
constexpr int unreachable_types[] = {0, 21, 39, 50, 86, 93};

int linear_find(const char* key) {
    for (int i = 0; i < extension_count; ++i)
        if (std::strcmp(key, extension_list[i]) == 0) return i;
    return -1;
}

bool is_result(int type) {
    if (type < 0 || type >= content_type_count) return false;
    for (int t : unreachable_types)
        if (type == t) return false;
    return true;
}

void check_table() {
    fuzz::context() = "extension table";
    for (int i = 0; i < extension_count; ++i) {
        FUZZ_CHECK(codegen::find_extension(extension_list[i]) == i);
        FUZZ_CHECK(linear_find(extension_list[i]) == i);
        FUZZ_CHECK(is_result(extension_types[i]));
        if (i > 0) FUZZ_CHECK(std::strcmp(extension_list[i - 1], extension_list[i]) < 0);
        for (const char* p = extension_list[i]; *p; ++p)
            FUZZ_CHECK(!(*p >= 'A' && *p <= 'Z'));
    }
    // A null or an empty name is reported and is an octet stream.
    fuzz::console() = {};
    FUZZ_CHECK(codegen::detect_content_type(nullptr) == codegen::content_type_octet_stream);
    FUZZ_CHECK(!fuzz::console().out.empty());
    fuzz::console() = {};
    char empty[1] = {'\0'};
    FUZZ_CHECK(codegen::detect_content_type(empty) == codegen::content_type_octet_stream);
    FUZZ_CHECK(!fuzz::console().out.empty());
    fuzz::console() = {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::capture_console();
    check_table();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reader in(data, size);
    // The first byte chooses the shape of the name: the raw input, or the
    // input followed by '.' and a listed extension with some letters
    // raised, so that hits are as common as misses.
    const std::uint8_t shape = in.byte();
    std::string name(reinterpret_cast<const char*>(in.here()), in.left());
    if (shape & 1) {
        const std::uint32_t choice = in.u32();
        std::string ext = extension_list[choice % extension_count];
        for (std::size_t i = 0; i < ext.size(); ++i)
            if ((choice >> (8 + i)) & 1 && ext[i] >= 'a' && ext[i] <= 'z') ext[i] -= 0x20;
        name = name.substr(0, name.find('\0')) + "." + ext;
    }

    fuzz::guarded<char> buffer(name.size() + 1);
    std::memcpy(buffer.data(), name.data(), name.size());
    buffer[name.size()] = '\0';
    const std::size_t len = std::strlen(buffer.data());
    fuzz::context() = "detect_content_type(" + fuzz::quoted(name.data(), len) + ")";

    // The reference: lower 'A' to 'Z', take what follows the last '.' (the
    // whole name without one), and search the table from the front.
    std::string lowered = name.substr(0, len);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    const std::size_t dot = lowered.rfind('.');
    const std::string key = dot == std::string::npos ? lowered : lowered.substr(dot + 1);
    const int position = linear_find(key.c_str());
    const int expected = len == 0       ? codegen::content_type_octet_stream
                         : position < 0 ? codegen::content_type_octet_stream
                                        : extension_types[position];

    fuzz::console() = {};
    const int type = codegen::detect_content_type(buffer.data());
    FUZZ_CHECK(is_result(type));
    FUZZ_CHECK(type == expected);
    // Only the empty name is worth a message.
    FUZZ_CHECK(fuzz::console().out.empty() == (len != 0));

    // Lowered in place, 'A' to 'Z' only; nothing past the terminator moves.
    FUZZ_CHECK(std::memcmp(buffer.data(), lowered.data(), len) == 0);
    FUZZ_CHECK(std::memcmp(buffer.data() + len, name.data() + len, name.size() - len) == 0);
    FUZZ_CHECK(buffer[name.size()] == '\0');
    FUZZ_CHECK(buffer.guard_intact());

    // The binary search agrees with the linear one, for the key and for
    // the unlowered input as a key.
    FUZZ_CHECK(codegen::find_extension(key.c_str()) == position);
    const std::string raw = name.substr(0, len);
    fuzz::context() = "find_extension(" + fuzz::quoted(raw) + ")";
    FUZZ_CHECK(codegen::find_extension(raw.c_str()) == linear_find(raw.c_str()));
    return 0;
}
