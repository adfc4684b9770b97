#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The objective areas of the exam, as the sources name them in a question's `area:`. Every exam
// is to cover each of them with at least `minimum` questions.
namespace areas {

struct Area
{
    const char *slug;
    int minimum;
};

inline constexpr std::array<Area, 9> kAreas = {{
    {"installing", 3},  // installing and deploying
    {"hardware", 3},    // hardware and drivers
    {"disks", 3},       // disks and volumes
    {"files", 3},       // file and folder access
    {"printers", 2},    // printers and fax
    {"performance", 3}, // performance and reliability
    {"desktop", 3},     // the user desktop
    {"networking", 3},  // networking and remote access
    {"security", 3},    // security
}};

inline bool isKnown(const QString &slug)
{
    for (const Area &area : kAreas)
        if (slug == QLatin1String(area.slug))
            return true;
    return false;
}

inline QStringList slugs()
{
    QStringList names;
    for (const Area &area : kAreas)
        names << QLatin1String(area.slug);
    return names;
}

} // namespace areas
