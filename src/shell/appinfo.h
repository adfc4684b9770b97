#pragma once

#include <QString>

// The program's title and version, set on the application object from the build and read back
// from it wherever they are shown.
namespace appinfo {
void initApplicationIdentity();
QString title();            // "Tollvane"
QString versionCaption();   // "Version 2.0.0"
} // namespace appinfo
