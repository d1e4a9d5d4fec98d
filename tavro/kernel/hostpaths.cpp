/*
 * Puts TAVRO_ROOT in front of absolute host paths and normalizes the result; relative paths, or an
 * unset variable, pass unchanged.
 */
#include "hostpaths.h"

#include <QDir>

namespace HostPaths {

QString resolve(const QString &absolutePath)
{
    const QString root = qEnvironmentVariable("TAVRO_ROOT");
    if (root.isEmpty() || !absolutePath.startsWith(QLatin1Char('/')))
        return absolutePath;
    return QDir::cleanPath(root + absolutePath);
}

} // namespace HostPaths
