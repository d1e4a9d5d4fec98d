#pragma once

#include <QString>

namespace HostPaths {

// The folder of the host's configuration tree.
inline constexpr char kConfigRoot[] = "/bellmora/cash/conf";

// An absolute host path as this process sees it: with the environment
// variable TAVRO_ROOT, when set, put in front.
QString resolve(const QString &absolutePath);

} // namespace HostPaths
