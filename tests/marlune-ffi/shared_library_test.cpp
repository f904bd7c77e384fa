// libmarlune.so as a program outside the project loads it: its dynamic symbol table defines exactly
// the two entry points, and they answer through dlopen/dlsym.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names of the global and weak symbols the library defines in its dynamic symbol table (what a
// program linking it or calling dlsym can reach).
std::set<std::string> exportedSymbols(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64)
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto section = [&](std::size_t index) {
        Elf64_Shdr out{};
        const std::size_t at = header.e_shoff + index * header.e_shentsize;
        if (index < header.e_shnum && at + sizeof out <= bytes.size())
            std::memcpy(&out, bytes.data() + at, sizeof out);
        return out;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym)) continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t at = symbols.sh_offset + sizeof(Elf64_Sym); // entry 0 is the null symbol
             at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size &&
             at + sizeof(Elf64_Sym) <= bytes.size();
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + at, sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL) continue;
            const std::size_t name = strings.sh_offset + symbol.st_name;
            if (name < bytes.size())
                names.insert(
                    std::string(bytes.data() + name, strnlen(bytes.data() + name, bytes.size() - name)));
        }
    }
    return names;
}

} // namespace

TEST(SharedLibrary, ExportsOnlyTheTwoEntryPoints) {
    const std::set<std::string> expected{"marlune_dispatch", "marlune_free_string"};
    EXPECT_EQ(exportedSymbols(MARLUNE_SHARED_LIBRARY), expected);
}

TEST(SharedLibrary, EntryPointsAnswerWhenLoadedAtRunTime) {
    void *library = dlopen(MARLUNE_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Dispatch = char *(*)(const char *, const char *, int32_t *);
    using Free = void (*)(char *);
    const auto dispatch = reinterpret_cast<Dispatch>(dlsym(library, "marlune_dispatch"));
    const auto release = reinterpret_cast<Free>(dlsym(library, "marlune_free_string"));
    ASSERT_NE(dispatch, nullptr);
    ASSERT_NE(release, nullptr);

    struct Case {
        const char *method;
        const char *params;
        int32_t code;
        std::string answer;
    };
    const Case cases[] = {
        {"channel.xmSlug", R"(["Billboard 2025 #1s"])", 0, R"("billboard20251s")"},
        {"no.such", "{}", -32601,
         R"({"message":"no such method: no.such","code":-32601,"variant":"MethodNotFound"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        int32_t code = 1;
        char *answer = dispatch(c.method, c.params, &code);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::string(answer), c.answer);
        release(answer);
    }
    dlclose(library);
}
