// Reading an ELF file's dynamic section and symbols without loading it.
#include "elf_file.h"

#include <QFile>

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Bounds-checked views into the file's bytes.
struct Bytes {
    // Not owned: it points into the mapping made by readElf and is valid only while that QFile
    // lives.
    const uchar* data;
    qint64 size;

    template <typename T>
    bool read(quint64 offset, T& out) const
    {
        // Subtracting from size, rather than adding to offset, cannot wrap around. With 100 bytes,
        // a 64-byte header at offset 40 is refused, as only 60 are left.
        if (offset > static_cast<quint64>(size) || sizeof(T) > static_cast<quint64>(size) - offset)
            return false;
        std::memcpy(&out, data + offset, sizeof(T));
        return true;
    }

    // The NUL-ended text at `offset` of a string table spanning [start, start + length).
    QString text(quint64 start, quint64 length, quint64 offset) const
    {
        if (start > static_cast<quint64>(size) || length > static_cast<quint64>(size) - start ||
            offset >= length)
            return {};
        const char* begin = reinterpret_cast<const char*>(data + start + offset);
        // The search stops at the table's end, so a text without its NUL gives an empty string
        // instead of running into other data.
        const void* end = std::memchr(begin, 0, length - offset);
        return end ? QString::fromLatin1(begin,
                                         static_cast<int>(static_cast<const char*>(end) - begin))
                   : QString();
    }
};

bool section(const Bytes& bytes, const Elf64_Ehdr& header, unsigned index, Elf64_Shdr& out)
{
    // The index is widened to 64 bits before it is multiplied; the read then checks the resulting
    // offset against the file's size.
    return index < header.e_shnum &&
           bytes.read(header.e_shoff + quint64{index} * sizeof(Elf64_Shdr), out);
}

}  // namespace

ElfFile readElf(const QString& path)
{
    ElfFile elf;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        elf.error = file.errorString();
        return elf;
    }
    const qint64 size = file.size();
    // An empty file cannot be mapped and is reported as unreadable. The mapping goes when file is
    // destroyed, so all names are copied into QStrings.
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped) {
        elf.error = QStringLiteral("cannot be read");
        return elf;
    }
    const Bytes bytes{mapped, size};
    Elf64_Ehdr header{};
    // The entry size must equal Elf64_Shdr, because section() steps through the table by that
    // size.
    if (!bytes.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        elf.error = QStringLiteral("not a 64-bit ELF file");
        return elf;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr s{}, strings{};
        // For the three section types handled below, sh_link is the index of the string table that
        // holds their names.
        if (!section(bytes, header, i, s) || !section(bytes, header, s.sh_link, strings)) continue;
        const auto name = [&](quint64 offset) {
            return bytes.text(strings.sh_offset, strings.sh_size, offset);
        };
        if (s.sh_type == SHT_DYNSYM) {
            // Starts at the second entry, as ELF reserves the first symbol as an undefined dummy.
            for (quint64 at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= s.sh_size;
                 at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol{};
                if (!bytes.read(s.sh_offset + at, symbol)) break;
                const int binding = ELF64_ST_BIND(symbol.st_info);
                // Local symbols take no part in linking between libraries.
                if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
                (symbol.st_shndx == SHN_UNDEF ? elf.undefined : elf.defined)
                    << name(symbol.st_name);
            }
        } else if (s.sh_type == SHT_DYNAMIC) {
            for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= s.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry{};
                // DT_NULL ends the dynamic array, even where the section has room for more
                // entries.
                if (!bytes.read(s.sh_offset + at, entry) || entry.d_tag == DT_NULL) break;
                if (entry.d_tag == DT_NEEDED) elf.needed << name(entry.d_un.d_val);
                if (entry.d_tag == DT_SONAME) elf.soname = name(entry.d_un.d_val);
            }
        } else if (s.sh_type == SHT_GNU_verneed) {
            quint64 at = s.sh_offset;
            // Entries are chained by byte offsets counted from the current entry, with 0 at the
            // end. The limit of 1024, here and for the inner chain, bounds the work when a damaged
            // file gives a huge count.
            for (quint64 n = 0; n < s.sh_info && n < 1024; ++n) {
                Elf64_Verneed need{};
                if (!bytes.read(at, need)) break;
                quint64 auxAt = at + need.vn_aux;
                for (unsigned a = 0; a < need.vn_cnt && a < 1024; ++a) {
                    Elf64_Vernaux aux{};
                    if (!bytes.read(auxAt, aux)) break;
                    elf.versionsNeeded << name(aux.vna_name);
                    if (!aux.vna_next) break;
                    auxAt += aux.vna_next;
                }
                if (!need.vn_next) break;
                at += need.vn_next;
            }
        }
    }
    // Names that were empty or could not be read all became the empty string, which must not pass
    // for a symbol.
    elf.undefined.remove(QString());
    elf.defined.remove(QString());
    elf.valid = true;
    return elf;
}

QString demangled(const QString& symbol)
{
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence free as the deleter. It fails on names that
    // are not mangled, such as those of C functions, and the symbol is then returned as it is.
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(symbol.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? QString::fromLatin1(text.get()) : symbol;
}
