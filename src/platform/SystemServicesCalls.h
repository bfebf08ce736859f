// What SystemServices.cpp asks of the system, one half per system
// (unix/SystemServicesCalls.cpp, windows/SystemServicesCalls.cpp).
#pragma once

#include "platform/NativePath.h"

#include <QtGlobal>

namespace system_services {

// Bytes available to the user and in use on the file system that holds the folder `folder`.
bool QuerySpace(const NativePath& folder, quint64& available, quint64& used);

} // namespace system_services
