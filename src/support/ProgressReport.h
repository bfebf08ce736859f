// How far a long operation has come, told to whoever shows it. The report only listens: it
// never decides whether the work goes on (that is the stop token's answer).
#pragma once

#include <QtGlobal>

#include <functional>

// Called now and then with the amount done so far (bytes or entries, as the operation says).
// An unset report hears nothing.
using ProgressReport = std::function<void(quint64 done)>;
