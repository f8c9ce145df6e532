// What the built libqzocore.so shows to the programs that load it, read from its ELF tables.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz {
namespace {

struct Symbol {
  std::string name;
  bool defined;
  bool exported;  // global or weak, and visible
};

// The sections of a 64-bit ELF file that these tests read.
class ElfFile {
 public:
  explicit ElfFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), {});
    const auto header = Read<Elf64_Ehdr>(0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
      throw std::runtime_error("not a 64-bit ELF file");
    for (uint16_t i = 0; i < header.e_shnum; ++i)
      sections_.push_back(Read<Elf64_Shdr>(header.e_shoff + uint64_t{i} * header.e_shentsize));
  }

  // The symbols of the dynamic table (SHT_DYNSYM) or of the full one (SHT_SYMTAB, absent if stripped).
  std::vector<Symbol> Symbols(uint32_t type) const {
    std::vector<Symbol> symbols;
    for (const Elf64_Shdr& section : sections_) {
      if (section.sh_type != type) continue;
      for (uint64_t offset = sizeof(Elf64_Sym); offset < section.sh_size; offset += sizeof(Elf64_Sym)) {
        const auto symbol = Read<Elf64_Sym>(section.sh_offset + offset);
        const int binding = ELF64_ST_BIND(symbol.st_info);
        symbols.push_back({String(section.sh_link, symbol.st_name), symbol.st_shndx != SHN_UNDEF,
                           (binding == STB_GLOBAL || binding == STB_WEAK) &&
                               ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT});
      }
    }
    return symbols;
  }

  // The strings of the dynamic section's entries with `tag` (DT_SONAME, DT_NEEDED).
  std::vector<std::string> DynamicStrings(int64_t tag) const {
    std::vector<std::string> strings;
    for (const Elf64_Shdr& section : sections_) {
      if (section.sh_type != SHT_DYNAMIC) continue;
      for (uint64_t offset = 0; offset < section.sh_size; offset += sizeof(Elf64_Dyn)) {
        const auto entry = Read<Elf64_Dyn>(section.sh_offset + offset);
        if (entry.d_tag == tag) strings.push_back(String(section.sh_link, entry.d_un.d_val));
      }
    }
    return strings;
  }

 private:
  template <class T>
  T Read(uint64_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) throw std::runtime_error("cut short");
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

  std::string String(uint32_t tableSection, uint64_t offset) const {
    const Elf64_Shdr& table = sections_.at(tableSection);
    if (offset >= table.sh_size) throw std::runtime_error("string outside its table");
    const char* start = bytes_.data() + table.sh_offset + offset;
    return std::string(start, strnlen(start, table.sh_size - offset));
  }

  std::vector<char> bytes_;
  std::vector<Elf64_Shdr> sections_;
};

bool IsIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier that ends just before `end`, blanks skipped.
std::string IdentifierBefore(const std::string& text, size_t end) {
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  size_t begin = end;
  while (begin > 0 && IsIdentifierCharacter(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

// Every name that a public header declares with QZ_API: a function's name stands before its first
// parenthesis, a function pointer's inside it, an object's before its comma or the semicolon.
std::set<std::string> PublicNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QZ_PUBLIC_HEADERS)) {
    std::ifstream file(entry.path());
    const std::string text(std::istreambuf_iterator<char>(file), {});
    for (size_t at = text.find("QZ_API"); at != std::string::npos; at = text.find("QZ_API", at + 1)) {
      const size_t lineStart = text.rfind('\n', at) + 1;
      if (text.compare(lineStart, 7, "#define") == 0) continue;
      const size_t end = text.find_first_of(";{", at);
      const size_t parenthesis = text.find('(', at);
      if (parenthesis < end && text.compare(parenthesis, 2, "(*") == 0) {
        // A function pointer: its name stands before the parenthesis that closes "(*".
        names.insert(IdentifierBefore(text, text.find(')', parenthesis)));
        continue;
      }
      if (parenthesis < end) {
        names.insert(IdentifierBefore(text, parenthesis));
        continue;
      }
      // Objects, one or more to a declaration.
      for (size_t comma = text.find(',', at); comma < end; comma = text.find(',', comma + 1)) {
        names.insert(IdentifierBefore(text, comma));
      }
      names.insert(IdentifierBefore(text, end));
    }
  }
  return names;
}

// A C++ name without its scopes and parameters: "SetExtraInfo" for ImageExtraInfo611::SetExtraInfo(...).
std::string UnqualifiedName(const std::string& symbol) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  if (status != 0) return symbol;
  std::string name = demangled;
  std::free(demangled);
  name.erase(std::min(name.find('('), name.size()));
  const size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

class Exports : public testing::Test {
 protected:
  const ElfFile library_{QZ_LIBRARY_FILE};
};

TEST_F(Exports, TheLibraryHasItsSoname) {
  EXPECT_EQ(library_.DynamicStrings(DT_SONAME), std::vector<std::string>{QZ_LIBRARY_SONAME});
}

TEST_F(Exports, ExactlyThePublicNamesAreExported) {
  const std::set<std::string> declared = PublicNames();
  ASSERT_GT(declared.size(), 100u);
  std::set<std::string> exported;
  for (const Symbol& symbol : library_.Symbols(SHT_DYNSYM)) {
    if (!symbol.defined || !symbol.exported) continue;
    const std::string name = UnqualifiedName(symbol.name);
    EXPECT_TRUE(declared.contains(name)) << symbol.name << " is exported but not public";
    exported.insert(name);
  }
  for (const std::string& name : declared) EXPECT_TRUE(exported.contains(name)) << name << " is not exported";
}

// Global allocation operators of the library would take over, or fight, those of its host program.
TEST_F(Exports, TheGlobalAllocationOperatorsAreNotReplaced) {
  for (const uint32_t table : {SHT_DYNSYM, SHT_SYMTAB}) {
    for (const Symbol& symbol : library_.Symbols(table)) {
      if (!symbol.defined) continue;
      for (const char* prefix : {"_Znw", "_Zna", "_Zdl", "_Zda"})
        EXPECT_NE(symbol.name.rfind(prefix, 0), 0u) << symbol.name << " is defined";
    }
  }
}

// Static objects with destructors would run them at the wrong moment on unload or exit, and a thread_local
// with a destructor keeps the library from being unloaded at all. The library registers one exit handler of
// its own, to end the scheduler's pool in time, so the static objects are found by what sets them up: one
// with a destructor, at namespace scope, is registered by a static initialiser.
TEST_F(Exports, NoStaticOrThreadLocalObjectHasADestructor) {
  for (const Symbol& symbol : library_.Symbols(SHT_DYNSYM)) {
    if (symbol.defined) continue;
    for (const char* registration : {"__cxa_thread_atexit", "__cxa_thread_atexit_impl"})
      EXPECT_NE(symbol.name, registration) << "the library registers thread-local destructors";
  }
  const std::vector<Symbol> all = library_.Symbols(SHT_SYMTAB);
  ASSERT_FALSE(all.empty()) << "the library is stripped";
  for (const Symbol& symbol : all)
    EXPECT_NE(symbol.name.rfind("_GLOBAL__sub_I_", 0), 0u) << symbol.name << " sets up a static object";
}

TEST_F(Exports, NeedsNeitherTheMovieLibrariesNorOpenCVNorAWindowSystem) {
  const std::vector<std::string> needed = library_.DynamicStrings(DT_NEEDED);
  EXPECT_FALSE(needed.empty());
  for (const std::string& library : needed) {
    for (const char* forbidden : {"libav", "libsw", "libopencv", "libX", "libxcb", "libwayland", "libGL",
                                  "libEGL", "libgtk", "libgdk", "libQt"})
      EXPECT_NE(library.rfind(forbidden, 0), 0u) << library;
  }
}

}  // namespace
}  // namespace qz
