// What the dynamic linker reads of a shared library: its SONAME, the
// libraries it needs, and the symbols it imports and exports. Read from the
// file without loading it; a damaged file reads as not valid.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

struct ElfFile {
    bool valid = false;
    QString error;  // why not valid
    QString soname;
    QStringList needed;
    QSet<QString> defined;         // exported dynamic symbols
    QSet<QString> undefined;       // imported ones
    QSet<QString> versionsNeeded;  // symbol versions asked of other libraries ("Qt_5")
};

ElfFile readElf(const QString& path);

// The demangled form of a C++ symbol, or the symbol itself.
QString demangled(const QString& symbol);
