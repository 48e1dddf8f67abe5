// Feeds arbitrary bytes to the ini parser as a settings file, reads from it, changes one key
// and erases one section, and checks that nothing else in the text changed.
#include "platform/ini/IniText.h"

#include <cstdint>
#include <cstdlib>

using brenvik::IniText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniText ini = IniText::parse(bytes);
    if (ini.toBytes() != bytes)
        std::abort();

    const QStringList sections = ini.sections();
    for (const QString& s : sections)
        for (const QString& k : ini.keys(s))
            if (!ini.value(s, k))
                std::abort();

    IniText changed = ini;
    changed.setValue("Settings", "Interval", "0x10");
    const IniText reread = IniText::parse(changed.toBytes());
    if (reread.value("SETTINGS", "interval") != QString("0x10"))
        std::abort();
    for (const QString& s : sections) {
        if (s.compare("Settings", Qt::CaseInsensitive) == 0)
            continue;
        for (const QString& k : ini.keys(s))
            if (reread.value(s, k) != ini.value(s, k))
                std::abort();
    }

    if (!sections.isEmpty()) {
        IniText erased = ini;
        erased.eraseSection(sections.first());
        if (IniText::parse(erased.toBytes()).sectionExists(sections.first()))
            std::abort();
    }
    return 0;
}
